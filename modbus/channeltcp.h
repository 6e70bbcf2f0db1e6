#pragma once

#include "modbus/channel.h"

#include <QTcpSocket>
#include <QTimer>

// Bare RTU frames over a plain TCP connection (no Modbus TCP header).
class TcpChannel : public ModbusChannel
{
    Q_OBJECT
public:
    explicit TcpChannel(QObject *parent = nullptr);
    ~TcpChannel() override;

    void setAddress(const QString &host, quint16 port);
    // A connection not made within this time fails as a socket time-out,
    // rather than after the system's own minutes-long limit.
    void setConnectTimeout(int ms) { FConnectTimer.setInterval(ms); }

    bool open() override;
    void close() override;
    bool isOpen() const override { return FSocket.state() == QAbstractSocket::ConnectedState; }
    bool write(const QByteArray &bytes) override;
    void takePending() override;

private:
    void socketConnected();
    void readAvailable();
    void socketDisconnected();
    void socketError(QAbstractSocket::SocketError error);
    void connectTimedOut();

    QTcpSocket FSocket;
    QTimer FConnectTimer;
    QString FHost;
    quint16 FPort = 0;
    // Set while we close the socket ourselves: that is no news for the engine.
    bool FClosing = false;
    // Set while we look for waiting bytes: a look that finds none is no error.
    bool FPolling = false;
};
