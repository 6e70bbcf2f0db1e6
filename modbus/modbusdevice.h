#pragma once

#include "modbus/codec.h"
#include "modbus/modbuslog.h"
#include "modbus/modbustypes.h"
#include "modbus/recentreplies.h"
#include "modbus/replydecoder.h"
#include "modbus/replywindow.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <chrono>
#include <optional>

class ModbusChannel;
class SerialChannel;
class TcpChannel;

// Modbus RTU master towards one device at a time, over the serial port or
// bare RTU frames on a TCP connection. One request runs at a time: callers
// issue it, return to the event loop and continue in the reply's signal,
// usually by issuing the next request from there. Every failure arrives as
// an integer code on OnError.
//
// At most one attempt is ever in flight (TReplyWindow): a request goes again
// only after the time-out and the guard time, or after a damaged answer and
// a quiet line; before every request what already waits on the link is read
// and thrown away (logged). A damaged or foreign answer is a failed try like
// a time-out, reported only when the tries are used up. A copy of a reply
// taken for another request is not an answer (TRecentReplies).
//
// A 5 ms timer drives the request machine (MainLoop) and bounds the reply
// time-out; besides, the machine runs as soon as control returns to the
// event loop after a request call or after bytes arrive, so a chain runs at
// the speed of the line.
class TModbusDevice : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int ComNumber READ ComNumber WRITE setComNumber)
    Q_PROPERTY(int ComSpeed READ ComSpeed WRITE setComSpeed)
    Q_PROPERTY(quint16 DataBits READ DataBits WRITE setDataBits)
    Q_PROPERTY(TParity Parity READ Parity WRITE setParity)
    Q_PROPERTY(quint16 MaxRepeat READ MaxRepeat WRITE setMaxRepeat)
    Q_PROPERTY(TModbusProtocol Protocol READ Protocol WRITE setProtocol)
    Q_PROPERTY(TModbusInterface InterfaceType READ InterfaceType WRITE setInterfaceType)
    Q_PROPERTY(quint8 DeviceID READ DeviceID WRITE setDeviceID)
    Q_PROPERTY(QString EthIP READ EthIP WRITE setEthIP)
    Q_PROPERTY(quint16 EthPort READ EthPort WRITE setEthPort)
    Q_PROPERTY(quint32 Timeout READ Timeout WRITE setTimeout)
    Q_PROPERTY(quint64 RxCounter READ RxCounter)
    Q_PROPERTY(quint64 TxCounter READ TxCounter)
    Q_PROPERTY(bool Connected READ Connected WRITE setConnected)

public:
    explicit TModbusDevice(QObject *parent = nullptr);
    ~TModbusDevice() override;

    // --- properties ---
    int ComNumber() const { return FComNumber; }
    void setComNumber(int value);
    int ComSpeed() const { return FComSpeed; }
    void setComSpeed(int value) { FComSpeed = value; }
    quint16 DataBits() const { return FDataBits; }
    void setDataBits(quint16 value) { FDataBits = value; }
    TParity Parity() const { return FParity; }
    void setParity(TParity value) { FParity = value; }
    quint16 MaxRepeat() const { return FMaxRepeat; }
    void setMaxRepeat(quint16 value) { FMaxRepeat = value; }
    TModbusProtocol Protocol() const { return FProtocol; }
    void setProtocol(TModbusProtocol value) { FProtocol = value; }
    TModbusInterface InterfaceType() const { return FInterfaceType; }
    void setInterfaceType(TModbusInterface value) { FInterfaceType = value; }
    quint8 DeviceID() const { return FDeviceID; }
    void setDeviceID(quint8 value) { FDeviceID = value; }
    QString EthIP() const { return FEthIP; }
    // Dotted numbers lose their leading zeros (010.000.000.007 -> 10.0.0.7);
    // anything else, a host name for one, is kept as it is.
    void setEthIP(const QString &value);
    quint16 EthPort() const { return FEthPort; }
    void setEthPort(quint16 value) { FEthPort = value; }
    // Reply time-out in ms; replaced by the service option at every Connect.
    quint32 Timeout() const { return FFixedTimeout; }
    void setTimeout(quint32 value) { FFixedTimeout = value; }
    // How long after a time-out the line must carry nothing that could be
    // the answer before the request goes again: a late answer meanwhile is
    // taken, and never two attempts are in flight. The reply time-out unless
    // the service option sets it (at every Connect).
    quint32 GuardTime() const { return FGuardTime < 0 ? FFixedTimeout : quint32(FGuardTime); }
    void setGuardTime(qint32 ms) { FGuardTime = ms; }
    // How soon after the send an answer must begin, else the try has failed
    // (0: only the reply time-out counts). For probes where silence is the
    // usual answer, as in a bus scan; once bytes come, the reply time-out
    // holds. Cleared at every Connect.
    std::chrono::microseconds ReplyStartTimeout() const { return FReplyStartTimeout; }
    void setReplyStartTimeout(std::chrono::microseconds value) { FReplyStartTimeout = value; }
    quint64 RxCounter() const { return FRxCounter; }
    quint64 TxCounter() const { return FTxCounter; }
    bool Connected() const { return FConnected; }
    void setConnected(bool value) { FConnected = value; }
    TModbusMode Mode() const { return FMode; }

    // --- operations ---
    // Prepares the link and starts the timer; the channel opens on the next tick.
    void Connect();
    // Closes the link after the current request: OnDisconnect follows.
    void Disconnect();
    // Closes at once, without any event.
    void ForceDisconnect();

    TMachineStates GetState() const { return State; }
    // Why the error being reported happened, in the operator's words (the
    // refused connection, the missing port, the busy line...); empty when
    // there is nothing to add to the error code. Valid inside OnError.
    QString LastErrorCause() const { return FLastErrorCause; }
    static QString GetStateStr(TMachineStates VState);

    // Requests do nothing unless connected; the last one issued before the
    // machine runs is the one sent. Addresses are 1-based.
    void ReadCoils(quint16 Address, quint8 Count);
    void ReadDiscreteInputs(quint16 Address, quint8 Count);
    void ReadHoldingRegs(quint16 Address, quint8 Count);
    void ReadInputRegs(quint16 Address, quint8 Count);
    // Record number as the device counts it (not less one).
    void ReadFileRecord(quint16 FileNumber, quint16 Address, quint8 Count);
    void WriteSingleReg(quint16 Address, quint16 Value);
    void WriteSingleSpecialReg(quint16 Address, quint16 Value);
    // With Wait, runs the event loop up to 2 s until the write is confirmed.
    void WriteSingleCoil(quint16 Address, bool Value, bool Wait = false);
    // Count values from Values; at most 127 registers fit one request.
    void WriteMultiRegs(quint16 Address, quint16 Count, const quint16 *Values);
    void WriteMultiRegs(quint16 Address, const QList<quint16> &Values);
    void WriteMultiCoils(quint16 Address, quint16 Count, bool Wait, const QList<bool> &Values);

    // One tick of the request machine; the timer and the channels call it.
    void MainLoop();

    // Carries every frame over `channel` instead of the serial port or the
    // socket (tests, other transports). Not owned; nullptr restores the
    // built-in channels. Takes effect at the next Connect.
    void setCustomChannel(ModbusChannel *channel);

    // Folder that holds the LOGS tree; the executable's folder unless set.
    void setLogFolder(const QString &folder) { FLog.setBaseFolder(folder); }

signals:
    void OnConnect();
    void OnDisconnect();
    void OnChangeState(TMachineStates State);
    void OnError(int ErrorCode);
    void OnReadCoils(quint8 DeviceID, quint16 Addr, quint16 Count, const QList<bool> &Data);
    void OnReadDiscreteInputs(quint8 DeviceID, quint16 Addr, quint16 Count, const QByteArray &Data);
    void OnReadHoldingRegs(quint8 DeviceID, quint16 Addr, quint16 Count, const QByteArray &Data);
    void OnReadInputRegs(quint8 DeviceID, quint16 Addr, quint16 Count, const QByteArray &Data);
    void OnReadFileRecord(quint8 DeviceID, quint16 FileNo, quint16 Addr, quint16 Count, const QByteArray &Data);
    void OnWriteSingleReg();
    void OnWriteMultiRegs();
    void OnWriteSingleCoil();
    void OnWriteMultiCoils();
    void OnWriteSingleSpecialReg();
    // Raw bytes on the wire, for a diagnostic traffic view.
    void traffic(const QByteArray &bytes, bool sent);

protected:
    // Millisecond tick count the reply time-out is measured with; wraps at 2^32.
    virtual quint32 GetTickCount() const;

private:
    enum class ChannelRole : quint8 { Serial, Socket };

    void SetState(TMachineStates state);
    void DoError(int code, const QString &cause = {});
    void ResetReceive();
    void DiscardStaleBytes();
    bool TakePending();
    bool LineReadyForRequest();
    bool EarlierAttemptOver();
    void LogDropped(const qzm::modbus::TDecodeResult &reply);
    void RaiseReplyError(const qzm::modbus::TDecodeResult &reply);
    void NoteDamage(const qzm::modbus::TDecodeResult &reply);
    bool ExamineReply(TMachineStates waitState);
    bool TakeOrHold(TMachineStates waitState, const qzm::modbus::TDecodeResult &reply);
    void TakeReply(TMachineStates waitState, const qzm::modbus::TDecodeResult &reply, size_t frameKey);
    void TryFailed(TMachineStates waitState, int code);
    qzm::modbus::TExpectedReply ExpectedReplyOf(TMachineStates requestState) const;
    bool IsPortOpen() const;
    void AddLog(const QString &text);
    void UpdateLogChannel();
    void SendFrame(const QByteArray &frame);
    void ReceiveBytes(const QByteArray &bytes);
    bool CanRequest() const;
    bool StartRequest(TMachineStates requestState, quint16 address, quint16 dataCount);
    void WritePortNote(const QString &note);
    QString LinkTarget() const;
    QString ChannelFailureText() const;
    void ScheduleTick();

    void OpeningSequence();
    void ClosingSequence();
    void RequestStep();
    void WaitStep();
    bool ReplyStartMissed() const;
    void Deliver(TMachineStates waitState, const qzm::modbus::TDecodeResult &reply);
    QByteArray BuildFrame(TMachineStates requestState) const;
    quint16 EchoValue(TMachineStates waitState) const;
    bool WaitWithMessages(int ms);
    void WaitForConfirmation();

    ChannelRole RoleOf(const ModbusChannel *channel) const;
    void ChannelOpened(ModbusChannel *channel);
    void ChannelBytes(ModbusChannel *channel, const QByteArray &bytes);
    void ChannelClosed(ModbusChannel *channel);
    void ChannelError(ModbusChannel *channel, int code, const QString &text);
    void AttachChannel(ModbusChannel *channel);
    void CloseChannel();

    // Published properties.
    int FComNumber = 1;
    int FComSpeed = 9600;
    quint16 FDataBits = 8;
    TParity FParity = TParity::pNone;
    TModbusProtocol FProtocol = TModbusProtocol::mbpRTU;
    TModbusInterface FInterfaceType = TModbusInterface::mbiRS485;
    quint8 FDeviceID = 1;
    QString FEthIP;
    quint16 FEthPort = 0;
    quint64 FRxCounter = 0;
    quint64 FTxCounter = 0;
    TModbusMode FMode = TModbusMode::mbmMaster;

    // Request machine.
    TMachineStates State = TMachineStates::msNone;
    bool InMainLoop = false;
    bool FConnected = false;
    bool FTryDisconnect = false;
    // The far end closed a working link: the next request reports error 16.
    bool FLinkLost = false;
    bool IsManualDisconnect = false;
    bool UsesClientSocket = false;
    quint16 FMemAddress = 0;
    quint16 FDataCount = 0;
    quint16 FFileNumber = 1;
    quint16 FCoilsCount = 0;
    QList<quint16> FDataValues;
    QByteArray FByteValues;
    QByteArray FBuffer;
    // What the request in flight must get back, and its frame's key.
    qzm::modbus::TExpectedReply FExpected;
    size_t FRequestKey = 0;
    // The attempt on the line.
    TReplyWindow FTry;
    bool FTimeoutLogged = false;
    // A new request was issued while an attempt was in flight: it waits
    // until that attempt is over.
    bool FSuperseded = false;
    TRecentReplies FRecent;
    // A copy of a reply taken for another request, kept in case nothing else
    // comes: it is the answer only when a try brings it again (or the last
    // try nothing better).
    struct THeldReply {
        qzm::modbus::TDecodeResult reply;
        QByteArray frame;
        size_t key = 0;
    };
    std::optional<THeldReply> FHeld;
    QList<size_t> FHeldBefore;
    quint32 FFixedTimeout = 3000;
    qint32 FGuardTime = -1;
    // Since when the request due has been waiting for the line to fall silent.
    bool FAwaitingSilence = false;
    quint32 FSilenceWaitFrom = 0;
    quint32 FLastRxTick = 0;
    QString FLastErrorCause;
    // Cause of a channel failure, reported with error 15 on the next tick.
    QString FSystemErrorCause;
    quint16 FMaxRepeat = 3;
    quint16 FCounterTry = 0;
    bool FSendConfirm = false;
    bool FDebug = false;
    bool FDebugPort = false;
    TModbusLog FLog;

    // Answer start: limit, when the try went and the bytes received by then,
    // and a timer that wakes the machine at the limit.
    std::chrono::microseconds FReplyStartTimeout{0};
    qint64 FSentNs = 0;
    quint64 FRxAtSend = 0;
    QTimer FReplyStartTimer;

    QTimer FMainTimer;
    // Holds the next frame back until the serial line has been silent long enough.
    QTimer FGapTimer;
    bool FTickQueued = false;
    QElapsedTimer FClock;
    qint64 FLastRxNs = -1;

    SerialChannel *FComPort = nullptr;
    TcpChannel *FSocketPort = nullptr;
    QPointer<ModbusChannel> FCustomChannel;
    // The channel of the current connection.
    QPointer<ModbusChannel> FChannel;
};
