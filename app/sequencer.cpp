/*
 * Runs each operator command on the device as a chain of requests over one TModbusDevice, with
 * FState as the only record of where the chain is. A command checks that nothing is running and
 * that the target is usable, then StartOperation sets FState and opens the link.
 * mdbsdvcMainConnect sends the first request for that state. Each reply handler stores the data,
 * moves FState on and sends the next request, until finishSucceeded or FinishOperation closes the
 * link and LinkClosed restores the window. Errors end in mdbsdvcMainError and "Przerwij" ends in
 * abortOperation; FAborted makes late replies start nothing. A configuration write reads the
 * identity and the device's current configuration first, then backs it up, confirms and writes
 * fixed blocks, while FWriteStart and FWriteValues keep the last write so that exception 3 can be
 * explained.
 */
#include "app/sequencer.h"


#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <utility>
#include <cmath>

#include "app/ipv4.h"
#include "app/linesettings.h"
#include "app/sequencertexts.h"
#include "app/blockrequests.h"
#include "app/configbackup.h"
#include "device/configcheck.h"
#include "app/configtowrite.h"
#include "app/configwriteparts.h"
#include "app/refusedwrite.h"
#include "device/configconv.h"
#include "device/configdiff.h"
#include "device/identification.h"
#include "profile/profilefile.h"
#include "profile/profiletexts.h"
#include "modbus/linkfailure.h"
#include "modbus/modbusdevice.h"
#include "modbus/serialportnames.h"
#include "modbus/serviceoptions.h"

using S = TMachineState;

namespace {

// The host's status panel for operation texts; showIdentification fills panels 1 to 3.
constexpr int kStatusPanel = 5;

// A request of the configuration write's blocks is out.
bool isConfigWriteState(S s)
{
    // Compares by enum order, so every state declared between these two counts as part of the
    // write.
    return s >= S::msWriteConfig && s <= S::msWaitForWriteRS485Config;
}

bool isOnlineState(S s)
{
    // Relies on msReadOnline … msReadOnline6 being declared in sequence.
    return s >= S::msReadOnline && s <= S::msReadOnline6;
}

// States in which the chain stops by itself at its next reply once asked.
bool stopsAtNextReply(S s)
{
    // breakReading leaves these chains running so that they end themselves at a reply. waitTimeout
    // aborts them when that reply is late.
    return s == S::msAutoConfig || s == S::msWaitForAutoConfig || s == S::msWaitForBreakAutoConfig ||
           s == S::msReadSNBeforeProfile || s == S::msReadProfile || s == S::msReadRestProfile;
}

// The engine is opening the link or has a request out.
bool engineBusy(TMachineStates s)
{
    using E = TMachineStates;
    // Any other engine state starts the wait timer in engineStateChanged.
    return s != E::msNone && s != E::msIdle && s != E::msDone && s != E::msDisconnect && s != E::msSystemError;
}

} // namespace

TSequencer::TSequencer(TModbusDevice *device, ISequencerHost *host, QObject *parent)
    : QObject(parent), mdbsdvcMain(device), host(host), FWaitTimer(new QTimer(this))
{
    // Single-shot: it fires once for each busy period; engineStateChanged starts and stops it.
    FWaitTimer->setSingleShot(true);
    FWaitTimer->setInterval(kWaitNoticeMs);
    connect(FWaitTimer, &QTimer::timeout, this, &TSequencer::waitTimeout);
    connect(device, &TModbusDevice::OnChangeState, this, &TSequencer::engineStateChanged);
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
    // Both conditions are needed. FinishOperation(msNone) and the error path reset FState before
    // the link has closed, and the sequencer counts as idle only once it has.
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
    // Rounds to nearest. For example, 27.0 / 114 × 100 ≈ 23.68 gives 24.
    return static_cast<int>(std::nearbyint(value));
}

// USB and RS-485 need a port number, Ethernet needs nothing.
bool TSequencer::targetUsable(int &comNumber) const
{
    // comNumber is filled even for Ethernet, where it goes unused. On a serial line, a number of 0
    // or less means no port is chosen, and the call returns false without a message.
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
    // The divisor for the read chain's progress steps: 27 + 72 + 6 + 9 = 114 registers. The steps
    // round to 24, 63, 5 and 8, which sum to 100.
    FRegsCount = 114;
    host->showProgress(SeqText::CaptionRead, SeqText::ProgressReadConfig, false);
    // Keeps setWorkMode and switchOutput out while the read fills the form; LinkClosed clears it.
    FLoading = true;
    StartOperation(com, S::msReadConfig, true);
    return true;
}

bool TSequencer::writeConfig()
{
    // The question comes before the target check, so an unusable target after a "yes" still
    // returns false.
    if (!isIdle() || !host->askQuestion(SeqText::AskWriteConfig))
        return false;
    int com = 0;
    if (!targetUsable(com))
        return false;
    host->setBusyCursor();
    // Fills DeviceCfg from the form. On failure no operation starts, so the cursor has to be
    // restored here.
    if (!host->checkAndCollectConfig(DeviceCfg)) {
        host->restoreCursor();
        return false;
    }
    FTgEntry = host->tgSelected();
    FWriteFromFile = false;
    return startConfigWrite(com);
}

bool TSequencer::writeConfigFile(const QString &fileName)
{
    int com = 0;
    if (!isIdle() || !targetUsable(com))
        return false;
    TConfig cfg{};
    bool tg = true;
    QString why;
    // The file is read against the firmware of the last identified device. `tg` and `why` are
    // filled by the loader.
    if (LoadConfigToWrite(fileName, FwVersionIndex(FFwVersionStr), cfg, tg, why) != TConfigLoad::clLoaded) {
        host->showError(why);
        return false;
    }
    host->setBusyCursor();
    // The file's configuration is kept apart from DeviceCfg so that the form stays as it was.
    // configToWrite picks it while FWriteFromFile is set.
    FFileConfig = cfg;
    FFileName = fileName;
    FTgEntry = tg;
    FWriteFromFile = true;
    return startConfigWrite(com);
}

TConfig &TSequencer::configToWrite()
{
    return FWriteFromFile ? FFileConfig : DeviceCfg;
}

bool TSequencer::startConfigWrite(int comNumber)
{
    // Every value the write sends, before anything is sent.
    const TConfigValueCheck values = CheckConfigValues(configToWrite(), {FTgEntry, FwVersionIndex(FFwVersionStr)});
    if (!values.ok()) {
        host->restoreCursor();
        host->refuseConfig(values);
        return false;
    }
    // -1 so that the first increment in msWriteConfig3 gives output 0. FWriteConfirmed counts
    // acknowledged blocks for a partial-write report. FBackupPath is cleared so that an earlier
    // write's backup is never named.
    FWriteOutputIdx = -1;
    FWriteConfirmed = 0;
    FBackupPath.clear();
    host->showProgress(SeqText::CaptionWrite, SeqText::ProgressWriteConfig, false);
    // StartOperation keeps FWriteFromFile only for this state, so the file choice survives into
    // the write.
    StartOperation(comNumber, S::msReadSNBeforeWrite, false);
    return true;
}

bool TSequencer::compareWithDevice()
{
    int com = 0;
    if (!isIdle() || !targetUsable(com))
        return false;
    // The form holds the whole configuration: the outputs it does not show
    // are those of the record.
    FCompareTarget = DeviceCfg;
    // The host's own comparison target is tried first. The form is checked and collected only when
    // that gives nothing, and both failing starts nothing.
    if (!host->configToCompare(FCompareTarget) && !host->checkAndCollectConfig(FCompareTarget))
        return false;
    FTgEntry = host->tgSelected();
    host->showProgress(SeqText::CaptionRead, SeqText::ProgressReadConfig, false);
    StartOperation(com, S::msReadSNBeforeCompare, true);
    return true;
}

bool TSequencer::toggleOnline()
{
    // While online reading runs, the same command stops it and returns false.
    // FinishOperation(msNone) ends the cycle on an open link.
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
    // The energy counter is cleared by writing the confirmation value, not a plain flag.
    DeviceCfg.DeleteCntr.EnergyCntr = energy ? TServiceConf::ConfirmValue() : 0;
    // With nothing chosen, no link opens, but the zero masks are still left in DeviceCfg.
    if (!DeviceCfg.DeleteCntr.WorkTimeCntr && !DeviceCfg.DeleteCntr.OnCntr && !DeviceCfg.DeleteCntr.EnergyCntr)
        return false;
    StartOperation(com, S::msDeleteCounters, true);
    return true;
}

bool TSequencer::setWorkMode()
{
    // FReadWorkMode is set while switchOutput's reply shows the device's mode, so the group's
    // change signal does not start a write.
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
    // Reads the work mode first; the reply decides whether manual mode must be set before the coil
    // write.
    StartOperation(com, S::msReadWorkMode, true);
    return true;
}

// ---------------------------------------------------------------- routines

void TSequencer::StartOperation(int comNumber, TMachineState state, bool saveCursor)
{
    if (saveCursor)
        host->setBusyCursor();
    // Cleared for each new operation, so replies are handled again.
    FAborted = false;
    // Cleared here rather than when the link opens: "Przerwij" pressed while
    // connecting counts.
    BreakReading = false;
    // writeConfigFile sets FWriteFromFile before starting msReadSNBeforeWrite. Every other start
    // clears it, so configToWrite returns DeviceCfg.
    if (state != S::msReadSNBeforeWrite)
        FWriteFromFile = false;
    // Cleared so that an exception 3 in this operation is never explained with an earlier write's
    // values.
    FWriteInFlight = false;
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
    // The rest starts from OnConnect in mdbsdvcMainConnect, by FState.
    mdbsdvcMain->Connect();
}

void TSequencer::FinishOperation(TMachineState state)
{
    setStatus(SeqText::Disconnecting);
    // FState is set before Disconnect so that the disconnect handler sees the end state.
    FState = state;
    mdbsdvcMain->Disconnect();
}

void TSequencer::LinkClosed()
{
    FWaitTimer->stop();
    // Tells the host to drop the waiting notice only if it was shown, and clears the flag in the
    // same step.
    if (std::exchange(FWaitNoticed, false))
        host->requestWaiting(false);
    setStatus(SeqText::PortClosed);
    host->unlockControls();
    host->setOnlineRunning(false);
    FLoading = false;
    host->restoreCursor();
    host->closeProgress();
    // Undoes reset()'s setting of 0 repeats.
    mdbsdvcMain->setMaxRepeat(3);
    emit operationEnded();
}

void TSequencer::finishSucceeded(TMachineState endState)
{
    // Reports under the state in which the last reply arrived, not under `endState`.
    reportSucceeded(FState);
    emit operationSucceeded(FState);
    FinishOperation(endState);
}

// Said beside the status panels; a configuration write and a profile
// download say more elsewhere.
void TSequencer::reportSucceeded(TMachineState state)
{
    switch (state) {
    case S::msReadSN: {
        // Online was filled by the read chain's last step.
        const QString serial = SerialNumberDigits(Online.SNPrefix, Online.SN);
        host->reportDone(serial.isEmpty() ? SeqText::ConfigReadNoSerial : SeqText::ConfigRead.arg(serial));
        break;
    }
    case S::msReadDateTime:
        host->reportDone(SeqText::ClockRead);
        break;
    case S::msWriteDateTime:
        host->reportDone(SeqText::ClockWritten);
        break;
    case S::msWaitForAutoConfig:
        host->reportDone(SeqText::AutoConfigDone);
        break;
    case S::msWaitForBreakAutoConfig:
        host->reportDone(SeqText::AutoConfigStopped);
        break;
    case S::msWaitForFactorySettings:
        host->reportDone(SeqText::FactorySettingsDone);
        break;
    case S::msWaitForReset:
        host->reportDone(SeqText::ResetDone);
        break;
    case S::msDeleteCounters:
        host->reportDone(SeqText::CountersCleared);
        break;
    case S::msSetWorkMode:
    case S::msManualControl: // manual mode without switching an output
        host->reportDone(SeqText::WorkModeSet);
        break;
    case S::msWaitForManualControl:
        host->reportDone(SeqText::OutputSwitched.arg(host->outputIndex() + 1));
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------- requests

void TSequencer::readBlock(const TRegisterBlock &block)
{
    FWriteInFlight = false;
    // Every read clears FWriteInFlight, so an exception 3 to a read gets no write cause.
    BlockRequests::read(mdbsdvcMain, block);
}

void TSequencer::writeSingle(quint16 reg, quint16 value)
{
    // Kept for errorCause, which names the register and value when the device refuses it.
    FWriteInFlight = true;
    FWriteStart = reg;
    FWriteValues = {value};
    mdbsdvcMain->WriteSingleReg(reg, value);
}

void TSequencer::writeCoil(quint16 coil, bool value)
{
    FWriteInFlight = false;
    mdbsdvcMain->WriteSingleCoil(coil, value);
}

// ---------------------------------------------------------------- events

void TSequencer::mdbsdvcMainConnect()
{
    // Closing after "Przerwij": what still arrives starts nothing.
    if (FAborted)
        return;
    // The work-mode and manual-switch operations leave the form's controls unlocked.
    if (FState != S::msSetWorkMode && FState != S::msManualControl)
        host->lockControls();
    switch (FState) {
    case S::msReadConfig:
        setStatus(SeqText::Reading);
        // The read chain goes Configuration, Outputs, Online5, Online6, each block sent from the
        // previous one's reply.
        readBlock(Blocks::Configuration);
        break;
    case S::msReadOnline:
        setStatus(SeqText::ReadingOnline);
        readBlock(Blocks::Online1);
        break;
    case S::msReadSNBeforeWrite:
    case S::msReadSNBeforeProfile:
    case S::msReadSNBeforeCompare:
        setStatus(SeqText::ReadingVersion);
        // A write, profile or comparison first reads the identity; identityCheck continues from
        // its reply.
        readBlock(Blocks::Online6);
        break;
    case S::msReadDateTime:
        setStatus(SeqText::Reading);
        readBlock(Blocks::DateTime);
        break;
    case S::msReadWorkMode:
        setStatus(SeqText::ReadingWorkMode);
        readBlock(Blocks::WorkMode);
        break;
    case S::msWriteDateTime:
        setStatus(SeqText::Writing);
        // Each writing operation starts with the unlock register. Its reply in
        // mdbsdvcMainWriteSingleReg sends the operation's own write.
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
    if (FAborted)
        return;
    switch (FState) {
    case S::msReadConfig:
        StoreReply(DeviceCfg, Blocks::Configuration, data);
        FProgress = roundPercent(27.0 / FRegsCount * 100.0);
        host->setProgressPosition(FProgress);
        FState = S::msReadOutsConfig;
        readBlock(Blocks::Outputs);
        break;
    case S::msReadOutsConfig:
        StoreReply(DeviceCfg, Blocks::Outputs, data);
        host->incProgressPosition(roundPercent(72.0 / FRegsCount * 100.0));
        FState = S::msReadSync;
        readBlock(Blocks::Online5);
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
    case S::msReadProfile:
        profileClockReply(data);
        break;
    case S::msWaitForAutoConfig: {
        // A big-endian word from the first two bytes. A reply shorter than 2 bytes reads as 0,
        // which ends the loop as done.
        const int v = data.size() >= 2 ? (quint8(data[0]) << 8) | quint8(data[1]) : 0;
        // 1 to 12 is the output being configured, so the loop polls again; v = 6 shows 50 %. A
        // stop request writes 0 to the auto-configuration register, and the reply to that write
        // finishes. Any other value means the device has finished.
        if (v >= 1 && v <= 12 && !BreakReading) {
            host->setProgressDescription(SeqText::ProgressAutoConfigOutput.arg(v));
            host->setProgressPosition(roundPercent(v / 12.0 * 100.0));
            readBlock(Blocks::AutoConfigProgress);
        } else if (BreakReading) {
            FState = S::msWaitForBreakAutoConfig;
            writeSingle(Regs::AutoConfig, 0);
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
        // Mode 0 is automatic. Any other mode goes straight on to unlock and then the coil write.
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
    if (FAborted)
        return;
    switch (FState) {
    case S::msReadSync:
        StoreReply(Online, Blocks::Online5, data);
        host->incProgressPosition(roundPercent(6.0 / FRegsCount * 100.0));
        FState = S::msReadSN;
        readBlock(Blocks::Online6);
        break;
    case S::msReadSN:
        StoreReply(Online, Blocks::Online6, data);
        host->incProgressPosition(roundPercent(9.0 / FRegsCount * 100.0));
        // Kept for later checks and for the firmware index of later writes.
        FFwVersionStr = FwVersionToStr(Online.FirmwareVersion);
        host->configToForm();
        finishSucceeded();
        break;
    case S::msReadOnline:
        StoreReply(Online, Blocks::Online1, data);
        setStatus(SeqText::ReadingOnlineN.arg(2));
        FState = S::msReadOnline2;
        readBlock(Blocks::Online2);
        break;
    case S::msReadOnline2:
        StoreReply(Online, Blocks::Online2, data);
        setStatus(SeqText::ReadingOnlineN.arg(3));
        FState = S::msReadOnline3;
        readBlock(Blocks::Online3);
        break;
    case S::msReadOnline3:
        StoreReply(Online, Blocks::Online3, data);
        setStatus(SeqText::ReadingOnlineN.arg(4));
        FState = S::msReadOnline4;
        readBlock(Blocks::Online4);
        break;
    case S::msReadOnline4:
        StoreReply(Online, Blocks::Online4, data);
        setStatus(SeqText::ReadingOnlineN.arg(5));
        FState = S::msReadOnline5;
        readBlock(Blocks::Online5);
        break;
    case S::msReadOnline5:
        StoreReply(Online, Blocks::Online5, data);
        setStatus(SeqText::ReadingOnlineN.arg(6));
        FState = S::msReadOnline6;
        readBlock(Blocks::Online6);
        break;
    case S::msReadOnline6:
        StoreReply(Online, Blocks::Online6, data);
        host->onlineCycleDone();
        // A listener may stop the cycle. The state check after the signal catches that before
        // another request goes out.
        emit operationSucceeded(FState);
        if (FState != S::msReadOnline6)
            break; // stopped from the refresh
        // Starts the next cycle at Online1 while the host still shows online reading running;
        // otherwise closes the link.
        if (host->onlineRunning()) {
            setStatus(SeqText::ReadingOnline);
            FState = S::msReadOnline;
            readBlock(Blocks::Online1);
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
        profilePointersReply(data);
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
    // The hysteresis is adjusted to the device's firmware on whichever configuration will be
    // compared or written.
    if (FState == S::msReadSNBeforeCompare)
        FCompareTarget.Control.Hysteresis = CorrectHysteresis(FCompareTarget.Control.Hysteresis, FFwVersionStr);
    else
        configToWrite().Control.Hysteresis = CorrectHysteresis(configToWrite().Control.Hysteresis, FFwVersionStr);
    host->selectFwVersion(FFwVersionStr);
    showIdentification();
    if (FState == S::msReadSNBeforeWrite || FState == S::msReadSNBeforeCompare) {
        // What the device holds now, before anything is written.
        setStatus(SeqText::Reading);
        // The snapshot of the device's configuration serves as the backup before a write, or as
        // the base of a comparison.
        FState = FState == S::msReadSNBeforeWrite ? S::msReadBackupConfig : S::msReadCompareConfig;
        readBlock(Blocks::Configuration);
    } else {
        // Only msReadSNBeforeProfile reaches here, and profileIdentified continues the profile
        // download.
        profileIdentified();
    }
}

void TSequencer::snapshotReply(const QByteArray &data)
{
    switch (FState) {
    case S::msReadBackupConfig:
    case S::msReadCompareConfig:
        StoreReply(DeviceSnapshot, Blocks::Configuration, data);
        FState = FState == S::msReadBackupConfig ? S::msReadBackupOutputs : S::msReadCompareOutputs;
        readBlock(Blocks::Outputs);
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
    // Lists the differences from the device's snapshot to `target`, taking the tg/cos choice and
    // firmware into account.
    return CompareConfigs(DeviceSnapshot, target, {FTgEntry, FwVersionIndex(FFwVersionStr)});
}

void TSequencer::backupAndConfirm()
{
    // The link may have failed meanwhile; its error has ended the operation.
    if (FState != S::msReadBackupOutputs || FAborted)
        return;
    const QString root = host->configBackupRoot();
    // With no backup root, nothing is saved, FBackupPath stays empty and the write goes on without
    // a backup.
    if (!root.isEmpty()) {
        QString error;
        const QString path = SaveConfigBackup(root, SerialNumberDigits(Online.SNPrefix, Online.SN),
                                              QDateTime::currentDateTime(), DeviceSnapshot, &error);
        // A failed save stops the operation before any block is written.
        if (path.isEmpty()) {
            host->showError(error);
            FinishOperation(S::msNone);
            return;
        }
        FBackupPath = path;
        host->trace(SeqText::BackupSaved.arg(path));
    }
    const bool confirmed = host->confirmConfigChanges(changesAgainst(configToWrite()));
    // Or while the question was open.
    if (FState != S::msReadBackupOutputs || FAborted)
        return;
    // A "no" ends the operation without writing anything.
    if (!confirmed) {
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
    if (FState != S::msReadCompareOutputs || FAborted)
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
    // The unlock value travels inside the first block, so this block also unlocks writing.
    configToWrite().UnlockWrite = TServiceConf::UnlockValue();
    // The device receives exactly one of tg and cos: the one chosen.
    writeConfig(FTgEntry ? Blocks::WriteUnlockTg : Blocks::WriteUnlockCos);
}

void TSequencer::writeConfig(const TRegisterBlock &block)
{
    FWriteInFlight = true;
    FWriteStart = block.start;
    // The words come from the configuration being written. They are kept for errorCause.
    FWriteValues = BlockWords(configToWrite(), block);
    mdbsdvcMain->WriteMultiRegs(block.start, FWriteValues);
}

void TSequencer::writeUnlock()
{
    writeSingle(Regs::UnlockWrite, TServiceConf::UnlockValue());
}

void TSequencer::mdbsdvcMainWriteMultiRegs()
{
    if (FAborted)
        return;
    // Counted before the state moves on, so every acknowledged configuration block counts,
    // including the last.
    if (isConfigWriteState(FState))
        ++FWriteConfirmed;
    // Write order: unlock with tg or cos, control, display, outputs 0 to 11, connection.
    switch (FState) {
    case S::msWriteConfig:
        FState = S::msWriteConfig2;
        if (FTgEntry)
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
        // The first reply here, after the display block, gives 0. At i == 11 the state changes, so
        // the reply to output 11's block lands in msWaitForWriteConfig.
        const int i = ++FWriteOutputIdx;
        if (i == 0) {
            host->incProgressPosition(3);
        } else {
            host->setProgressDescription(SeqText::ProgressWriteOutput.arg(i));
            host->incProgressPosition(7);
        }
        if (i == 11)
            FState = S::msWaitForWriteConfig;
        // The block written for each output depends on that output's mode.
        writeConfig(OutputWriteBlock(i, configToWrite().Outputs[i].Mode));
        break;
    }
    case S::msWaitForWriteConfig:
        host->setProgressDescription(SeqText::ProgressWriteOutput.arg(12));
        // FWriteOutputIdx is 11 here: 6 × 11 / 87 × 100 ≈ 75.9 gives 76.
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
    if (FAborted)
        return;
    switch (FState) {
    case S::msSetWorkMode:
        // Decides where the mode write's reply goes: msManualControl continues to a coil switch,
        // and msNone ends in the msNone case below.
        FState = FSetOutputState ? S::msManualControl : S::msNone;
        writeSingle(Regs::Mode, static_cast<quint16>(host->workModeIndex()));
        break;
    case S::msWaitForManualControl:
        writeCoil(Regs::OutputCoil(host->outputIndex()), host->stateChecked());
        break;
    case S::msManualControl:
        // The host says whether an output is to be switched. If not, the operation ends here.
        if (host->changeStateChecked()) {
            FState = S::msWaitForManualControl;
            writeCoil(Regs::OutputCoil(host->outputIndex()), host->stateChecked());
        } else {
            // Nothing to switch: end like any other operation.
            FSetOutputState = false;
            finishSucceeded();
        }
        break;
    case S::msWriteDateTime:
        // Takes the date and time from the form into DeviceCfg before the DateTime block is
        // written.
        host->dateTimeToConfig(DeviceCfg);
        writeConfig(Blocks::DateTime);
        break;
    case S::msAutoConfig:
        FState = S::msWaitForAutoConfig;
        writeSingle(Regs::AutoConfig, 1);
        break;
    case S::msWaitForAutoConfig:
        // The reply to writing 1 starts the progress polling handled in
        // mdbsdvcMainReadHoldingRegs.
        readBlock(Blocks::AutoConfigProgress);
        break;
    case S::msFactorySettings:
        FState = S::msWaitForFactorySettings;
        writeSingle(Regs::FactorySettings, TServiceConf::ConfirmValue());
        break;
    case S::msReset:
        FState = S::msWaitForReset;
        writeSingle(Regs::Reset, TServiceConf::ConfirmValue());
        break;
    case S::msWaitForBreakAutoConfig:
        finishSucceeded();
        break;
    case S::msWaitForFactorySettings:
    case S::msWaitForReset:
        finishSucceeded();
        break;
    case S::msDeleteCounters:
        writeConfig(Blocks::DeleteCounters);
        break;
    case S::msNone:
        // The work-mode write without an output switch is done.
        reportSucceeded(S::msSetWorkMode);
        emit operationSucceeded(S::msSetWorkMode);
        // FState is already msNone, so only the link is closed, and mdbsdvcMainDisconnect finishes
        // the cleanup.
        mdbsdvcMain->Disconnect();
        break;
    default:
        break;
    }
}

void TSequencer::mdbsdvcMainWriteSingleCoil()
{
    if (FAborted)
        return;
    if (FState == S::msWaitForManualControl) {
        // Cleared so that a later work-mode change does not also try to switch an output.
        FSetOutputState = false;
        finishSucceeded();
    }
}

// ---------------------------------------------------------------- link end

void TSequencer::mdbsdvcMainDisconnect()
{
    // FAborted is read and cleared and the state is kept before LinkClosed, because the report
    // below depends on both.
    const bool aborted = std::exchange(FAborted, false);
    const S was = FState;
    LinkClosed();
    // Profile states are handed to the profile code whether or not the operator aborted.
    if (isProfileState(FState)) {
        profileLinkClosed();
    } else if (aborted) {
        FState = S::msNone;
        reportAborted(was);
    }
}

void TSequencer::mdbsdvcMainError(int errorCode)
{
    host->restoreCursor();
    emit errorRaised(errorCode);
    if (FAborted) {
        // The operator has already ended it; the link's end reports it.
        if (!mdbsdvcMain->Connected() && mdbsdvcMain->GetState() != TMachineStates::msDisconnect)
            mdbsdvcMainDisconnect();
        return;
    }
    // A restarting device cannot confirm its command.
    const bool silent = FState == S::msWaitForFactorySettings || FState == S::msWaitForReset;
    if (!silent) {
        const QString message = SeqText::errorMessage(errorCode, errorCause(errorCode));
        // A failed configuration write is reported with how far it got and the way back.
        if (isConfigWriteState(FState))
            reportWriteStopped(message);
        else
            host->showError(message);
        if (isProfileState(FState))
            profileFailed();
    }
    FState = S::msNone;
    // A switch that failed half-way must not carry into a later work-mode change.
    FSetOutputState = false;
    // Open link: Disconnect, and OnDisconnect cleans up. Closed but not closing: clean up now.
    if (mdbsdvcMain->Connected())
        mdbsdvcMain->Disconnect();
    else if (mdbsdvcMain->GetState() != TMachineStates::msDisconnect)
        LinkClosed();
    // else: the component is closing the lost link; its OnDisconnect cleans up once.
}

// The line after the message: what the link said, which device did not
// answer, or which value the device refused.
QString TSequencer::errorCause(int errorCode)
{
    // The link's own explanation takes precedence over anything derived here.
    const QString cause = mdbsdvcMain->LastErrorCause();
    if (!cause.isEmpty())
        return cause;
    if (errorCode == ModbusError::NoReply)
        return noAnswerCause();
    // Explained only when the last request out was a write, using its first register and its
    // words.
    if (errorCode == ModbusError::Exception3 && FWriteInFlight)
        return RefusedWriteCause(FWriteStart, FWriteValues, configToWrite(), {FTgEntry, FwVersionIndex(FFwVersionStr)});
    return {};
}

// As the operator set the connection panel.
QString TSequencer::noAnswerCause() const
{
    const TConnectionSettings c = host->connectionSettings();
    TSilentDevice d;
    switch (c.interface) {
    case itUSB:
        d.line = TSilentDevice::slUsb;
        break;
    case itRS485:
        d.line = TSilentDevice::slRs485;
        break;
    case itEthernet:
        d.line = TSilentDevice::slTcp;
        break;
    }
    // Describes the target as set in the connection panel: the IP and port for TCP, the port
    // number and device name otherwise.
    d.target = c.interface == itEthernet ? TcpTarget(c.ethIP, quint16(c.ethPort))
                                         : SerialTarget(c.comNumber, SerialPortNames::deviceForNumber(c.comNumber));
    d.address = c.modbusAddress;
    d.speed = c.speed;
    d.frame = c.frame;
    return NoAnswerText(d);
}

void TSequencer::reportWriteStopped(const QString &reason)
{
    // Writing a backup back that stops too: the way back is still that
    // backup, not the half-written state saved before this write.
    const QString way = FWriteFromFile ? FFileName : FBackupPath;
    host->showWriteStopped({reason, ConfigWriteParts::Text(FWriteConfirmed, FTgEntry), way});
}

// ---------------------------------------------------------------- Przerwij

void TSequencer::breakReading()
{
    // Set first, so that chains which check BreakReading at their next reply see it.
    BreakReading = true;
    FStepper.cancel();
    if (isIdle() || FAborted)
        return;
    // Unless that reply is already long in coming (or, later, is: below).
    if (stopsAtNextReply(FState) && !FWaitNoticed)
        return;
    abortOperation();
}

void TSequencer::abortOperation()
{
    if (FAborted || isIdle())
        return;
    // Set before Disconnect, so every handler ignores what still arrives until OnDisconnect
    // reports the abort.
    FAborted = true;
    setStatus(SeqText::Disconnecting);
    // Ends the wait for a reply at once and closes the link; OnDisconnect follows.
    mdbsdvcMain->Disconnect();
}

void TSequencer::reportAborted(TMachineState state)
{
    if (isConfigWriteState(state)) {
        // Aborting during the block writes reports a partial write with its way back. Aborting
        // before any block was written reports a cancelled write.
        reportWriteStopped(SeqText::WriteCancelledPartway);
    } else if (state == S::msReadSNBeforeWrite || state == S::msReadBackupConfig ||
               state == S::msReadBackupOutputs) {
        host->reportDone(SeqText::WriteCancelled);
    } else if (isOnlineState(state)) {
        host->onlineStopped();
    } else {
        host->reportDone(SeqText::OperationCancelled);
    }
}

// ---------------------------------------------------------------- waiting

void TSequencer::engineStateChanged(TMachineStates state)
{
    if (engineBusy(state)) {
        // Started once per busy period; it is not restarted while it is running or while the
        // notice is shown.
        if (!FWaitTimer->isActive() && !FWaitNoticed)
            FWaitTimer->start();
        return;
    }
    // The engine is idle again: the timer stops and any notice is withdrawn.
    FWaitTimer->stop();
    if (std::exchange(FWaitNoticed, false))
        host->requestWaiting(false);
}

void TSequencer::waitTimeout()
{
    if (isIdle() || FAborted)
        return;
    // Asked to stop at the next reply, which does not come.
    if (BreakReading && stopsAtNextReply(FState)) {
        abortOperation();
        return;
    }
    // The online button stops the cycle at any time; a dialog coming and
    // going with every slow cycle would only be in the way.
    if (isOnlineState(FState))
        return;
    // Remembered so that breakReading aborts at once and engineStateChanged withdraws the notice.
    FWaitNoticed = true;
    host->requestWaiting(true);
}
