#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QTimer>

#include <optional>

#include <source_location>

#include "app/machinestate.h"
#include "app/sequencerhost.h"
#include "device/records.h"
#include "device/registerblocks.h"
#include "modbus/modbustypes.h"
#include "profile/profileentry.h"
#include "profile/profilestepper.h"

class TModbusDevice;

// Drives every device operation as a chain of Modbus requests: one state
// field, the start and end of an operation, and one handler per event of the
// Modbus component. Widget-free: the main window, the command line or a test
// is its host (ISequencerHost) and turns its calls into widgets or text.
class TSequencer : public QObject
{
    Q_OBJECT
public:
    TSequencer(TModbusDevice *device, ISequencerHost *host, QObject *parent = nullptr);

    TModbusDevice *device() const { return mdbsdvcMain; }

    // --- commands (each asks its question, checks the target, starts) ---
    bool readConfig();
    // Reads the device's configuration first: saves it as a backup (when the
    // host keeps backups) and asks about the fields that will change.
    bool writeConfig();
    // Writes a configuration file (a backup of the device) the same way:
    // checked as the form would check it, after a new backup and the list of
    // changes; nothing else is asked. The form is not touched.
    bool writeConfigFile(const QString &fileName);
    // "Porównaj z urządzeniem": reads the device and lists what differs from
    // the form (or the host's file); writes nothing.
    bool compareWithDevice();
    // Starts the online cycle, or stops it when it runs.
    bool toggleOnline();
    bool readProfile(TProfileKind kind, int cyclesBack);
    // Reads only the entries newer than the newest one in the profile file
    // and, when the download ends well, replaces the file with both merged;
    // a cancelled or failed download leaves the file as it was. False (with
    // the load message shown) for a file that is not a readable profile.
    bool appendProfile(const QString &fileName);
    // The file of the last such download was replaced with the merged entries.
    bool profileFileUpdated() const { return FAppend && FAppend->saved; }
    // Continues a download that ended early, from the partial file it left:
    // the entries newer than the file's, then backwards from its oldest entry
    // to the ring's oldest. The whole profile is saved in `target` (by
    // default the partial's name without its mark); a download that ends
    // early again adds what it read to the partial file.
    bool resumeProfile(const QString &partialFile, const QString &target = {});
    // How the last profile download ended.
    enum class TProfileEnd { None, Complete, Interrupted, Declined };
    TProfileEnd profileEnd() const { return FProfileEnd; }
    // The whole profile's file of the last resumed download.
    QString profileTarget() const { return FAppend ? FAppend->target : QString(); }
    bool readDateTime();
    bool writeDateTime();
    bool autoConfig();
    bool factorySettings();
    bool reset();
    bool deleteCounters(quint16 workTimeMask, quint16 onMask, bool energy);
    // Work-mode radio group clicked (ignored while loading or while the
    // group is being set from a reply).
    bool setWorkMode();
    // "Załączony" box clicked.
    bool switchOutput();

    // --- sequencer routines ---
    void StartOperation(int comNumber, TMachineState state, bool saveCursor);
    void FinishOperation(TMachineState state);
    void LinkClosed();
    // No operation runs and the link is closed: a work-mode write still in
    // flight in msNone keeps the link, and nothing may start on it.
    bool isIdle() const;

    // "Przerwij" (the notification of the progress dialog). A chain that
    // stops by itself at its next reply (auto-configuration, a profile
    // download) does so; when that reply keeps the operator waiting
    // (kWaitNoticeMs), and for every other operation at once, the link is
    // closed and the operation reports what it had done.
    void breakReading();
    // A request has waited this long when the host is told so.
    static constexpr int kWaitNoticeMs = 1000;

    // --- state the window and the tests read ---
    TMachineState FState = TMachineState::msNone;
    bool BreakReading = false;
    bool FLoading = false;
    bool FReadWorkMode = false;
    bool FSetOutputState = false;
    int FRegsCount = 114;
    int FWriteOutputIdx = -1;
    QString FFwVersionStr;
    int FProfileSize = 39;

    // The configuration being written is a file (FFileConfig), not the
    // form's (DeviceCfg, which stays as the form left it).
    bool FWriteFromFile = false;
    TConfig FFileConfig{};
    // Blocks of the configuration write the device has confirmed.
    int FWriteConfirmed = 0;

    TConfig DeviceCfg{};
    // The device's configuration as read before a write or for a comparison.
    TConfig DeviceSnapshot{};
    // The backup of the last write; empty when none was made.
    QString FBackupPath;
    TOnline Online{};
    // Manual-switching choices of the outputs editor; travel only in files.
    TOutputStates FOutputStates{};
    TProfileAddress FProfileAddress{};
    QList<TProfile> Profile;
    QDateTime LastProfileDT;
    // Serial number ("021-1234567") of the device the profile came from;
    // empty when a loaded file names none.
    QString ProfileSerial;
    int FCyclesBack = 0;
    TProfileKind FProfileKind = pkFull;
    TProfileStepper FStepper;

signals:
    // The window has returned to idle (link closed, controls unlocked).
    void operationEnded();
    // A chain reached its last reply (before the link closes).
    void operationSucceeded(TMachineState state);
    void errorRaised(int code);

public slots:
    void engineStateChanged(TMachineStates state);
    void mdbsdvcMainConnect();
    void mdbsdvcMainReadHoldingRegs(quint8 deviceId, quint16 addr, quint16 count, const QByteArray &data);
    void mdbsdvcMainReadInputRegs(quint8 deviceId, quint16 addr, quint16 count, const QByteArray &data);
    void mdbsdvcMainReadFileRecord(quint8 deviceId, quint16 fileNo, quint16 addr, quint16 count,
                                   const QByteArray &data);
    void mdbsdvcMainWriteSingleReg();
    void mdbsdvcMainWriteMultiRegs();
    void mdbsdvcMainWriteSingleCoil();
    void mdbsdvcMainDisconnect();
    void mdbsdvcMainError(int errorCode);

private:
    static bool isProfileState(TMachineState s)
    {
        return s == TMachineState::msReadProfile || s == TMachineState::msReadRestProfile;
    }
    bool targetUsable(int &comNumber) const;
    bool startConfigWrite(int comNumber);
    // What the configuration write sends: DeviceCfg, or the file's.
    TConfig &configToWrite();
    // Requests of the chains; the last write is kept for the cause of a refusal.
    void readBlock(const TRegisterBlock &block);
    void writeSingle(quint16 reg, quint16 value);
    void writeCoil(quint16 coil, bool value);
    QString errorCause(int errorCode);
    QString noAnswerCause() const;
    void reportWriteStopped(const QString &reason);
    void reportSucceeded(TMachineState state);
    void abortOperation();
    void reportAborted(TMachineState state);
    void waitTimeout();
    void identityCheck(const QByteArray &data);
    void showIdentification();
    void writeFirstConfigBlock();
    void snapshotReply(const QByteArray &data);
    void backupAndConfirm();
    void showComparison();
    QList<TConfigChange> changesAgainst(const TConfig &target) const;
    void writeConfig(const TRegisterBlock &block);
    void writeUnlock();
    // The profile chain (sequencerprofile.cpp).
    bool startProfileDownload();
    bool startProfileWithFile(const QString &fileName, TProfileFileMode mode, const QString &target);
    void profileIdentified();
    void readProfileClock();
    void profileClockReply(const QByteArray &data);
    void readProfilePointers();
    void profilePointersReply(const QByteArray &data);
    void confirmProfileFile();
    void askProfileMismatch();
    bool completeProfileFile();
    void saveInterruptedResume();
    QString profileResultText() const;
    void requestProfileSlot();
    void recheckProfileSlot();
    void profileEntryReply(const QByteArray &data);
    void profileStep(TProfileStep step);
    void profileLinkClosed();
    void profileFailed();
    void profileInterrupted();
    void takeProfile();
    void finishSucceeded(TMachineState endState = TMachineState::msNone);
    int roundPercent(double value) const;
    void setStatus(const QString &text, std::source_location caller = std::source_location::current());

    // What "Porównaj z urządzeniem" compares the device with.
    TConfig FCompareTarget{};

    // A download that goes with a file: new entries into it, or the rest of
    // the profile after a partial file.
    struct TProfileAppend {
        QString file;
        TProfileFileMode mode = pfNewEntries;
        QList<TProfile> entries; // the file's
        QString serial;          // the file's device, when it names one
        quint32 newest = 0;      // stamp of its newest entry
        QString target;          // where a resumed download saves the whole profile
        int added = 0;
        bool saved = false;
        // The device and the file disagreed and the operator chose to read
        // the whole profile into a new file instead.
        bool fullRead = false;
    };
    std::optional<TProfileAppend> FAppend;
    TProfileEnd FProfileEnd = TProfileEnd::None;
    // The device's clock when the download began, and the time since.
    QDateTime FDeviceClock;
    QElapsedTimer FDeviceClockAge;
    // A re-read of a slot waits out the guard time; a later operation
    // must not be hit by it.
    quint64 FRecheck = 0;

    TModbusDevice *mdbsdvcMain;
    ISequencerHost *host;
    int FProgress = 0;
    // tg (true) or cos: the power factor the write sends, as the
    // configuration being written or compared was entered.
    bool FTgEntry = true;
    // The request in flight is a register write of these values.
    bool FWriteInFlight = false;
    quint16 FWriteStart = 0;
    QList<quint16> FWriteValues;
    // "Przerwij" closed the link; the disconnect reports the operation.
    bool FAborted = false;
    QTimer *FWaitTimer;
    bool FWaitNoticed = false;
};
