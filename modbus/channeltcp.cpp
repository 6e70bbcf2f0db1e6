#include "modbus/channeltcp.h"

#include "modbus/pendingbytes.h"

namespace
{

TLinkFailure FailureKindOf(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return TLinkFailure::ConnectionRefused;
    case QAbstractSocket::HostNotFoundError:
        return TLinkFailure::AddressInvalid;
    case QAbstractSocket::SocketTimeoutError:
        return TLinkFailure::ConnectTimeout;
    case QAbstractSocket::NetworkError:
        return TLinkFailure::HostUnreachable;
    case QAbstractSocket::RemoteHostClosedError:
        return TLinkFailure::PeerClosed;
    default:
        return TLinkFailure::Other;
    }
}

} // namespace

TcpChannel::TcpChannel(QObject *parent) : ModbusChannel(parent)
{
    connect(&FSocket, &QTcpSocket::connected, this, &TcpChannel::socketConnected);
    connect(&FSocket, &QTcpSocket::readyRead, this, &TcpChannel::readAvailable);
    connect(&FSocket, &QTcpSocket::disconnected, this, &TcpChannel::socketDisconnected);
    connect(&FSocket, &QTcpSocket::errorOccurred, this, &TcpChannel::socketError);
    FConnectTimer.setSingleShot(true);
    FConnectTimer.setInterval(20000);
    connect(&FConnectTimer, &QTimer::timeout, this, &TcpChannel::connectTimedOut);
}

TcpChannel::~TcpChannel()
{
    FSocket.disconnect(this);
    FSocket.abort();
}

void TcpChannel::setAddress(const QString &host, quint16 port)
{
    FHost = host;
    FPort = port;
}

bool TcpChannel::open()
{
    switch (FSocket.state()) {
    case QAbstractSocket::ConnectedState:
        // The link is already up: report it, so a second connect still
        // reaches the caller's connect handler.
        emit opened();
        return true;
    case QAbstractSocket::HostLookupState:
    case QAbstractSocket::ConnectingState:
        return true;
    default:
        break;
    }
    FClosing = true;
    FSocket.abort();
    FClosing = false;
    FConnectTimer.start();
    FSocket.connectToHost(FHost, FPort);
    return true;
}

void TcpChannel::close()
{
    FConnectTimer.stop();
    FClosing = true;
    FSocket.abort();
    FClosing = false;
}

bool TcpChannel::write(const QByteArray &bytes)
{
    if (FSocket.state() != QAbstractSocket::ConnectedState)
        return false;
    if (FSocket.write(bytes) != bytes.size())
        return false;
    // Out now rather than on the next pass of the event loop.
    FSocket.flush();
    return true;
}

void TcpChannel::takePending()
{
    if (FSocket.state() != QAbstractSocket::ConnectedState)
        return;
    if (SystemHoldsBytes(FSocket.socketDescriptor())) {
        FPolling = true;
        // Reads what is there and emits readyRead; a peer that has closed
        // is reported as disconnected the same way.
        FSocket.waitForReadyRead(0);
        FPolling = false;
    }
    if (FSocket.state() == QAbstractSocket::ConnectedState && FSocket.bytesAvailable() > 0)
        readAvailable();
}

void TcpChannel::socketConnected()
{
    FConnectTimer.stop();
    // Requests and replies are a few bytes each; do not let them wait for
    // more to coalesce.
    FSocket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    emit opened();
}

void TcpChannel::readAvailable()
{
    const QByteArray bytes = FSocket.readAll();
    if (!bytes.isEmpty())
        emit bytesArrived(bytes);
}

void TcpChannel::socketDisconnected()
{
    if (FClosing)
        return;
    FFailure = {TLinkFailure::PeerClosed, {}};
    emit closed();
}

void TcpChannel::socketError(QAbstractSocket::SocketError error)
{
    // A closed or reset connection arrives as disconnected() as well; it is a
    // closed link, not a failure of its own.
    if (FClosing || error == QAbstractSocket::RemoteHostClosedError ||
        (FPolling && error == QAbstractSocket::SocketTimeoutError))
        return;
    const QString text = FSocket.errorString();
    FFailure = {FailureKindOf(error), text};
    close();
    emit errorOccurred(int(error), text);
}

void TcpChannel::connectTimedOut()
{
    if (FSocket.state() == QAbstractSocket::ConnectedState)
        return;
    close();
    FFailure = {TLinkFailure::ConnectTimeout, {}};
    emit errorOccurred(int(QAbstractSocket::SocketTimeoutError), QStringLiteral("Connection timed out"));
}
