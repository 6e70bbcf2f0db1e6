#include "modbus/modbusdevice.h"

#include "modbus/channel.h"
#include "modbus/channelserial.h"
#include "modbus/channeltcp.h"
#include "modbus/errorcodes.h"
#include "modbus/linkfailure.h"
#include "modbus/serialportnames.h"
#include "modbus/serviceoptions.h"

#include <QEventLoop>
#include <QScopeGuard>
#include <QStringList>

using namespace qzm::modbus;
using S = TMachineStates;

namespace
{

// Written to the communication log when a link is opened.
const QString kEngineVersion = QStringLiteral("1.26");

// Below this the silence before a request is waited out rather than timed.
constexpr qint64 kSpinLimitNs = 1000000;

// Port-log notes of frames and bytes that were not the answer.
const QString kNoteNotTheAnswer = QStringLiteral("NotTheAnswer");
const QString kNoteSkipped = QStringLiteral("Skipped");
const QString kNoteDiscarded = QStringLiteral("Discarded");
const QString kNoteCopy = QStringLiteral("CopyOfEarlierReply");

QString Hex(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex(' '));
}

QSerialPort::Parity toSerialParity(TParity parity)
{
    switch (parity) {
    case TParity::pOdd:
        return QSerialPort::OddParity;
    case TParity::pEven:
        return QSerialPort::EvenParity;
    case TParity::pMark:
        return QSerialPort::MarkParity;
    case TParity::pSpace:
        return QSerialPort::SpaceParity;
    case TParity::pNone:
        break;
    }
    return QSerialPort::NoParity;
}

// Each request state is followed by its wait state.
TMachineStates RequestStateOf(TMachineStates waitState)
{
    return TMachineStates(quint8(waitState) - 1);
}

} // namespace

TModbusDevice::TModbusDevice(QObject *parent) : QObject(parent)
{
    FClock.start();
    FDebug = TServiceConf::ServiceDebug();
    FDebugPort = TServiceConf::PortServiceDebug();
    FLog.setCommEnabled(FDebug);
    FLog.setPortEnabled(FDebugPort);
    FFixedTimeout = quint32(TServiceConf::ModbusTimeout());

    FMainTimer.setInterval(5);
    connect(&FMainTimer, &QTimer::timeout, this, &TModbusDevice::MainLoop);
    FGapTimer.setSingleShot(true);
    FGapTimer.setTimerType(Qt::PreciseTimer);
    connect(&FGapTimer, &QTimer::timeout, this, &TModbusDevice::MainLoop);
    FReplyStartTimer.setSingleShot(true);
    FReplyStartTimer.setTimerType(Qt::PreciseTimer);
    connect(&FReplyStartTimer, &QTimer::timeout, this, &TModbusDevice::MainLoop);

    FComPort = new SerialChannel(this);
    FComPort->setDevice(SerialPortNames::deviceForNumber(FComNumber));
    FSocketPort = new TcpChannel(this);
    AttachChannel(FComPort);
    AttachChannel(FSocketPort);
}

TModbusDevice::~TModbusDevice()
{
    FMainTimer.stop();
    FGapTimer.stop();
    // Closing must not call back into a half-destroyed engine.
    for (ModbusChannel *channel :
         {static_cast<ModbusChannel *>(FComPort), static_cast<ModbusChannel *>(FSocketPort), FCustomChannel.data()}) {
        if (channel)
            channel->disconnect(this);
    }
    if (FChannel)
        FChannel->close();
}

void TModbusDevice::AttachChannel(ModbusChannel *channel)
{
    connect(channel, &ModbusChannel::opened, this, [this, channel] { ChannelOpened(channel); });
    connect(channel, &ModbusChannel::bytesArrived, this,
            [this, channel](const QByteArray &bytes) { ChannelBytes(channel, bytes); });
    connect(channel, &ModbusChannel::closed, this, [this, channel] { ChannelClosed(channel); });
    connect(channel, &ModbusChannel::errorOccurred, this,
            [this, channel](int code, const QString &text) { ChannelError(channel, code, text); });
}

void TModbusDevice::setCustomChannel(ModbusChannel *channel)
{
    if (FCustomChannel == channel)
        return;
    if (FCustomChannel)
        FCustomChannel->disconnect(this);
    FCustomChannel = channel;
    if (channel)
        AttachChannel(channel);
}

// --- properties ---

void TModbusDevice::setComNumber(int value)
{
    if (value == FComNumber)
        return;
    FComNumber = value;
    FComPort->setDevice(SerialPortNames::deviceForNumber(value));
}

void TModbusDevice::setEthIP(const QString &value)
{
    // Four parts: the first three up to a dot each, the fourth everything
    // after the third dot.
    QStringList parts = value.split(QLatin1Char('.'));
    if (parts.size() >= 4) {
        const QString rest = parts.mid(3).join(QLatin1Char('.'));
        parts = parts.mid(0, 3);
        parts << rest;
        QStringList normalised;
        bool allNumbers = true;
        for (const QString &part : parts) {
            bool ok = false;
            const int number = part.toInt(&ok);
            if (!ok) {
                allNumbers = false;
                break;
            }
            normalised << QString::number(number);
        }
        if (allNumbers) {
            FEthIP = normalised.join(QLatin1Char('.'));
            return;
        }
    }
    FEthIP = value;
}

quint32 TModbusDevice::GetTickCount() const
{
    return quint32(FClock.elapsed());
}

// --- internal helpers ---

void TModbusDevice::UpdateLogChannel()
{
    TLogChannel channel;
    channel.ethernet = UsesClientSocket;
    channel.comNumber = FComNumber;
    channel.ethIP = FEthIP;
    channel.ethPort = FEthPort;
    channel.deviceId = FDeviceID;
    FLog.setChannel(channel);
}

void TModbusDevice::AddLog(const QString &text)
{
    if (!FDebug)
        return;
    UpdateLogChannel();
    FLog.AddLog(text);
}

void TModbusDevice::SetState(TMachineStates state)
{
    State = state;
    emit OnChangeState(state);
    if (FDebug)
        AddLog(QStringLiteral("Status: ") + GetStateStr(state));
    // States with work to do run as soon as the event loop is back, not on
    // the next timer tick.
    if (IsRequestState(state) || state == S::msInit || state == S::msDisconnect || state == S::msSystemError)
        ScheduleTick();
}

void TModbusDevice::ScheduleTick()
{
    if (FTickQueued || !FMainTimer.isActive())
        return;
    FTickQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            FTickQueued = false;
            MainLoop();
        },
        Qt::QueuedConnection);
}

void TModbusDevice::DoError(int code, const QString &cause)
{
    FLastErrorCause = cause;
    emit OnError(code);
}

void TModbusDevice::ResetReceive()
{
    FBuffer.clear();
}

void TModbusDevice::WritePortNote(const QString &note)
{
    if (!FDebugPort || note.isEmpty())
        return;
    UpdateLogChannel();
    FLog.WritePortNote(note);
}

QString TModbusDevice::LinkTarget() const
{
    if (UsesClientSocket)
        return TcpTarget(FEthIP, FEthPort);
    return SerialTarget(FComNumber, FComPort->device());
}

QString TModbusDevice::ChannelFailureText() const
{
    if (!FChannel)
        return {};
    const ModbusChannel::Failure failure = FChannel->lastFailure();
    return LinkFailureText(failure.kind, LinkTarget(), failure.detail);
}

// Whatever arrived outside a reply's wait (a late answer, line noise) goes
// before a request is sent, so it can never be read as the new answer.
void TModbusDevice::DiscardStaleBytes()
{
    if (FBuffer.isEmpty())
        return;
    AddLog(QStringLiteral("Odrzucono %1 B spoza odpowiedzi: %2").arg(FBuffer.size()).arg(Hex(FBuffer)));
    WritePortNote(kNoteDiscarded);
    FBuffer.clear();
}

// Bytes the system holds that the event loop has not delivered yet are read
// now, so that no decision by time overlooks them. True when any came.
bool TModbusDevice::TakePending()
{
    if (!FChannel)
        return false;
    const quint64 before = FRxCounter;
    FChannel->takePending();
    return FRxCounter != before;
}

bool TModbusDevice::IsPortOpen() const
{
    return FChannel && FChannel->isOpen();
}

void TModbusDevice::SendFrame(const QByteArray &frame)
{
    FTxCounter += quint64(frame.size());
    if (FChannel)
        FChannel->write(frame);
    if (FDebugPort) {
        UpdateLogChannel();
        FLog.WritePortLog(frame, TPortDirection::pdSent);
    }
    emit traffic(frame, true);
}

void TModbusDevice::ReceiveBytes(const QByteArray &bytes)
{
    FRxCounter += quint64(bytes.size());
    if (FDebugPort) {
        UpdateLogChannel();
        FLog.WritePortLog(bytes, TPortDirection::pdReceived);
    }
    emit traffic(bytes, false);
    FBuffer.append(bytes);
}

// --- operations ---

void TModbusDevice::Connect()
{
    FFixedTimeout = quint32(TServiceConf::ModbusTimeout());
    FGuardTime = TServiceConf::ModbusGuardTime();
    FReplyStartTimeout = std::chrono::microseconds(0);
    FLinkLost = false;
    FAwaitingSilence = false;
    FSuperseded = false;
    FRecent.clear();
    FHeld.reset();
    FHeldBefore.clear();
    FCounterTry = 0;
    FFileNumber = 1;
    FMemAddress = 0;
    FDataCount = 0;
    FCoilsCount = 0;
    IsManualDisconnect = false;
    UsesClientSocket = false;
    FMode = TModbusMode::mbmMaster;
    FMainTimer.start();
    SetState(S::msInit);
    InMainLoop = false;
    FTryDisconnect = false;
    AddLog(QStringLiteral("Łączenie..."));
}

void TModbusDevice::Disconnect()
{
    FTryDisconnect = true;
    IsManualDisconnect = true;
    ScheduleTick();
}

void TModbusDevice::ForceDisconnect()
{
    AddLog(QStringLiteral("Wymuszone Rozłączenie - BEGIN"));
    IsManualDisconnect = true;
    FMainTimer.stop();
    FGapTimer.stop();
    FTryDisconnect = true;
    CloseChannel();
    FTryDisconnect = false;
    SetState(S::msNone);
    FConnected = false;
    FLinkLost = false;
    AddLog(QStringLiteral("Wymuszone Rozłączenie  - END"));
}

QString TModbusDevice::GetStateStr(TMachineStates VState)
{
    return ::GetStateStr(VState);
}

bool TModbusDevice::CanRequest() const
{
    // A link the far end closed still takes the request: sending it reports
    // the loss (error 16) instead of leaving the caller waiting for nothing.
    return FConnected || FLinkLost;
}

bool TModbusDevice::StartRequest(TMachineStates requestState, quint16 address, quint16 dataCount)
{
    if (!CanRequest())
        return false;
    // The attempt in flight may still be answered: the new request waits
    // until it is over, so that answer is not taken for its own.
    if (IsWaitState(State))
        FSuperseded = true;
    FMemAddress = address;
    FDataCount = dataCount;
    FCounterTry = 0;
    FAwaitingSilence = false;
    FHeld.reset();
    FHeldBefore.clear();
    SetState(requestState);
    return true;
}

void TModbusDevice::ReadCoils(quint16 Address, quint8 Count)
{
    if (CanRequest())
        FCoilsCount = Count;
    StartRequest(S::msReadCoils, Address, Count);
}

void TModbusDevice::ReadDiscreteInputs(quint16 Address, quint8 Count)
{
    StartRequest(S::msReadDiscreteInputs, Address, Count);
}

void TModbusDevice::ReadHoldingRegs(quint16 Address, quint8 Count)
{
    StartRequest(S::msReadHoldingRegs, Address, Count);
}

void TModbusDevice::ReadInputRegs(quint16 Address, quint8 Count)
{
    StartRequest(S::msReadInputRegs, Address, Count);
}

void TModbusDevice::ReadFileRecord(quint16 FileNumber, quint16 Address, quint8 Count)
{
    if (CanRequest())
        FFileNumber = FileNumber;
    StartRequest(S::msReadFileRecord, Address, Count);
}

void TModbusDevice::WriteSingleReg(quint16 Address, quint16 Value)
{
    StartRequest(S::msWriteSingleReg, Address, Value);
}

void TModbusDevice::WriteSingleSpecialReg(quint16 Address, quint16 Value)
{
    StartRequest(S::msWriteSingleSpecialReg, Address, Value);
}

void TModbusDevice::WriteSingleCoil(quint16 Address, bool Value, bool Wait)
{
    if (!CanRequest())
        return;
    FSendConfirm = false;
    StartRequest(S::msWriteSingleCoil, Address, Value ? 0xFF00 : 0x0000);
    if (Wait)
        WaitForConfirmation();
}

void TModbusDevice::WriteMultiRegs(quint16 Address, quint16 Count, const quint16 *Values)
{
    if (!CanRequest())
        return;
    FDataValues = QList<quint16>(Values, Values + Count);
    StartRequest(S::msWriteMultiRegs, Address, Count);
}

void TModbusDevice::WriteMultiRegs(quint16 Address, const QList<quint16> &Values)
{
    WriteMultiRegs(Address, quint16(Values.size()), Values.constData());
}

void TModbusDevice::WriteMultiCoils(quint16 Address, quint16 Count, bool Wait, const QList<bool> &Values)
{
    if (!CanRequest())
        return;
    FSendConfirm = false;
    FCoilsCount = Count;
    FByteValues = PackCoils(Values.mid(0, Count));
    StartRequest(S::msWriteMultiCoils, Address, quint16(FByteValues.size()));
    if (Wait)
        WaitForConfirmation();
}

void TModbusDevice::WaitForConfirmation()
{
    for (int round = 0; round < 200 && !FSendConfirm; ++round) {
        if (!WaitWithMessages(10) || !(IsRequestState(State) || IsWaitState(State)))
            break;
    }
}

bool TModbusDevice::WaitWithMessages(int ms)
{
    QEventLoop loop;
    bool linkClosed = false;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    QList<QMetaObject::Connection> watches;
    if (FChannel) {
        const auto stop = [&loop, &linkClosed] {
            linkClosed = true;
            loop.quit();
        };
        watches << connect(FChannel, &ModbusChannel::closed, &loop, stop);
        watches << connect(FChannel, &ModbusChannel::errorOccurred, &loop, stop);
    }
    loop.exec();
    for (const auto &watch : watches)
        disconnect(watch);
    return !linkClosed;
}

// --- the request machine ---

void TModbusDevice::MainLoop()
{
    if (InMainLoop)
        return;
    InMainLoop = true;
    // Cleared however the tick ends, so a throwing handler cannot stall the machine.
    const auto guard = qScopeGuard([this] { InMainLoop = false; });

    const S state = State;
    if (state == S::msInit) {
        OpeningSequence();
        if (FTryDisconnect && State != S::msNone && State != S::msDone) {
            // A disconnect asked for while opening: close what was opened and
            // tell the caller, rather than leave the channel open.
            SetState(S::msDisconnect);
        }
        return;
    }
    if (IsRequestState(state)) {
        RequestStep();
    } else if (IsWaitState(state)) {
        WaitStep();
    } else if (state == S::msIdle) {
        // The relay action queue would run here; this program has none.
    } else if (state == S::msDisconnect) {
        ClosingSequence();
        return;
    } else if (state == S::msSystemError) {
        // Flags first: a handler that reads Connected sees the link down, and
        // a Disconnect it calls still ends in OnDisconnect.
        FTryDisconnect = false;
        FConnected = false;
        DoError(ModbusError::SystemError, FSystemErrorCause);
        if (State == S::msSystemError)
            SetState(FTryDisconnect ? S::msDisconnect : S::msNone);
        return;
    } else {
        // msNone, msDone and the slave states: nothing.
        return;
    }
    if (FTryDisconnect && (IsRequestState(State) || IsWaitState(State) || State == S::msIdle))
        SetState(S::msDisconnect);
}

void TModbusDevice::OpeningSequence()
{
    AddLog(QStringLiteral("Version: ") + kEngineVersion);
    // The number's device is looked up now, so a port pinned since is found.
    FComPort->setDevice(SerialPortNames::deviceForNumber(FComNumber));
    const bool serial = !FCustomChannel && FInterfaceType != TModbusInterface::mbiEthernet;
    if (serial && FComPort->device().isEmpty()) {
        AddLog(ModbusErrorText(ModbusError::PortUnavailable));
        DoError(ModbusError::PortUnavailable, LinkFailureText(TLinkFailure::SerialMissing, LinkTarget()));
        // Unless the handler has started something else meanwhile.
        if (State == S::msInit)
            SetState(S::msDone);
        return;
    }
    FConnected = false;
    QSerialPort::DataBits dataBits = QSerialPort::DataBits(FDataBits);
    FComPort->setLineSettings(FComSpeed, dataBits, toSerialParity(FParity));

    ModbusChannel *channel = FComPort;
    if (FCustomChannel) {
        channel = FCustomChannel;
        UsesClientSocket = FInterfaceType == TModbusInterface::mbiEthernet;
    } else if (FInterfaceType == TModbusInterface::mbiEthernet) {
        channel = FSocketPort;
        UsesClientSocket = true;
        FSocketPort->setAddress(FEthIP, FEthPort);
    }
    // Switching between serial and TCP leaves nothing open behind.
    if (FChannel && FChannel != channel)
        FChannel->close();
    FChannel = channel;
    FLastRxNs = -1;

    ResetReceive();
    SetState(S::msIdle);
    AddLog(QStringLiteral("Otwieranie portu..."));
    if (!channel->open()) {
        AddLog(ModbusErrorText(ModbusError::PortOpenFailed));
        DoError(ModbusError::PortOpenFailed, ChannelFailureText());
        if (State == S::msIdle)
            SetState(S::msNone);
    }
}

void TModbusDevice::CloseChannel()
{
    FGapTimer.stop();
    if (FChannel)
        FChannel->close();
}

void TModbusDevice::ClosingSequence()
{
    CloseChannel();
    FTryDisconnect = false;
    FLinkLost = false;
    FSuperseded = false;
    SetState(S::msNone);
    AddLog(QStringLiteral("Rozłączenie"));
    FConnected = false;
    emit OnDisconnect();
}

QByteArray TModbusDevice::BuildFrame(TMachineStates requestState) const
{
    // Only RTU framing is built; other framings send nothing and time out.
    if (FProtocol != TModbusProtocol::mbpRTU)
        return {};
    const quint8 function = FunctionOfState(requestState);
    switch (requestState) {
    case S::msReadFileRecord:
        return BuildReadFileRecord(FDeviceID, function, FFileNumber, FDataCount, FMemAddress);
    case S::msWriteMultiRegs:
        return BuildWriteMultiRegs(FDeviceID, function, FMemAddress, FDataValues);
    case S::msWriteMultiCoils:
        // The coil count travels in one byte.
        if (FCoilsCount > kMaxWriteCoils)
            return {};
        return BuildWriteMultiCoils(FDeviceID, function, FMemAddress, FByteValues, quint8(FCoilsCount));
    default:
        return BuildRequest(FDeviceID, function, FMemAddress, FDataCount);
    }
}

bool TModbusDevice::EarlierAttemptOver()
{
    if (!FSuperseded)
        return true;
    // FExpected and FTry still describe the attempt in flight.
    const TDecodeResult r = DecodeReply(FBuffer, FExpected);
    if (r.outcome == TReplyOutcome::roCorrupt)
        FTry.damaged(r.errorCode);
    const bool answered = r.outcome == TReplyOutcome::roDeliver || r.outcome == TReplyOutcome::roError ||
                          r.outcome == TReplyOutcome::roIgnored;
    if (!answered && FTry.phase(GetTickCount()) != TReplyWindow::TPhase::Over)
        return false;
    FSuperseded = false;
    return true;
}

bool TModbusDevice::LineReadyForRequest()
{
    // A closed link is reported by the send itself.
    if (!IsPortOpen())
        return true;
    // Looked at again on the next tick.
    if (!EarlierAttemptOver())
        return false;
    const quint32 now = GetTickCount();
    // RTU: the line must stay silent for 3.5 characters after the last byte
    // before the next frame starts.
    qint64 waitNs = 0;
    if (FLastRxNs >= 0) {
        const qint64 gapNs = qint64(FChannel->silentInterval().count()) * 1000;
        waitNs = FLastRxNs + gapNs - FClock.nsecsElapsed();
    }
    // Timers count whole milliseconds: the last part of the 3.5-character
    // silence is waited out here, so that a fast line does not lose a
    // rounded-up millisecond on every request.
    if (waitNs > 0 && waitNs < kSpinLimitNs) {
        const qint64 until = FClock.nsecsElapsed() + waitNs;
        while (FClock.nsecsElapsed() < until) {
        }
        waitNs = 0;
    }
    if (waitNs <= 0) {
        FAwaitingSilence = false;
        return true;
    }
    if (!FAwaitingSilence) {
        FAwaitingSilence = true;
        FSilenceWaitFrom = now;
    }
    // A line that never falls silent (another master, a wrong speed on a
    // busy bus, a chattering adapter) must not hold the request for ever.
    const quint32 limit = FFixedTimeout;
    if (quint32(now - FSilenceWaitFrom) > limit) {
        FAwaitingSilence = false;
        DiscardStaleBytes();
        AddLog(QStringLiteral("Linia zajęta: brak przerwy w transmisji, zapytanie nie zostało wysłane."));
        AddLog(ModbusErrorText(ModbusError::NoReply));
        SetState(S::msIdle);
        DoError(ModbusError::NoReply, LinkFailureText(TLinkFailure::LineBusy, LinkTarget()));
        return false;
    }
    // Woken just before the silence ends; the rest is waited out above.
    FGapTimer.start(int(std::min<qint64>(std::max<qint64>(1, waitNs / 1000000), limit)));
    return false;
}

void TModbusDevice::RequestStep()
{
    if (!LineReadyForRequest())
        return;
    // Whatever already waits on the link (a late answer, a copy, noise)
    // goes before the request, so it can never be read as its answer.
    const S requestState = State;
    TakePending();
    // A link that failed as it was read reports that instead.
    if (State != requestState)
        return;
    DiscardStaleBytes();
    ResetReceive();
    if (FConnected && IsPortOpen()) {
        const QByteArray frame = BuildFrame(requestState);
        if (frame.isEmpty()) {
            // Too many registers or coils for one frame: nothing may be sent.
            AddLog(QStringLiteral("Zapytanie nie mieści się w ramce, nie zostało wysłane."));
            AddLog(ModbusErrorText(ModbusError::NoReply));
            SetState(S::msIdle);
            DoError(ModbusError::NoReply);
            return;
        }
        FExpected = ExpectedReplyOf(requestState);
        FRequestKey = TRecentReplies::keyOf(frame);
        FHeld.reset();
        FTimeoutLogged = false;
        FRecent.setHorizon(FFixedTimeout + GuardTime());
        FSentNs = FClock.nsecsElapsed();
        FRxAtSend = FRxCounter;
        SendFrame(frame);
        FTry.open(GetTickCount(), FFixedTimeout, GuardTime());
        SetState(WaitStateOf(requestState));
        if (FReplyStartTimeout.count() > 0)
            FReplyStartTimer.start(int((FReplyStartTimeout.count() + 999) / 1000));
    } else {
        const QString cause = FLinkLost ? ChannelFailureText() : QString();
        FLinkLost = false;
        AddLog(ModbusErrorText(ModbusError::ConnectionLost));
        SetState(S::msDisconnect);
        DoError(ModbusError::ConnectionLost, cause);
    }
}

TExpectedReply TModbusDevice::ExpectedReplyOf(TMachineStates requestState) const
{
    const quint8 function = FunctionOfState(requestState);
    if (requestState == S::msReadFileRecord)
        return ExpectedFileRecordReply(FDeviceID, FDataCount);
    const S waitState = WaitStateOf(requestState);
    if (IsWriteWaitState(waitState))
        return ExpectedWriteEcho(FDeviceID, function, FMemAddress, EchoValue(waitState));
    return ExpectedReadReply(FDeviceID, function, FDataCount);
}

quint16 TModbusDevice::EchoValue(TMachineStates waitState) const
{
    switch (waitState) {
    case S::msWaitForWriteMultiRegs:
        return quint16(FDataValues.size());
    case S::msWaitForWriteMultiCoils:
        return FCoilsCount;
    default:
        return FDataCount;
    }
}

void TModbusDevice::LogDropped(const TDecodeResult &reply)
{
    for (const QByteArray &frame : reply.droppedFrames) {
        AddLog(QStringLiteral("Pominięto ramkę niebędącą odpowiedzią na zapytanie: %1").arg(Hex(frame)));
        WritePortNote(kNoteNotTheAnswer);
    }
    if (reply.skipped > 0) {
        AddLog(QStringLiteral("Pominięto %1 B przed odpowiedzią").arg(reply.skipped));
        WritePortNote(kNoteSkipped);
    }
}

void TModbusDevice::RaiseReplyError(const TDecodeResult &reply)
{
    WritePortNote(reply.portNote);
    AddLog(ModbusErrorText(reply.errorCode));
    SetState(S::msIdle);
    DoError(reply.errorCode);
}

void TModbusDevice::NoteDamage(const TDecodeResult &reply)
{
    // The damaged frame stays in the buffer and is seen on every tick.
    if (FTry.damage() == reply.errorCode)
        return;
    FTry.damaged(reply.errorCode);
    WritePortNote(reply.portNote);
    AddLog(QStringLiteral("Uszkodzona odpowiedź (%1) - próba nieudana").arg(ModbusErrorText(reply.errorCode)));
}

// Decides on what the buffer holds; true when the request has ended.
bool TModbusDevice::ExamineReply(TMachineStates waitState)
{
    for (;;) {
        const TDecodeResult reply = DecodeReply(FBuffer, FExpected);
        LogDropped(reply);
        switch (reply.outcome) {
        case TReplyOutcome::roDeliver:
            if (TakeOrHold(waitState, reply))
                return true;
            continue;
        case TReplyOutcome::roError:
            FBuffer.remove(0, reply.end);
            RaiseReplyError(reply);
            return true;
        case TReplyOutcome::roIgnored:
            // The wait goes on under the same time-out: a device repeating
            // such an exception cannot hold the request for ever.
            AddLog(QStringLiteral("Pominięto wyjątek o nieobsługiwanym kodzie: %1")
                       .arg(Hex(FBuffer.mid(reply.dropped + reply.skipped, reply.end - reply.dropped - reply.skipped))));
            FBuffer.remove(0, reply.end);
            continue;
        case TReplyOutcome::roCorrupt:
            NoteDamage(reply);
            FBuffer.remove(0, reply.dropped);
            return false;
        case TReplyOutcome::roIncomplete:
            FBuffer.remove(0, reply.dropped);
            return false;
        }
    }
}

bool TModbusDevice::TakeOrHold(TMachineStates waitState, const TDecodeResult &reply)
{
    const int start = reply.dropped + reply.skipped;
    const QByteArray frame = FBuffer.mid(start, reply.end - start);
    // What follows the answer stays, to be thrown away (and logged) before
    // the next request.
    FBuffer.remove(0, reply.end);
    const size_t key = TRecentReplies::keyOf(frame);
    if (FRecent.isCopy(key, FRequestKey, GetTickCount()) && !FHeldBefore.contains(key)) {
        AddLog(QStringLiteral("Pominięto kopię odpowiedzi na inne zapytanie: %1").arg(Hex(frame)));
        WritePortNote(kNoteCopy);
        if (!FHeld)
            FHeld = THeldReply{reply, frame, key};
        return false;
    }
    TakeReply(waitState, reply, key);
    return true;
}

void TModbusDevice::TakeReply(TMachineStates waitState, const TDecodeResult &reply, size_t frameKey)
{
    FRecent.taken(frameKey, FRequestKey, GetTickCount());
    FHeld.reset();
    FHeldBefore.clear();
    SetState(S::msIdle);
    Deliver(waitState, reply);
}

void TModbusDevice::TryFailed(TMachineStates waitState, int code)
{
    // A copy that comes again in the next try is the answer after all.
    if (FHeld) {
        FHeldBefore << FHeld->key;
        FHeld.reset();
    }
    if (FCounterTry < FMaxRepeat) {
        AddLog(QStringLiteral("Ponowienie"));
        ++FCounterTry;
        SetState(RequestStateOf(waitState));
        return;
    }
    AddLog(ModbusErrorText(code));
    SetState(S::msIdle);
    DoError(code);
}

void TModbusDevice::WaitStep()
{
    const S waitState = State;
    if (ExamineReply(waitState))
        return;
    // A decision by time first takes what has arrived.
    if ((FTry.phase(GetTickCount()) != TReplyWindow::TPhase::Waiting || ReplyStartMissed()) && TakePending()) {
        if (State != waitState || ExamineReply(waitState))
            return;
    }

    if (!FConnected) {
        // The far end closed the link under the request: no reply can come.
        FLinkLost = false;
        AddLog(ModbusErrorText(ModbusError::ConnectionLost));
        SetState(S::msDisconnect);
        DoError(ModbusError::ConnectionLost, ChannelFailureText());
        return;
    }

    const quint32 now = GetTickCount();
    const bool startMissed = ReplyStartMissed();
    if (!FTimeoutLogged && (FTry.timedOut(now) || startMissed)) {
        FTimeoutLogged = true;
        if (!IsWriteWaitState(waitState))
            AddLog(QStringLiteral("not FrameCompleted..."));
    }
    if (!startMissed && FTry.phase(now) != TReplyWindow::TPhase::Over)
        return;
    // The last try brought nothing but a copy: it was the answer.
    if (FHeld && FCounterTry >= FMaxRepeat) {
        const THeldReply held = *FHeld;
        AddLog(QStringLiteral("Przyjęto powtórzoną odpowiedź: %1").arg(Hex(held.frame)));
        TakeReply(waitState, held.reply, held.key);
        return;
    }
    TryFailed(waitState, FTry.damage() != 0 ? FTry.damage() : int(ModbusError::NoReply));
}

bool TModbusDevice::ReplyStartMissed() const
{
    return FReplyStartTimeout.count() > 0 && FRxCounter == FRxAtSend &&
           FClock.nsecsElapsed() - FSentNs >= qint64(FReplyStartTimeout.count()) * 1000;
}

void TModbusDevice::Deliver(TMachineStates waitState, const TDecodeResult &reply)
{
    switch (waitState) {
    case S::msWaitForReadHoldingRegs:
        emit OnReadHoldingRegs(FDeviceID, FMemAddress, FDataCount, reply.data);
        break;
    case S::msWaitForReadInputRegs:
        emit OnReadInputRegs(FDeviceID, FMemAddress, FDataCount, reply.data);
        break;
    case S::msWaitForReadFileRecord:
        emit OnReadFileRecord(FDeviceID, FFileNumber, FMemAddress, FDataCount, reply.data);
        break;
    case S::msWaitForReadDiscreteInputs:
        emit OnReadDiscreteInputs(FDeviceID, FMemAddress, FDataCount, reply.data);
        break;
    case S::msWaitForReadCoils:
        // Cleared before the event, so a coil read issued from the handler keeps its count.
        FCoilsCount = 0;
        emit OnReadCoils(FDeviceID, FMemAddress, quint16(reply.coils.size()), reply.coils);
        break;
    case S::msWaitForWriteSingleReg:
        emit OnWriteSingleReg();
        break;
    case S::msWaitForWriteMultiRegs:
        emit OnWriteMultiRegs();
        break;
    case S::msWaitForWriteSingleSpecialReg:
        emit OnWriteSingleSpecialReg();
        break;
    case S::msWaitForWriteSingleCoil:
        FSendConfirm = true;
        emit OnWriteSingleCoil();
        break;
    case S::msWaitForWriteMultiCoils:
        FSendConfirm = true;
        emit OnWriteMultiCoils();
        break;
    default:
        break;
    }
}

// --- channel notifications ---

TModbusDevice::ChannelRole TModbusDevice::RoleOf(const ModbusChannel *channel) const
{
    if (channel == FSocketPort)
        return ChannelRole::Socket;
    if (channel == FComPort)
        return ChannelRole::Serial;
    return FInterfaceType == TModbusInterface::mbiEthernet ? ChannelRole::Socket : ChannelRole::Serial;
}

void TModbusDevice::ChannelOpened(ModbusChannel *channel)
{
    if (channel != FChannel || FMode != TModbusMode::mbmMaster)
        return;
    if (RoleOf(channel) == ChannelRole::Socket) {
        AddLog(QStringLiteral("CSConnect"));
        FConnected = true;
        AddLog(QStringLiteral("Zestawiono połączenie TCP/IP"));
    } else {
        // The serial port also opens for mbiNone, but that is no connection.
        if (FInterfaceType != TModbusInterface::mbiRS485)
            return;
        FConnected = true;
        AddLog(QStringLiteral("Zestawiono połączenie RS485"));
    }
    SetState(S::msIdle);
    emit OnConnect();
}

void TModbusDevice::ChannelBytes(ModbusChannel *channel, const QByteArray &bytes)
{
    if (channel != FChannel)
        return;
    FLastRxNs = FClock.nsecsElapsed();
    FLastRxTick = GetTickCount();
    const int before = int(FBuffer.size());
    ReceiveBytes(bytes);
    // Stamped as they arrive: only bytes that are, or may start, the answer
    // keep an attempt's guard from ending.
    if (IsWaitState(State) || FSuperseded) {
        const TDecodeResult r = DecodeReply(FBuffer, FExpected);
        if (r.end > before || r.awaitingFrom >= 0)
            FTry.answerBytes(FLastRxTick);
    }
    if (IsWaitState(State))
        ScheduleTick();
}

void TModbusDevice::ChannelClosed(ModbusChannel *channel)
{
    if (channel != FChannel)
        return;
    AddLog(QStringLiteral("CSDisconnect"));
    AddLog(QStringLiteral("Rozłączono"));
    if (FConnected)
        FLinkLost = true;
    FConnected = false;
    // A request waiting for its reply learns at once that none will come.
    if (IsWaitState(State))
        ScheduleTick();
}

void TModbusDevice::ChannelError(ModbusChannel *channel, int code, const QString &text)
{
    if (channel != FChannel)
        return;
    // The channel has closed itself already.
    FGapTimer.stop();
    FSystemErrorCause = ChannelFailureText();
    if (RoleOf(channel) == ChannelRole::Socket) {
        AddLog(QStringLiteral("CSError"));
        AddLog(SocketErrorText(code));
    } else {
        AddLog(QStringLiteral("Port error: %1 %2").arg(code).arg(text));
    }
    SetState(S::msSystemError);
}
