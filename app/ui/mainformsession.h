#pragma once

#include <QObject>

#include <memory>

#include "app/sequencerhost.h"

class ISubscriberInterface;

class TMainForm;
class TModbusDevice;
class TSequencer;
class TConfigEditor;
class TOnlineView;
class TConfigFiles;
class TCountersView;
class TClockView;
class TProfileCommands;

// The main window's device session: the Modbus component, the operation
// sequencer and the window parts that show its data. It is the sequencer's
// host, turning its requests into status texts, progress, message boxes and
// form updates, and starts the operations from the command buttons.
class TMainFormSession : public QObject, public ISequencerHost
{
    Q_OBJECT
public:
    explicit TMainFormSession(TMainForm *form);
    ~TMainFormSession() override;

    TModbusDevice *device() const { return mdbsdvcMain; }
    TSequencer *sequencer() const { return FSequencer; }
    TConfigEditor *configEditor() const { return FEditor; }
    TOnlineView *onlineView() const { return FOnline; }
    TConfigFiles *configFiles() const { return FFiles; }
    TCountersView *countersView() const { return FCounters; }
    TClockView *clockView() const { return FClock; }
    TProfileCommands *profileCommands() const { return FProfile; }

    // The progress dialog's cancel, from the window's notification handler.
    void breakReading();
    // Writes the backup taken before a write back to the device, once the
    // window is idle.
    void restoreFromBackup(const QString &backupPath);
    // Before the window closes: unsaved edits are saved, given up or keep it open.
    bool mayClose();
    bool hasProfile() const;

    // --- command buttons ---
    void btnReadDeviceClick();
    void btnWriteDeviceClick();
    void btnCompareDeviceClick();
    void btnOnlineClick();
    void btnReadDTClick();
    void btnWriteDTClick();
    void btnAutoConfigClick();
    void btnFactorySettingsClick();
    void btnResetClick();
    void btnDeleteCountersClick();
    void rgWorkModeClick();
    void chbStateClick();
    void chbChangeStateClick();

    // --- ISequencerHost ---
    TConnectionSettings connectionSettings() const override;
    bool askQuestion(const QString &text) override;
    bool tgSelected() const override;
    bool checkAndCollectConfig(TConfig &cfg) override;
    void dateTimeToConfig(TConfig &cfg) override;
    int workModeIndex() const override;
    bool changeStateChecked() const override;
    bool stateChecked() const override;
    int outputIndex() const override;
    void setStatus(int panel, const QString &text,
                   std::source_location caller = std::source_location::current()) override;
    void lockControls() override;
    void unlockControls() override;
    void setBusyCursor() override;
    void restoreCursor() override;
    void setOnlineRunning(bool running) override;
    bool onlineRunning() const override;
    void showProgress(const QString &caption, const QString &description, bool cancel) override;
    void setProgressPosition(int percent) override;
    void incProgressPosition(int percent) override;
    void setProgressDescription(const QString &text) override;
    void progressLog(const QString &line) override;
    void closeProgress() override;
    void showError(const QString &text) override;
    void showWriteStopped(const TWriteStopped &stopped) override;
    void requestWaiting(bool waiting) override;
    bool showInformation(const QString &text) override;
    void configToForm() override;
    void configDateTimeToForm() override;
    void selectFwVersion(const QString &version) override;
    void onlineCycleDone() override;
    void onlineStopped() override;
    void showWorkMode(int index) override;
    void showProfile() override;
    void trace(const QString &line) override;
    QString configBackupRoot() const override;
    bool confirmConfigChanges(const QList<TConfigChange> &changes) override;
    void showConfigComparison(const QList<TConfigChange> &changes) override;
    void reportDone(const QString &text) override;
    bool confirmProfileAppend(const QString &file, const QString &newest, const QString &serial) override;
    void partialProfileRead(const QString &text) override;
    TProfileFileChoice profileFileMismatch(const QString &text) override;
    void saveProfileAsNew(const QString &oldFile) override;

private:
    void connectControls();
    // As the window names files under its documents folder: "Kopie/…".
    QString documentsRelative(const QString &path) const;

    // The progress dialog was opened only to offer "Przerwij" while a
    // request waits; otherwise whether the operation's own dialog showed it.
    bool FWaitDialogOnly = false;
    bool FCancelShownBefore = false;
    TMainForm *form;
    TModbusDevice *mdbsdvcMain;
    TSequencer *FSequencer;
    TConfigEditor *FEditor;
    TOnlineView *FOnline;
    TConfigFiles *FFiles;
    TCountersView *FCounters;
    TClockView *FClock;
    TProfileCommands *FProfile;
};
