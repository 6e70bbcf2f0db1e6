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

// A frame in the answer's place that fails its check is reported once the
// line has been quiet this long: a valid answer may still follow it (USB
// serial adapters deliver in bursts up to 16 ms apart).
constexpr quint32 kCorruptSettleMs = 20;

// Below this the silence before a request is waited out rather than timed.
constexpr qint64 kSpinLimitNs = 1000000;

// Port-log notes of frames and bytes that were not the answer.
const QString kNoteNotTheAnswer = QStringLiteral("NotTheAnswer");
const QString kNoteSkipped = QStringLiteral("Skipped");
const QString kNoteDiscarded = QStringLiteral("Discarded");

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
    FTimeout = GetTickCount();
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
    AddLog(QStringLiteral("Odrzucono %1 B spoza odpowiedzi: %2")
               .arg(FBuffer.size())
               .arg(QString::fromLatin1(FBuffer.toHex(' '))));
    WritePortNote(kNoteDiscarded);
    FBuffer.clear();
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
    FMemAddress = address;
    FDataCount = dataCount;
    FCounterTry = 0;
    FAwaitingSilence = false;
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

bool TModbusDevice::LineReadyForRequest()
{
    // A closed link is reported by the send itself.
    if (!IsPortOpen())
        return true;
    const quint32 now = GetTickCount();
    // RTU: the line must stay silent for 3.5 characters after the last byte
    // before the next frame starts.
    qint64 waitNs = 0;
    if (FLastRxNs >= 0) {
        const qint64 gapNs = qint64(FChannel->silentInterval().count()) * 1000;
        waitNs = FLastRxNs + gapNs - FClock.nsecsElapsed();
    }
    // After a time-out a new request (not the re-send) also waits until the
    // line has been quiet for the guard time; every byte restarts it.
    const bool guarded = FGuardPending && FCounterTry == 0;
    if (guarded)
        waitNs = std::max(waitNs, (qint64(GuardTime()) - qint64(quint32(now - FGuardArmedAt))) * 1000000);
    // Timers count whole milliseconds: the last part of the 3.5-character
    // silence is waited out here, so that a fast line does not lose a
    // rounded-up millisecond on every request.
    if (waitNs > 0 && waitNs < kSpinLimitNs && !guarded) {
        const qint64 until = FClock.nsecsElapsed() + waitNs;
        while (FClock.nsecsElapsed() < until) {
        }
        waitNs = 0;
    }
    if (waitNs <= 0) {
        FAwaitingSilence = false;
        if (guarded)
            FGuardPending = false;
        return true;
    }
    if (!FAwaitingSilence) {
        FAwaitingSilence = true;
        FSilenceWaitFrom = now;
    }
    // A line that never falls silent (another master, a wrong speed on a
    // busy bus, a chattering adapter) must not hold the request for ever.
    const quint32 limit = FFixedTimeout + (guarded ? GuardTime() : 0);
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
    const qint64 wholeMs = guarded ? (waitNs + 999999) / 1000000 : std::max<qint64>(1, waitNs / 1000000);
    FGapTimer.start(int(std::min<qint64>(wholeMs, limit)));
    return false;
}

void TModbusDevice::RequestStep()
{
    if (!LineReadyForRequest())
        return;
    DiscardStaleBytes();
    ResetReceive();
    if (FConnected && IsPortOpen()) {
        const S requestState = State;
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
        FSentNs = FClock.nsecsElapsed();
        FRxAtSend = FRxCounter;
        SendFrame(frame);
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
        AddLog(QStringLiteral("Pominięto ramkę niebędącą odpowiedzią na zapytanie: %1")
                   .arg(QString::fromLatin1(frame.toHex(' '))));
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

void TModbusDevice::WaitStep()
{
    const S waitState = State;
    const TDecodeResult reply = DecodeReply(FBuffer, FExpected);
    LogDropped(reply);
    const bool timedOut = quint32(GetTickCount() - FTimeout) > FFixedTimeout || ReplyStartMissed();
    switch (reply.outcome) {
    case TReplyOutcome::roDeliver:
        ResetReceive();
        SetState(S::msIdle);
        Deliver(waitState, reply);
        return;
    case TReplyOutcome::roError:
        RaiseReplyError(reply);
        return;
    case TReplyOutcome::roIgnored:
        // An exception code we do not report: the wait starts afresh.
        ResetReceive();
        return;
    case TReplyOutcome::roCorrupt:
        // A link that has closed meanwhile is reported as lost, below.
        if (!FConnected)
            break;
        // Reported once the line is quiet, or when the wait is over anyway.
        if (timedOut || quint32(GetTickCount() - FLastRxTick) >= kCorruptSettleMs) {
            RaiseReplyError(reply);
            return;
        }
        FBuffer.remove(0, reply.dropped);
        return;
    case TReplyOutcome::roIncomplete:
        FBuffer.remove(0, reply.dropped);
        break;
    }

    if (!FConnected) {
        // The far end closed the link under the request: no reply can come.
        FLinkLost = false;
        AddLog(ModbusErrorText(ModbusError::ConnectionLost));
        SetState(S::msDisconnect);
        DoError(ModbusError::ConnectionLost, ChannelFailureText());
        return;
    }

    if (!timedOut)
        return;
    // Its answer may still come: the next request must not take it for its own.
    FGuardPending = true;
    FGuardArmedAt = GetTickCount();
    if (!IsWriteWaitState(waitState))
        AddLog(QStringLiteral("not FrameCompleted..."));
    if (FCounterTry < FMaxRepeat) {
        AddLog(QStringLiteral("Ponowienie"));
        ++FCounterTry;
        SetState(RequestStateOf(waitState));
    } else {
        AddLog(ModbusErrorText(ModbusError::NoReply));
        SetState(S::msIdle);
        DoError(ModbusError::NoReply);
    }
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
    if (FGuardPending)
        FGuardArmedAt = FLastRxTick;
    ReceiveBytes(bytes);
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
