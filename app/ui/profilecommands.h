#pragma once

#include <QObject>
#include <QString>

#include <functional>

class TMainForm;
class TSequencer;

// The main window's profile buttons: download with the read-range dialog,
// load and save of profile files, and the table window.
class TProfileCommands : public QObject
{
    Q_OBJECT
public:
    // Asks for a file name: (caption, folder, filter, save?) -> name, empty on cancel.
    using TFileChooser = std::function<QString(const QString &folder, const QString &filter, bool save)>;
    // Runs the read-range dialog: (cycles offered) -> accepted?, kind index, cycles.
    struct TRange {
        // The dialog's items: whole profile, cycles back, new entries into a
        // file, the rest of a download that ended early.
        enum { Full = 0, CyclesBack = 1, NewEntries = 2, Resume = 3 };
        bool accepted = false;
        int kind = Full;
        int cycles = 1;
    };
    using TRangeChooser = std::function<TRange(int cyclesOffered)>;
    // Opens the table window (modal); replaceable so that tests never block.
    using TTableOpener = std::function<void()>;

    TProfileCommands(TMainForm *form, TSequencer *seq);

    void btnReadProfileClick();
    void btnLoadProfileClick();
    // Asks for a name and saves the profile held.
    void SaveProfileAs() { saveProfileAs({}); }
    // The same proposing `suggested` (the profile folder when empty).
    void saveProfileAs(const QString &suggested);
    void ShowProfile();

    // A download ended early (`text` says how far): offers to save the
    // entries as a partial file and shows them.
    void offerPartialProfile(const QString &text);
    // The device and a profile file disagree: true to read the whole profile
    // into a new file instead.
    bool askFullRead(const QString &text);
    // After that full read: the save dialog, beside the old file.
    void saveAsNewFile(const QString &oldFile);

    void setFileChooser(TFileChooser chooser) { FChooseFile = std::move(chooser); }
    void setRangeChooser(TRangeChooser chooser) { FChooseRange = std::move(chooser); }
    void setTableOpener(TTableOpener opener) { FOpenTable = std::move(opener); }

    bool FIsMultiplierInProfile = false;

    // Where every profile file dialog starts: the folder a profile was last
    // saved to (or loaded from), Profile/ before that, with a name from the
    // device's serial number and the date of the newest entry (a loaded
    // file keeps its own name).
    QString startPath(const QString &extension) const;

private:
    QString folder() const;
    QString startFolder() const;
    QString defaultName(const QString &mark = {}) const;
    void remember(const QString &fileName);
    void openTable();

    QString FLastFolder;
    // The profile came from this file; empty for a download.
    QString FLoadedName;
    TMainForm *form;
    TSequencer *seq;
    TFileChooser FChooseFile;
    TRangeChooser FChooseRange;
    TTableOpener FOpenTable;
};

namespace ProfileCommandsText
{
// Default name of a profile file: the serial number and the date.
inline const QString DefaultFileName = QStringLiteral("%1_%2");
inline const QString NoSerial = QStringLiteral("profil");
} // namespace ProfileCommandsText
