#pragma once

#include <QDateTime>
#include <QString>

#include <functional>

#include "app/sequencerhost.h"
#include "device/configdiff.h"
#include "device/records.h"

// Where the command line writes: results (stdout) and messages (stderr).
struct TCliIo {
    std::function<void(const QString &)> out;
    std::function<void(const QString &)> err;
    // Progress is drawn only for a person watching.
    bool errIsTerminal = false;
};

// The changes as printed: one line each, or the line saying there are none.
QString ConfigChangesText(const QList<TConfigChange> &changes);

// The connection options that reach the same device again, e.g.
// "--rs485 3 --address 5 --speed 9600 --frame 8E1".
QString ConnectionArguments(const TConnectionSettings &settings);
// A path as a shell takes it back: quoted when it holds anything else than
// letters, digits and "/._-".
QString ShellQuoted(const QString &text);

// The sequencer's host without a window: the command line's options stand in
// for the form, questions are answered in advance, messages go to stderr and
// the progress dialog becomes one line redrawn on a terminal.
class TCliHost : public ISequencerHost
{
public:
    explicit TCliHost(TCliIo &io) : io(io) {}

    // --- what the options put in the form ---
    TConnectionSettings settings;
    bool answer = false;
    bool tg = true;
    TConfig configToWrite{};
    bool clockNow = true;
    QDateTime clockValue;
    bool summerTime = false;
    int workMode = 0;
    int output = 0;
    bool outputOn = false;
    bool running = false;
    // End of each online cycle.
    std::function<void()> onCycle;
    // Code of the error being reported, for a code without a message.
    int errorCode = -1;
    // Configuration write: where backups go (empty: none) and whether to
    // stop once the changes are listed.
    QString backupRoot;
    bool dryRun = false;
    // Set when the changes were listed (write) or compared (diff).
    bool changesListed = false;
    QList<TConfigChange> comparison;
    // Set when a write was refused before it started (a value out of range).
    bool configRefused = false;
    QString doneText;
    // Profile downloads: where new entries go (for the hint when the device
    // and the file disagree), whether to merge then anyway (--yes), and
    // how far a download that ended early got.
    QString profileFile;
    bool mergeAnyway = false;
    QString partialText;

    // Message on stderr, after a progress line if one is shown.
    void message(const QString &text);

    TConnectionSettings connectionSettings() const override { return settings; }
    bool askQuestion(const QString &) override { return answer; }
    bool tgSelected() const override { return tg; }
    bool checkAndCollectConfig(TConfig &cfg) override;
    void dateTimeToConfig(TConfig &cfg) override;
    int workModeIndex() const override { return workMode; }
    bool changeStateChecked() const override { return true; }
    bool stateChecked() const override { return outputOn; }
    int outputIndex() const override { return output; }

    void setOnlineRunning(bool r) override { running = r; }
    bool onlineRunning() const override { return running; }
    void showProgress(const QString &caption, const QString &description, bool cancel) override;
    void setProgressPosition(int percent) override;
    void incProgressPosition(int percent) override;
    void setProgressDescription(const QString &text) override;
    void closeProgress() override;
    void showError(const QString &text) override;
    void refuseConfig(const TConfigValueCheck &check) override;
    void showWriteStopped(const TWriteStopped &stopped) override;
    bool showInformation(const QString &text) override;
    void onlineCycleDone() override;
    void showWorkMode(int index) override { workMode = index; }
    QString configBackupRoot() const override { return backupRoot; }
    bool confirmConfigChanges(const QList<TConfigChange> &changes) override;
    bool configToCompare(TConfig &cfg) override;
    void showConfigComparison(const QList<TConfigChange> &changes) override;
    void reportDone(const QString &text) override { doneText = text; }
    bool confirmProfileAppend(const QString &file, const QString &newest, const QString &serial) override;
    void partialProfileRead(const QString &text) override { partialText = text; }
    TProfileFileChoice profileFileMismatch(const QString &text) override;

private:
    void drawProgress();
    void endProgressLine();

    TCliIo &io;
    bool progressOpen = false;
    QString progressText;
    int progressPos = 0;
    qsizetype drawnLength = 0;
    QString drawnLine;
};
