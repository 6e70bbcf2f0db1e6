/*
 * Runs the main window's profile actions against the sequencer: picking a read range and starting
 * a download, loading a file into the sequencer's profile, saving it, and opening the table
 * window. The file dialog, the range dialog and the table window are function objects set in the
 * constructor, and every command calls through them, so they can be replaced. Two fields carry
 * state between commands: FLastFolder, the folder of the last file saved or loaded, and
 * FLoadedName, the base name of a loaded file, which save dialogs later propose.
 */
#include "app/ui/profilecommands.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QFileDialog>

#include "app/sequencer.h"
#include "app/sequencertexts.h"
#include "app/ui/mainform.h"
#include "app/ui/messagebox.h"
#include "app/ui/standarddialogs.h"
#include "device/identification.h"
#include "profile/profilefile.h"
#include "profile/profiletexts.h"
#include "profile/ui/profileform.h"
#include "profile/ui/profileparamsform.h"

TProfileCommands::TProfileCommands(TMainForm *form, TSequencer *seq) : QObject(form), form(form), seq(seq)
{
    // The default suffix gives a typed name without an extension the profile extension; a
    // cancelled dialog or one with no selection returns an empty name.
    FChooseFile = [form](const QString &dir, const QString &filter, bool save) {
        QFileDialog dialog(form, QString(), dir, filter);
        dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        dialog.setDefaultSuffix(ProfileTexts::FileExtension);
        PrepareFileDialog(dialog);
        return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty() ? dialog.selectedFiles().first()
                                                                                       : QString();
    };
    // The dialog opens with the offered cycle count; the result carries the item index and cycles
    // even when rejected, so callers check accepted first.
    FChooseRange = [form](int offered) {
        TProfileParamsForm dialog(form);
        dialog.SetCyclesBack(offered);
        TRange r;
        r.accepted = dialog.exec() == QDialog::Accepted;
        r.kind = dialog.ItemIndex();
        r.cycles = dialog.CyclesBack();
        return r;
    };
    // Default table opener; setTableOpener replaces it.
    FOpenTable = [this] { openTable(); };
}

QString TProfileCommands::folder() const
{
    return QDir(form->DocumentsPath).filePath(ProfileTexts::FileFolder);
}

QString TProfileCommands::startFolder() const
{
    // The remembered folder is used only while it still exists.
    if (!FLastFolder.isEmpty() && QDir(FLastFolder).exists())
        return FLastFolder;
    // If the profile folder still does not exist after mkpath, the documents folder is offered
    // instead.
    QDir().mkpath(folder());
    // A folder that is not there would stand in the name field instead.
    return QDir(folder()).exists() ? folder() : form->DocumentsPath;
}

QString TProfileCommands::startPath(const QString &extension) const
{
    QString name = FLoadedName;
    if (name.isEmpty()) {
        // With no serial number and no valid profile date, the name becomes "profil_" followed by
        // today's date as yyyy-MM-dd.
        const QString serial = SerialNumberDigits(seq->Online.SNPrefix, seq->Online.SN);
        const QDate date = seq->LastProfileDT.isValid() ? seq->LastProfileDT.date() : QDate::currentDate();
        name = ProfileCommandsText::DefaultFileName.arg(serial.isEmpty() ? ProfileCommandsText::NoSerial : serial,
                                                 date.toString(QStringLiteral("yyyy-MM-dd")));
    }
    return QDir(startFolder()).filePath(name + u'.' + extension);
}

void TProfileCommands::remember(const QString &fileName)
{
    FLastFolder = QFileInfo(fileName).absolutePath();
}

// "<serial>_<date>.pro" in the profile folder, with `mark` before the
// extension.
QString TProfileCommands::defaultName(const QString &mark) const
{
    return QDir(folder()).filePath(DefaultProfileFileName(seq->ProfileSerial, QDate::currentDate(), mark));
}

void TProfileCommands::btnReadProfileClick()
{
    if (!seq->isIdle())
        return;
    const TRange range = FChooseRange(seq->FCyclesBack);
    if (!range.accepted)
        return;
    // Both of these kinds extend an existing file, so an open dialog asks for it before the
    // sequencer starts.
    if (range.kind == TRange::NewEntries || range.kind == TRange::Resume) {
        const QString name = FChooseFile(startFolder(), ProfileTexts::FileFilter, false);
        if (name.isEmpty())
            return;
        remember(name);
        // completeBaseName drops only the last suffix: "a.b.pro" gives "a.b".
        FLoadedName = QFileInfo(name).completeBaseName();
        if (range.kind == TRange::NewEntries)
            seq->appendProfile(name);
        else
            seq->resumeProfile(name);
        return;
    }
    // A fresh download has no file name, so later save dialogs fall back to the serial-and-date
    // name.
    FLoadedName.clear();
    seq->readProfile(range.kind == TRange::Full ? pkFull : pkCyclesBack, range.cycles);
}

void TProfileCommands::btnLoadProfileClick()
{
    // FLoading and the lock cover the whole load, file dialog included; there is no early return,
    // so both are undone on every path.
    seq->FLoading = true;
    form->LockControls();
    const QString name = FChooseFile(startFolder(), ProfileTexts::FileFilter, false);
    if (!name.isEmpty()) {
        const Qt::CursorShape cursor = form->SetBusyCursor();
        // The whole file or nothing: the profile held stays as it was.
        TProfileLoadProblem problem;
        auto loaded = ReadProfileFile(name, &problem);
        form->RestoreCursor(cursor);
        if (!loaded) {
            ShowErrorBox(ProfileLoadMessage(problem));
        } else {
            // The sequencer's profile, date and serial are replaced only after the whole file was
            // read without a problem.
            seq->Profile = std::move(loaded->entries);
            seq->LastProfileDT = loaded->lastProfileDT;
            seq->ProfileSerial = loaded->serial;
            FIsMultiplierInProfile = loaded->withMultiplier;
            remember(name);
            FLoadedName = QFileInfo(name).completeBaseName();
            QCoreApplication::processEvents();
            // The table opens only when the information box returns true.
            if (ShowInformationBox(SeqText::ProfileEntriesRead.arg(seq->Profile.size())))
                ShowProfile();
        }
    }
    form->UnlockControls();
    seq->FLoading = false;
}

void TProfileCommands::saveProfileAs(const QString &suggested)
{
    form->LockControls();
    // With an empty profile no dialog opens; the controls are still unlocked below.
    if (!seq->Profile.isEmpty()) {
        QDir().mkpath(folder());
        QString name = FChooseFile(suggested.isEmpty() ? startPath(ProfileTexts::FileExtension) : suggested,
                                   ProfileTexts::FileFilter, true);
        if (!name.isEmpty()) {
            const Qt::CursorShape cursor = form->SetBusyCursor();
            // The name gets the profile extension after the dialog, before anything is written.
            name = ProfileFileNameWithExtension(name);
            QString why;
            const bool saved = SaveProfileFile(name, {seq->Profile, seq->LastProfileDT, true, seq->ProfileSerial}, &why);
            form->RestoreCursor(cursor);
            // Only a successful save moves the remembered folder; a failed one shows the reason
            // SaveProfileFile gave.
            if (saved)
                remember(name);
            else
                ShowErrorBox(ProfileTexts::SaveFailed + QLatin1Char('\n') + why);
        }
    }
    form->UnlockControls();
}

void TProfileCommands::offerPartialProfile(const QString &text)
{
    if (!AskQuestion(text + QStringLiteral("\r\n") + ProfileTexts::OfferPartial))
        return;
    // The proposed name sits in the profile folder and carries the partial mark before the
    // extension.
    saveProfileAs(defaultName(ProfileTexts::PartialMark));
    ShowProfile();
}

bool TProfileCommands::askFullRead(const QString &text)
{
    return AskQuestion(text + QStringLiteral("\r\n") + ProfileTexts::AskFullRead);
}

void TProfileCommands::saveAsNewFile(const QString &oldFile)
{
    // Keeps the old file's folder but the default name: "/x/old.pro" gives "/x/" plus the
    // serial-and-date name.
    saveProfileAs(QFileInfo(oldFile).dir().filePath(QFileInfo(defaultName()).fileName()));
}

void TProfileCommands::ShowProfile()
{
    // The sequencer's profile is sorted in place, so it stays sorted after the window closes.
    SortProfile(seq->Profile);
    FOpenTable();
}

void TProfileCommands::openTable()
{
    // The table window's save action calls back into SaveProfileAs.
    TProfileForm table(form, seq->Profile, seq->LastProfileDT, [this] { SaveProfileAs(); });
    // The exports start where the profile files do and report through the
    // program's one message box.
    TExportHooks hooks = DefaultExportHooks([this](const QString &extension) { return startPath(extension); });
    hooks.showError = ShowErrorBox;
    // Saved exports move the remembered folder just as profile saves do.
    hooks.saved = [this](const QString &fileName) { remember(fileName); };
    table.setExportHooks(hooks);
    table.exec();
}
