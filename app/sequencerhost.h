#pragma once

#include <QList>
#include <QString>

#include <source_location>

#include "app/machinestate.h"
#include "device/configcheck.h"
#include "app/writestopped.h"

struct TConfig;
struct TConfigChange;

// Connection parameters as the connection panel shows them when an
// operation starts.
struct TConnectionSettings {
    TInterfaceType interface = itUSB;
    int comNumber = 0;          // from the selected "COM n" entry, 0 when none
    int modbusAddress = 1;      // Modbus address spin edit (RS-485 and Ethernet)
    int speed = 19200;          // speed combo as an integer (RS-485)
    QString frame = "8N1";      // frame combo text (RS-485)
    QString ethIP;              // IP address control (Ethernet)
    int ethPort = 502;          // TCP port spin edit (Ethernet)
};

// What to do when the device and a profile file disagree.
enum class TProfileFileChoice { Stop, FullReadIntoNewFile, MergeAnyway };

// What the operation sequencer asks of whoever drives it: the main window,
// the command line or a test. Inputs are read at the moment a chain needs
// them; display calls have empty defaults so a host implements only what it
// shows.
class ISequencerHost
{
public:
    virtual ~ISequencerHost() = default;

    // --- inputs ---
    virtual TConnectionSettings connectionSettings() const = 0;
    // Confirmation question (warning icon, Yes/No); true only for Yes.
    virtual bool askQuestion(const QString &text) = 0;
    // True when the target power factor is entered as tg (else cos).
    virtual bool tgSelected() const = 0;
    // Validates the form and copies it into the configuration; false (after
    // the host has shown the message) stops the write.
    virtual bool checkAndCollectConfig(TConfig &cfg) = 0;
    // Fills the clock registers of the configuration from the clock controls.
    virtual void dateTimeToConfig(TConfig &cfg) = 0;
    virtual int workModeIndex() const = 0;
    virtual bool changeStateChecked() const = 0;
    virtual bool stateChecked() const = 0;
    virtual int outputIndex() const = 0;

    // --- display ---
    // `caller` is the routine that asked for the text (for the trace).
    virtual void setStatus(int /*panel*/, const QString & /*text*/,
                           std::source_location /*caller*/ = std::source_location::current())
    {
    }
    virtual void lockControls() {}
    virtual void unlockControls() {}
    virtual void setBusyCursor() {}
    virtual void restoreCursor() {}
    // The online button: running (true) or idle images.
    virtual void setOnlineRunning(bool /*running*/) {}
    virtual bool onlineRunning() const { return false; }
    virtual void showProgress(const QString & /*caption*/, const QString & /*description*/, bool /*cancel*/) {}
    virtual void setProgressPosition(int /*percent*/) {}
    virtual void incProgressPosition(int /*percent*/) {}
    virtual void setProgressDescription(const QString & /*text*/) {}
    virtual void progressLog(const QString & /*line*/) {}
    virtual void closeProgress() {}
    virtual void showError(const QString & /*text*/) {}
    // A configuration write refused before anything was sent: a value the
    // device would not accept (the field and the allowed range in the message).
    virtual void refuseConfig(const TConfigValueCheck &check) { showError(check.message); }
    // A configuration write that stopped part-way; a host that can write the
    // backup back offers it here.
    virtual void showWriteStopped(const TWriteStopped &stopped);
    // A request has waited for the device longer than a moment (true), or
    // its wait has ended (false): the time to offer "Przerwij".
    virtual void requestWaiting(bool /*waiting*/) {}
    // Information box; true when closed with OK.
    virtual bool showInformation(const QString & /*text*/) { return true; }
    virtual void configToForm() {}
    virtual void configDateTimeToForm() {}
    virtual void selectFwVersion(const QString & /*version*/) {}
    // End of an online cycle: the nine tables and the rolling power.
    virtual void onlineCycleDone() {}
    // Stops the online display (rolling power shown as 0).
    virtual void onlineStopped() {}
    // The work-mode radio group set from a reply; starts nothing.
    virtual void showWorkMode(int /*index*/) {}
    // Opens the profile table (after the count message was confirmed).
    virtual void showProfile() {}
    // Before a configuration write: the folder that keeps the backups of
    // the device's configuration, empty when no backup is wanted.
    virtual QString configBackupRoot() const { return {}; }
    // The fields the write will change (maybe none); true to write them.
    virtual bool confirmConfigChanges(const QList<TConfigChange> & /*changes*/) { return true; }
    // The configuration to compare the device with, when it is not the form's
    // (a file); false to compare with the form.
    virtual bool configToCompare(TConfig & /*cfg*/) { return false; }
    // Result of "Porównaj z urządzeniem": the fields that differ.
    virtual void showConfigComparison(const QList<TConfigChange> & /*changes*/) {}
    // Before new profile entries are added to a file: the file's newest
    // entry and the device's serial number, for the operator to confirm that
    // the file belongs to this device.
    virtual bool confirmProfileAppend(const QString & /*file*/, const QString & /*newest*/,
                                      const QString & /*serial*/)
    {
        return true;
    }
    // A download ended early with entries read: `text` says how many of how
    // many; the host may offer to keep them as a partial profile.
    virtual void partialProfileRead(const QString & /*text*/) {}
    // The device and the profile file disagree, as `text` says.
    virtual TProfileFileChoice profileFileMismatch(const QString & /*text*/) { return TProfileFileChoice::Stop; }
    // After a full read chosen there: the profile is to go into a new file
    // (the old one stays as it is).
    virtual void saveProfileAsNew(const QString & /*oldFile*/) {}
    // What an operation did and where (the status bar's message).
    virtual void reportDone(const QString & /*text*/) {}
    virtual void trace(const QString & /*line*/) {}
};
