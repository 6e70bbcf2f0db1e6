#include "modbus/modbusdevice.h"

#include "modbus/channel.h"
#include "modbus/channelserial.h"
#include "modbus/channeltcp.h"
#include "modbus/errorcodes.h"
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

void TModbusDevice::DoError(int code)
{
    emit OnError(code);
}

void TModbusDevice::ResetReceive()
{
    FRx.reset();
    FTimeout = GetTickCount();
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
    qzm::modbus::ReceiveBytes(FRx, bytes, State);
}

// --- operations ---

void TModbusDevice::Connect()
{
    FFixedTimeout = quint32(TServiceConf::ModbusTimeout());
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
    FRx.isException = false;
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
    AddLog(QStringLiteral("Wymuszone Rozłączenie  - END"));
}

QString TModbusDevice::GetStateStr(TMachineStates VState)
{
    return ::GetStateStr(VState);
}

bool TModbusDevice::StartRequest(TMachineStates requestState, quint16 address, quint16 dataCount)
{
    if (!FConnected)
        return false;
    FMemAddress = address;
    FDataCount = dataCount;
    FCounterTry = 0;
    SetState(requestState);
    return true;
}

void TModbusDevice::ReadCoils(quint16 Address, quint8 Count)
{
    if (FConnected)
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
    if (FConnected)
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
    if (!FConnected)
        return;
    FSendConfirm = false;
    StartRequest(S::msWriteSingleCoil, Address, Value ? 0xFF00 : 0x0000);
    if (Wait)
        WaitForConfirmation();
}

void TModbusDevice::WriteMultiRegs(quint16 Address, quint16 Count, const quint16 *Values)
{
    if (!FConnected)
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
    if (!FConnected)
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
        if (!WaitWithMessages(10))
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
        DoError(ModbusError::SystemError);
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
        DoError(ModbusError::PortUnavailable);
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
        DoError(ModbusError::PortOpenFailed);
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
        return BuildWriteMultiCoils(FDeviceID, function, FMemAddress, FByteValues, quint8(FCoilsCount));
    default:
        return BuildRequest(FDeviceID, function, FMemAddress, FDataCount);
    }
}

void TModbusDevice::RequestStep()
{
    if (IsPortOpen() && FLastRxNs >= 0) {
        // RTU: the line must stay silent for 3.5 characters after the last
        // byte before the next frame starts.
        const qint64 gapNs = qint64(FChannel->silentInterval().count()) * 1000;
        const qint64 waitNs = FLastRxNs + gapNs - FClock.nsecsElapsed();
        if (gapNs > 0 && waitNs > 0) {
            FGapTimer.start(int((waitNs + 999999) / 1000000));
            return;
        }
    }
    ResetReceive();
    if (FConnected && IsPortOpen()) {
        const S requestState = State;
        const QByteArray frame = BuildFrame(requestState);
        if (!frame.isEmpty())
            SendFrame(frame);
        SetState(WaitStateOf(requestState));
    } else {
        AddLog(ModbusErrorText(ModbusError::ConnectionLost));
        SetState(S::msDisconnect);
        DoError(ModbusError::ConnectionLost);
    }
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

void TModbusDevice::WaitStep()
{
    const S waitState = State;
    const quint8 function = FunctionOfState(waitState);
    if (FRx.frameCompleted) {
        const TDecodeResult reply = IsWriteWaitState(waitState)
                                        ? DecodeWriteEcho(FRx, FDeviceID, function, FMemAddress, EchoValue(waitState))
                                        : DecodeReadReply(FRx, FDeviceID, function, quint8(FCoilsCount));
        if (FDebugPort && !reply.portNote.isEmpty()) {
            UpdateLogChannel();
            FLog.WritePortNote(reply.portNote);
        }
        if (reply.resetBuffer)
            ResetReceive();
        switch (reply.outcome) {
        case TReplyOutcome::roDeliver:
            ResetReceive();
            SetState(S::msIdle);
            Deliver(waitState, reply);
            return;
        case TReplyOutcome::roError:
            AddLog(ModbusErrorText(reply.errorCode));
            if (reply.errorCode == ModbusError::InvalidFunctionCode)
                FSendConfirm = true;
            SetState(S::msIdle);
            DoError(reply.errorCode);
            return;
        case TReplyOutcome::roIgnored:
            return;
        case TReplyOutcome::roIncomplete:
            // A reply marked complete that then stops short is timed out
            // like any other below.
            break;
        }
    }

    if (!FConnected) {
        // The far end closed the link under the request: no reply can come.
        AddLog(ModbusErrorText(ModbusError::ConnectionLost));
        SetState(S::msDisconnect);
        DoError(ModbusError::ConnectionLost);
        return;
    }

    if (quint32(GetTickCount() - FTimeout) <= FFixedTimeout)
        return;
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
    if (RoleOf(channel) == ChannelRole::Socket) {
        AddLog(QStringLiteral("CSError"));
        AddLog(SocketErrorText(code));
    } else {
        AddLog(QStringLiteral("Port error: %1 %2").arg(code).arg(text));
    }
    SetState(S::msSystemError);
}
