#include "app/sequencer.h"


#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

#include "app/ipv4.h"
#include "app/linesettings.h"
#include "app/sequencertexts.h"
#include "app/blockrequests.h"
#include "app/configbackup.h"
#include "device/configconv.h"
#include "device/configdiff.h"
#include "device/identification.h"
#include "profile/profilefile.h"
#include "profile/profiletexts.h"
#include "modbus/modbusdevice.h"
#include "modbus/serviceoptions.h"

using S = TMachineState;

namespace {

constexpr int kStatusPanel = 5;

bool isProfileState(S s)
{
    return s == S::msReadProfile || s == S::msReadRestProfile;
}

} // namespace

TSequencer::TSequencer(TModbusDevice *device, ISequencerHost *host, QObject *parent)
    : QObject(parent), mdbsdvcMain(device), host(host)
{
    connect(device, &TModbusDevice::OnConnect, this, &TSequencer::mdbsdvcMainConnect);
    connect(device, &TModbusDevice::OnDisconnect, this, &TSequencer::mdbsdvcMainDisconnect);
    connect(device, &TModbusDevice::OnError, this, &TSequencer::mdbsdvcMainError);
    connect(device, &TModbusDevice::OnReadHoldingRegs, this, &TSequencer::mdbsdvcMainReadHoldingRegs);
    connect(device, &TModbusDevice::OnReadInputRegs, this, &TSequencer::mdbsdvcMainReadInputRegs);
    connect(device, &TModbusDevice::OnReadFileRecord, this, &TSequencer::mdbsdvcMainReadFileRecord);
    connect(device, &TModbusDevice::OnWriteSingleReg, this, &TSequencer::mdbsdvcMainWriteSingleReg);
    connect(device, &TModbusDevice::OnWriteMultiRegs, this, &TSequencer::mdbsdvcMainWriteMultiRegs);
    connect(device, &TModbusDevice::OnWriteSingleCoil, this, &TSequencer::mdbsdvcMainWriteSingleCoil);
}

bool TSequencer::isIdle() const
{
    return FState == S::msNone && !mdbsdvcMain->Connected();
}

// The operation state panel; the trace names the routine of this class that
// set the text, not a forwarder.
void TSequencer::setStatus(const QString &text, std::source_location caller)
{
    host->setStatus(kStatusPanel, text, caller);
}

int TSequencer::roundPercent(double value) const
{
    return static_cast<int>(std::nearbyint(value));
}

// USB and RS-485 need a port number, Ethernet needs nothing.
bool TSequencer::targetUsable(int &comNumber) const
{
    const TConnectionSettings c = host->connectionSettings();
    comNumber = c.comNumber;
    if (c.interface == itEthernet) {
        // Half an address would connect somewhere else, or nowhere.
        if (!IsIPv4Address(c.ethIP)) {
            host->showError(SeqText::IncompleteIPAddress);
            return false;
        }
        return true;
    }
    return comNumber > 0;
}

// ---------------------------------------------------------------- commands

bool TSequencer::readConfig()
{
    int com = 0;
    if (!isIdle() || !targetUsable(com))
        return false;
    FRegsCount = 114;
    host->showProgress(SeqText::CaptionRead, SeqText::ProgressReadConfig, false);
    FLoading = true;
    StartOperation(com, S::msReadConfig, true);
    return true;
}

bool TSequencer::writeConfig()
{
    if (!isIdle() || !host->askQuestion(SeqText::AskWriteConfig))
        return false;
    int com = 0;
    if (!targetUsable(com))
        return false;
    host->setBusyCursor();
    if (!host->checkAndCollectConfig(DeviceCfg)) {
        host->restoreCursor();
        return false;
    }
    FWriteOutputIdx = -1;
    FBackupPath.clear();
    host->showProgress(SeqText::CaptionWrite, SeqText::ProgressWriteConfig, false);
    StartOperation(com, S::msReadSNBeforeWrite, false);
    return true;
}

bool TSequencer::compareWithDevice()
{
    int com = 0;
    if (!isIdle() || !targetUsable(com))
        return false;
    if (!host->configToCompare(FCompareTarget) && !host->checkAndCollectConfig(FCompareTarget))
        return false;
    host->showProgress(SeqText::CaptionRead, SeqText::ProgressReadConfig, false);
    StartOperation(com, S::msReadSNBeforeCompare, true);
    return true;
}

bool TSequencer::toggleOnline()
{
    if (host->onlineRunning()) {
        if (mdbsdvcMain->Connected()) {
            host->onlineStopped();
            FinishOperation(S::msNone);
        }
        return false;
    }
    if (!isIdle())
        return false;
    host->setOnlineRunning(true);
    int com = 0;
    if (!targetUsable(com))
        return false;
    StartOperation(com, S::msReadOnline, false);
    return true;
}

bool TSequencer::readProfile(TProfileKind kind, int cyclesBack)
{
    if (!isIdle())
        return false;
    FProfileKind = kind;
    if (kind != pkFull)
        FCyclesBack = cyclesBack;
    FAppend.reset();
    return startProfileDownload();
}

bool TSequencer::appendProfile(const QString &fileName)
{
    if (!isIdle())
        return false;
    TProfileAppend append;
    append.file = fileName;
    QDateTime fileLast;
    bool withMultiplier = true;
    if (!LoadProfile(fileName, append.entries, fileLast, withMultiplier) || append.entries.isEmpty()) {
        host->showError(ProfileTexts::LoadFailed);
        return false;
    }
    for (const TProfile &e : std::as_const(append.entries))
        if (e.DateTime != ProfileEmptyStamp)
            append.newest = std::max(append.newest, e.DateTime);
    FProfileKind = pkFull;
    FAppend = append;
    if (startProfileDownload())
        return true;
    FAppend.reset();
    return false;
}

bool TSequencer::startProfileDownload()
{
    int com = 0;
    if (!targetUsable(com))
        return false;
    // Nothing of an earlier download may come back from this one.
    FStepper.reset();
    Profile.clear();
    host->showProgress(SeqText::CaptionRead, SeqText::ProgressReadProfile, true);
    FLoading = true;
    StartOperation(com, S::msReadSNBeforeProfile, false);
    return true;
}

bool TSequencer::readDateTime()
{
    int com = 0;
    if (!isIdle() || !targetUsable(com))
        return false;
    StartOperation(com, S::msReadDateTime, true);
    return true;
}

bool TSequencer::writeDateTime()
{
    if (!isIdle() || !host->askQuestion(SeqText::AskWriteDateTime))
        return false;
    int com = 0;
    if (!targetUsable(com))
        return false;
    StartOperation(com, S::msWriteDateTime, true);
    return true;
}

bool TSequencer::autoConfig()
{
    if (!isIdle() || !host->askQuestion(SeqText::AskAutoConfig))
        return false;
    int com = 0;
    if (!targetUsable(com))
        return false;
    host->showProgress(SeqText::CaptionAutoConfig, SeqText::ProgressAutoConfig, true);
    StartOperation(com, S::msAutoConfig, false);
    return true;
}

bool TSequencer::factorySettings()
{
    if (!isIdle() || !host->askQuestion(SeqText::AskFactorySettings))
        return false;
    int com = 0;
    if (!targetUsable(com))
        return false;
    StartOperation(com, S::msFactorySettings, true);
    return true;
}

bool TSequencer::reset()
{
    if (!isIdle() || !host->askQuestion(SeqText::AskReset))
        return false;
    int com = 0;
    if (!targetUsable(com))
        return false;
    // A restarting device cannot answer a repeated request.
    mdbsdvcMain->setMaxRepeat(0);
    StartOperation(com, S::msReset, true);
    return true;
}

bool TSequencer::deleteCounters(quint16 workTimeMask, quint16 onMask, bool energy)
{
    if (!isIdle() || !host->askQuestion(SeqText::AskDeleteCounters))
        return false;
    int com = 0;
    if (!targetUsable(com))
        return false;
    DeviceCfg.DeleteCntr.WorkTimeCntr = workTimeMask;
    DeviceCfg.DeleteCntr.OnCntr = onMask;
    DeviceCfg.DeleteCntr.EnergyCntr = energy ? TServiceConf::ConfirmValue() : 0;
    if (!DeviceCfg.DeleteCntr.WorkTimeCntr && !DeviceCfg.DeleteCntr.OnCntr && !DeviceCfg.DeleteCntr.EnergyCntr)
        return false;
    StartOperation(com, S::msDeleteCounters, true);
    return true;
}

bool TSequencer::setWorkMode()
{
    if (FLoading || FReadWorkMode)
        return false;
    int com = 0;
    if (!targetUsable(com))
        return false;
    // The nested start from the output switch runs on the open link.
    if (!isIdle() && FState != S::msReadWorkMode)
        return false;
    StartOperation(com, S::msSetWorkMode, true);
    return true;
}

bool TSequencer::switchOutput()
{
    if (FLoading || !isIdle())
        return false;
    int com = 0;
    if (!targetUsable(com))
        return false;
    StartOperation(com, S::msReadWorkMode, true);
    return true;
}

// ---------------------------------------------------------------- routines

void TSequencer::StartOperation(int comNumber, TMachineState state, bool saveCursor)
{
    if (saveCursor)
        host->setBusyCursor();
    FState = state;
    setStatus(SeqText::Connecting);
    const TConnectionSettings c = host->connectionSettings();
    switch (c.interface) {
    case itUSB:
        // The device's own USB port: always address 1, 115200 b/s, no parity.
        mdbsdvcMain->setComNumber(comNumber);
        mdbsdvcMain->setDeviceID(1);
        mdbsdvcMain->setComSpeed(115200);
        mdbsdvcMain->setParity(TParity::pNone);
        mdbsdvcMain->setInterfaceType(TModbusInterface::mbiRS485);
        break;
    case itRS485:
        mdbsdvcMain->setComNumber(comNumber);
        mdbsdvcMain->setDeviceID(static_cast<quint8>(c.modbusAddress));
        mdbsdvcMain->setComSpeed(c.speed);
        mdbsdvcMain->setParity(LineSettings::ParityOfFrame(c.frame, mdbsdvcMain->Parity()));
        mdbsdvcMain->setInterfaceType(TModbusInterface::mbiRS485);
        break;
    case itEthernet:
        mdbsdvcMain->setDeviceID(static_cast<quint8>(c.modbusAddress));
        mdbsdvcMain->setInterfaceType(TModbusInterface::mbiEthernet);
        mdbsdvcMain->setEthIP(c.ethIP);
        mdbsdvcMain->setEthPort(static_cast<quint16>(c.ethPort));
        break;
    }
    mdbsdvcMain->Connect();
}

void TSequencer::FinishOperation(TMachineState state)
{
    setStatus(SeqText::Disconnecting);
    FState = state;
    mdbsdvcMain->Disconnect();
}

void TSequencer::LinkClosed()
{
    setStatus(SeqText::PortClosed);
    host->unlockControls();
    host->setOnlineRunning(false);
    FLoading = false;
    host->restoreCursor();
    host->closeProgress();
    mdbsdvcMain->setMaxRepeat(3);
    emit operationEnded();
}

void TSequencer::finishSucceeded(TMachineState endState)
{
    emit operationSucceeded(FState);
    FinishOperation(endState);
}

// ---------------------------------------------------------------- events

void TSequencer::mdbsdvcMainConnect()
{
    BreakReading = false;
    if (FState != S::msSetWorkMode && FState != S::msManualControl)
        host->lockControls();
    switch (FState) {
    case S::msReadConfig:
        setStatus(SeqText::Reading);
        BlockRequests::read(mdbsdvcMain, Blocks::Configuration);
        break;
    case S::msReadOnline:
        setStatus(SeqText::ReadingOnline);
        BlockRequests::read(mdbsdvcMain, Blocks::Online1);
        break;
    case S::msReadSNBeforeWrite:
    case S::msReadSNBeforeProfile:
    case S::msReadSNBeforeCompare:
        setStatus(SeqText::ReadingVersion);
        BlockRequests::read(mdbsdvcMain, Blocks::Online6);
        break;
    case S::msReadDateTime:
        setStatus(SeqText::Reading);
        BlockRequests::read(mdbsdvcMain, Blocks::DateTime);
        break;
    case S::msReadWorkMode:
        setStatus(SeqText::ReadingWorkMode);
        BlockRequests::read(mdbsdvcMain, Blocks::WorkMode);
        break;
    case S::msWriteDateTime:
        setStatus(SeqText::Writing);
        writeUnlock();
        break;
    case S::msAutoConfig:
        setStatus(SeqText::AutoConfiguring);
        writeUnlock();
        break;
    case S::msFactorySettings:
        setStatus(SeqText::RestoringFactory);
        writeUnlock();
        break;
    case S::msReset:
        setStatus(SeqText::Resetting);
        writeUnlock();
        break;
    case S::msDeleteCounters:
        setStatus(SeqText::ClearingCounters);
        writeUnlock();
        break;
    case S::msSetWorkMode:
        setStatus(SeqText::ChangingWorkMode);
        writeUnlock();
        break;
    default:
        break;
    }
}

void TSequencer::mdbsdvcMainReadHoldingRegs(quint8, quint16, quint16, const QByteArray &data)
{
    switch (FState) {
    case S::msReadConfig:
        StoreReply(DeviceCfg, Blocks::Configuration, data);
        FProgress = roundPercent(27.0 / FRegsCount * 100.0);
        host->setProgressPosition(FProgress);
        FState = S::msReadOutsConfig;
        BlockRequests::read(mdbsdvcMain, Blocks::Outputs);
        break;
    case S::msReadOutsConfig:
        StoreReply(DeviceCfg, Blocks::Outputs, data);
        host->incProgressPosition(roundPercent(72.0 / FRegsCount * 100.0));
        FState = S::msReadSync;
        BlockRequests::read(mdbsdvcMain, Blocks::Online5);
        break;
    case S::msReadBackupConfig:
    case S::msReadBackupOutputs:
    case S::msReadCompareConfig:
    case S::msReadCompareOutputs:
        snapshotReply(data);
        break;
    case S::msReadDateTime:
        StoreReply(DeviceCfg, Blocks::DateTime, data);
        host->configDateTimeToForm();
        finishSucceeded();
        break;
    case S::msWaitForAutoConfig: {
        const int v = data.size() >= 2 ? (quint8(data[0]) << 8) | quint8(data[1]) : 0;
        if (v >= 1 && v <= 12 && !BreakReading) {
            host->setProgressDescription(SeqText::ProgressAutoConfigOutput.arg(v));
            host->setProgressPosition(roundPercent(v / 12.0 * 100.0));
            BlockRequests::read(mdbsdvcMain, Blocks::AutoConfigProgress);
        } else if (BreakReading) {
            FState = S::msWaitForBreakAutoConfig;
            mdbsdvcMain->WriteSingleReg(Regs::AutoConfig, 0);
        } else {
            finishSucceeded();
        }
        break;
    }
    case S::msReadWorkMode:
        StoreReply(DeviceCfg, Blocks::WorkMode, data);
        // The group shows the device's mode; its click starts nothing now.
        FReadWorkMode = true;
        host->showWorkMode(DeviceCfg.Mode);
        FReadWorkMode = false;
        if (DeviceCfg.Mode != 0) {
            setStatus(SeqText::ChangingOutput);
            FState = S::msWaitForManualControl;
            writeUnlock();
        } else {
            // Automatic mode: switch to manual first; the work-mode chain
            // then continues into the coil write on the open link.
            FSetOutputState = true;
            host->restoreCursor();
            FReadWorkMode = true;
            host->showWorkMode(1);
            FReadWorkMode = false;
            int com = 0;
            if (targetUsable(com))
                StartOperation(com, S::msSetWorkMode, true);
        }
        break;
    default:
        break;
    }
}

void TSequencer::mdbsdvcMainReadInputRegs(quint8, quint16, quint16, const QByteArray &data)
{
    switch (FState) {
    case S::msReadSync:
        StoreReply(Online, Blocks::Online5, data);
        host->incProgressPosition(roundPercent(6.0 / FRegsCount * 100.0));
        FState = S::msReadSN;
        BlockRequests::read(mdbsdvcMain, Blocks::Online6);
        break;
    case S::msReadSN:
        StoreReply(Online, Blocks::Online6, data);
        host->incProgressPosition(roundPercent(9.0 / FRegsCount * 100.0));
        FFwVersionStr = FwVersionToStr(Online.FirmwareVersion);
        host->configToForm();
        finishSucceeded();
        break;
    case S::msReadOnline:
        StoreReply(Online, Blocks::Online1, data);
        setStatus(SeqText::ReadingOnlineN.arg(2));
        FState = S::msReadOnline2;
        BlockRequests::read(mdbsdvcMain, Blocks::Online2);
        break;
    case S::msReadOnline2:
        StoreReply(Online, Blocks::Online2, data);
        setStatus(SeqText::ReadingOnlineN.arg(3));
        FState = S::msReadOnline3;
        BlockRequests::read(mdbsdvcMain, Blocks::Online3);
        break;
    case S::msReadOnline3:
        StoreReply(Online, Blocks::Online3, data);
        setStatus(SeqText::ReadingOnlineN.arg(4));
        FState = S::msReadOnline4;
        BlockRequests::read(mdbsdvcMain, Blocks::Online4);
        break;
    case S::msReadOnline4:
        StoreReply(Online, Blocks::Online4, data);
        setStatus(SeqText::ReadingOnlineN.arg(5));
        FState = S::msReadOnline5;
        BlockRequests::read(mdbsdvcMain, Blocks::Online5);
        break;
    case S::msReadOnline5:
        StoreReply(Online, Blocks::Online5, data);
        setStatus(SeqText::ReadingOnlineN.arg(6));
        FState = S::msReadOnline6;
        BlockRequests::read(mdbsdvcMain, Blocks::Online6);
        break;
    case S::msReadOnline6:
        StoreReply(Online, Blocks::Online6, data);
        host->onlineCycleDone();
        emit operationSucceeded(FState);
        if (FState != S::msReadOnline6)
            break; // stopped from the refresh
        if (host->onlineRunning()) {
            setStatus(SeqText::ReadingOnline);
            FState = S::msReadOnline;
            BlockRequests::read(mdbsdvcMain, Blocks::Online1);
        } else {
            FinishOperation(S::msNone);
        }
        break;
    case S::msReadSNBeforeWrite:
    case S::msReadSNBeforeProfile:
    case S::msReadSNBeforeCompare:
        identityCheck(data);
        break;
    case S::msReadProfile:
        // The stepper runs once the pointers are known.
        if (FStepper.pass() == ppIdle) {
            StoreReply(FProfileAddress, Blocks::ProfilePointers, data);
            const QString line =
                SeqText::ProfilePointers.arg(FProfileAddress.LastProfileAddr).arg(FProfileAddress.HighestProfileAddr);
            host->progressLog(line);
            host->trace(line);
            FStepper.start(FProfileAddress.LastProfileAddr, FProfileAddress.HighestProfileAddr, FProfileKind,
                           FCyclesBack, FProfileSize);
            if (FAppend)
                FStepper.stopAtOrBefore(FAppend->newest);
            if (BreakReading)
                FStepper.cancel();
            requestProfileSlot();
        }
        break;
    default:
        break;
    }
}

void TSequencer::identityCheck(const QByteArray &data)
{
    StoreReply(Online, Blocks::Online6, data);
    FFwVersionStr = FwVersionToStr(Online.FirmwareVersion);
    FProfileSize = ProfileSizeForFirmware(FFwVersionStr);
    if (FState == S::msReadSNBeforeCompare)
        FCompareTarget.Control.Hysteresis = CorrectHysteresis(FCompareTarget.Control.Hysteresis, FFwVersionStr);
    else
        DeviceCfg.Control.Hysteresis = CorrectHysteresis(DeviceCfg.Control.Hysteresis, FFwVersionStr);
    host->selectFwVersion(FFwVersionStr);
    showIdentification();
    if (FState == S::msReadSNBeforeWrite || FState == S::msReadSNBeforeCompare) {
        // What the device holds now, before anything is written.
        setStatus(SeqText::Reading);
        FState = FState == S::msReadSNBeforeWrite ? S::msReadBackupConfig : S::msReadCompareConfig;
        BlockRequests::read(mdbsdvcMain, Blocks::Configuration);
    } else {
        setStatus(SeqText::ReadingProfile);
        FState = S::msReadProfile;
        // A file carries no device identity: its owner confirms it first,
        // from the event loop rather than inside the reply.
        if (FAppend)
            QMetaObject::invokeMethod(this, &TSequencer::confirmProfileAppend, Qt::QueuedConnection);
        else
            readProfilePointers();
    }
}

void TSequencer::readProfilePointers()
{
    BlockRequests::read(mdbsdvcMain, Blocks::ProfilePointers);
}

void TSequencer::confirmProfileAppend()
{
    if (FState != S::msReadProfile || !FAppend)
        return;
    const QString newest = ProfileDTToDateTime(FAppend->newest).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    if (!host->confirmProfileAppend(FAppend->file, newest, SerialNumberText(Online))) {
        FAppend.reset();
        FinishOperation(S::msNone);
        return;
    }
    readProfilePointers();
}

void TSequencer::completeProfileAppend()
{
    if (FStepper.cancelled())
        return; // the file stays as it was
    const int added = int(Profile.size());
    const QList<TProfile> merged = MergeProfile(FAppend->entries, Profile);
    QDateTime newest = LastProfileDT;
    for (const TProfile &e : merged)
        if (e.DateTime != ProfileEmptyStamp)
            newest = std::max(newest, ProfileDTToDateTime(e.DateTime));
    QString why;
    if (!SaveProfile(FAppend->file, merged, newest, &why)) {
        host->showError(ProfileTexts::SaveFailed + QLatin1Char('\n') + why);
        return;
    }
    FAppend->added = added;
    FAppend->saved = true;
    Profile = merged;
    LastProfileDT = newest;
    host->reportDone(SeqText::ProfileAppended.arg(added).arg(FAppend->file).arg(merged.size()));
}

// The message at the end of a download.
QString TSequencer::profileResultText() const
{
    if (!FAppend)
        return SeqText::ProfileEntriesRead.arg(Profile.size());
    const QString unchanged = SeqText::ProfileFileUnchanged.arg(FAppend->file);
    if (!FAppend->saved)
        return SeqText::ProfileEntriesRead.arg(FStepper.readCount()) + QStringLiteral("\r\n") + unchanged;
    QString text = SeqText::ProfileAppended.arg(FAppend->added).arg(FAppend->file).arg(Profile.size());
    if (!FStepper.reachedKnown() && !Profile.isEmpty()) {
        const QString fileNewest = ProfileDTToDateTime(FAppend->newest).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
        // The oldest entry read from the ring: the first after the file's own.
        QString ringOldest;
        for (const TProfile &e : Profile)
            if (e.DateTime > FAppend->newest) {
                ringOldest = ProfileDTToDateTime(e.DateTime).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
                break;
            }
        text = SeqText::ProfileAppendGap.arg(fileNewest, ringOldest) + QStringLiteral("\r\n") + text;
    }
    return text;
}

void TSequencer::snapshotReply(const QByteArray &data)
{
    switch (FState) {
    case S::msReadBackupConfig:
    case S::msReadCompareConfig:
        StoreReply(DeviceSnapshot, Blocks::Configuration, data);
        FState = FState == S::msReadBackupConfig ? S::msReadBackupOutputs : S::msReadCompareOutputs;
        BlockRequests::read(mdbsdvcMain, Blocks::Outputs);
        break;
    case S::msReadBackupOutputs:
        StoreReply(DeviceSnapshot, Blocks::Outputs, data);
        // Saving and asking happen from the event loop, not inside the reply.
        QMetaObject::invokeMethod(this, &TSequencer::backupAndConfirm, Qt::QueuedConnection);
        break;
    case S::msReadCompareOutputs:
        StoreReply(DeviceSnapshot, Blocks::Outputs, data);
        QMetaObject::invokeMethod(this, &TSequencer::showComparison, Qt::QueuedConnection);
        break;
    default:
        break;
    }
}

QList<TConfigChange> TSequencer::changesAgainst(const TConfig &target) const
{
    return CompareConfigs(DeviceSnapshot, target, {host->tgSelected(), FwVersionIndex(FFwVersionStr)});
}

void TSequencer::backupAndConfirm()
{
    // The link may have failed meanwhile; its error has ended the operation.
    if (FState != S::msReadBackupOutputs)
        return;
    const QString root = host->configBackupRoot();
    if (!root.isEmpty()) {
        const QString path = ConfigBackupPath(root, SerialNumberDigits(Online.SNPrefix, Online.SN),
                                              QDateTime::currentDateTime());
        QString error;
        if (!SaveConfigBackup(path, DeviceSnapshot, &error)) {
            host->showError(error);
            FinishOperation(S::msNone);
            return;
        }
        FBackupPath = path;
        host->trace(SeqText::BackupSaved.arg(path));
    }
    if (!host->confirmConfigChanges(changesAgainst(DeviceCfg))) {
        host->reportDone(SeqText::WriteCancelled);
        FinishOperation(S::msNone);
        return;
    }
    setStatus(SeqText::Writing);
    writeFirstConfigBlock();
    FState = S::msWriteConfig;
}

void TSequencer::showComparison()
{
    if (FState != S::msReadCompareOutputs)
        return;
    const QList<TConfigChange> changes = changesAgainst(FCompareTarget);
    finishSucceeded();
    host->showConfigComparison(changes);
}

void TSequencer::showIdentification()
{
    host->setStatus(1, SerialNumberText(Online));
    host->setStatus(2, FirmwareText(Online.FirmwareVersion));
    host->setStatus(3, ProductionDateText(Online.ProductionDate));
}

void TSequencer::writeFirstConfigBlock()
{
    DeviceCfg.UnlockWrite = TServiceConf::UnlockValue();
    // The device receives exactly one of tg and cos: the one chosen.
    writeConfig(host->tgSelected() ? Blocks::WriteUnlockTg : Blocks::WriteUnlockCos);
}

void TSequencer::writeConfig(const TRegisterBlock &block)
{
    BlockRequests::write(mdbsdvcMain, DeviceCfg, block);
}

void TSequencer::writeUnlock()
{
    mdbsdvcMain->WriteSingleReg(Regs::UnlockWrite, TServiceConf::UnlockValue());
}

void TSequencer::mdbsdvcMainWriteMultiRegs()
{
    switch (FState) {
    case S::msWriteConfig:
        FState = S::msWriteConfig2;
        if (host->tgSelected())
            writeConfig(Blocks::WriteControlTg);
        else
            writeConfig(Blocks::WriteControlCos);
        break;
    case S::msWriteConfig2:
        host->incProgressPosition(7);
        FState = S::msWriteConfig3;
        writeConfig(Blocks::WriteDisplay);
        break;
    case S::msWriteConfig3: {
        const int i = ++FWriteOutputIdx;
        if (i == 0) {
            host->incProgressPosition(3);
        } else {
            host->setProgressDescription(SeqText::ProgressWriteOutput.arg(i));
            host->incProgressPosition(7);
        }
        if (i == 11)
            FState = S::msWaitForWriteConfig;
        writeConfig(OutputWriteBlock(i, DeviceCfg.Outputs[i].Mode));
        break;
    }
    case S::msWaitForWriteConfig:
        host->setProgressDescription(SeqText::ProgressWriteOutput.arg(12));
        host->incProgressPosition(roundPercent(6.0 * FWriteOutputIdx / 87.0 * 100.0));
        host->setProgressDescription(SeqText::ProgressWriteConfig);
        FState = S::msWaitForWriteRS485Config;
        writeConfig(Blocks::WriteConnection);
        break;
    case S::msWaitForWriteRS485Config: {
        host->incProgressPosition(7);
        // The backup named from the folder that holds Kopie, as the user knows it.
        const QDir base = QFileInfo(host->configBackupRoot()).dir();
        host->reportDone(FBackupPath.isEmpty() ? SeqText::ConfigWritten
                                               : SeqText::ConfigWrittenWithBackup.arg(
                                                     QDir::toNativeSeparators(base.relativeFilePath(FBackupPath))));
        finishSucceeded();
        break;
    }
    case S::msWriteDateTime:
    case S::msDeleteCounters:
        finishSucceeded();
        break;
    default:
        break;
    }
}

void TSequencer::mdbsdvcMainWriteSingleReg()
{
    switch (FState) {
    case S::msSetWorkMode:
        FState = FSetOutputState ? S::msManualControl : S::msNone;
        mdbsdvcMain->WriteSingleReg(Regs::Mode, static_cast<quint16>(host->workModeIndex()));
        break;
    case S::msWaitForManualControl:
        mdbsdvcMain->WriteSingleCoil(Regs::OutputCoil(host->outputIndex()), host->stateChecked());
        break;
    case S::msManualControl:
        if (host->changeStateChecked()) {
            FState = S::msWaitForManualControl;
            mdbsdvcMain->WriteSingleCoil(Regs::OutputCoil(host->outputIndex()), host->stateChecked());
        } else {
            // Nothing to switch: end like any other operation.
            FSetOutputState = false;
            finishSucceeded();
        }
        break;
    case S::msWriteDateTime:
        host->dateTimeToConfig(DeviceCfg);
        writeConfig(Blocks::DateTime);
        break;
    case S::msAutoConfig:
        FState = S::msWaitForAutoConfig;
        mdbsdvcMain->WriteSingleReg(Regs::AutoConfig, 1);
        break;
    case S::msWaitForAutoConfig:
        BlockRequests::read(mdbsdvcMain, Blocks::AutoConfigProgress);
        break;
    case S::msFactorySettings:
        FState = S::msWaitForFactorySettings;
        mdbsdvcMain->WriteSingleReg(Regs::FactorySettings, TServiceConf::ConfirmValue());
        break;
    case S::msReset:
        FState = S::msWaitForReset;
        mdbsdvcMain->WriteSingleReg(Regs::Reset, TServiceConf::ConfirmValue());
        break;
    case S::msWaitForBreakAutoConfig:
    case S::msWaitForFactorySettings:
    case S::msWaitForReset:
        finishSucceeded();
        break;
    case S::msDeleteCounters:
        writeConfig(Blocks::DeleteCounters);
        break;
    case S::msNone:
        // The work-mode write without an output switch is done.
        emit operationSucceeded(S::msSetWorkMode);
        mdbsdvcMain->Disconnect();
        break;
    default:
        break;
    }
}

void TSequencer::mdbsdvcMainWriteSingleCoil()
{
    if (FState == S::msWaitForManualControl) {
        FSetOutputState = false;
        finishSucceeded();
    }
}

// ---------------------------------------------------------------- profile

void TSequencer::requestProfileSlot()
{
    const TProfileRequest r = FStepper.nextRequest();
    mdbsdvcMain->ReadFileRecord(r.fileNo, r.recordNo, quint8(r.length));
}

void TSequencer::mdbsdvcMainReadFileRecord(quint8, quint16, quint16, quint16, const QByteArray &data)
{
    if (isProfileState(FState) && FStepper.running())
        profileEntryReply(data);
}

void TSequencer::takeProfile()
{
    Profile = FStepper.sortedEntries();
    if (FStepper.lastProfileDTRead())
        LastProfileDT = FStepper.lastProfileDT();
}

void TSequencer::profileEntryReply(const QByteArray &data)
{
    const TProfileStep step = FStepper.onEntry(data);
    if (step == psInvalid) {
        // A record of another length would be stored as garbage.
        mdbsdvcMainError(6);
        return;
    }
    host->trace(FStepper.traceLine());
    if (FStepper.progressDue())
        host->setProgressPosition(FStepper.progressPercent());
    FState = FStepper.pass() == ppForward ? S::msReadRestProfile : S::msReadProfile;
    if (step == psDone) {
        takeProfile();
        if (FAppend)
            completeProfileAppend();
        FinishOperation(FState);
    } else {
        requestProfileSlot();
    }
}

// ---------------------------------------------------------------- link end

void TSequencer::mdbsdvcMainDisconnect()
{
    LinkClosed();
    if (isProfileState(FState)) {
        FState = S::msNone;
        QCoreApplication::processEvents();
        emit operationSucceeded(S::msReadProfile);
        if (host->showInformation(profileResultText()))
            host->showProfile();
    }
}

void TSequencer::mdbsdvcMainError(int errorCode)
{
    host->restoreCursor();
    emit errorRaised(errorCode);
    const bool silent =
        FState == S::msWriteConfig || FState == S::msWaitForFactorySettings || FState == S::msWaitForReset;
    if (!silent) {
        host->showError(SeqText::errorMessage(errorCode, mdbsdvcMain->LastErrorCause()));
        if (isProfileState(FState))
            takeProfile();
        if (FState == S::msReadProfile && FStepper.readCount() > 0) {
            if (host->showInformation(profileResultText()))
                host->showProfile();
        } else if (FAppend && isProfileState(FState)) {
            host->showInformation(SeqText::ProfileFileUnchanged.arg(FAppend->file));
        }
    }
    FState = S::msNone;
    // A switch that failed half-way must not carry into a later work-mode change.
    FSetOutputState = false;
    if (mdbsdvcMain->Connected())
        mdbsdvcMain->Disconnect();
    else if (mdbsdvcMain->GetState() != TMachineStates::msDisconnect)
        LinkClosed();
    // else: the component is closing the lost link; its OnDisconnect cleans up once.
}
