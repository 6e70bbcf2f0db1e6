#include "sim/simserver.h"

#include <QHostAddress>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace qzm::sim
{

namespace
{

// A partial request older than this is noise from an earlier exchange.
constexpr qint64 kFrameGapMs = 500;
// A restarting device, or one whose link the close fault cut, is deaf this long.
constexpr qint64 kMuteMs = 1000;
constexpr int kBytewisePauseMs = 1;
// Chatter: as a frame's first byte 0xFF is unit id 255, which no slave has
// (1..247), and no run of 0xFF up to the longest RTU frame (256 bytes) ends
// in a matching CRC, so chatter never passes for a reply.
constexpr char kChatterByte = char(0xFF);

} // namespace

SimServer::SimServer(const ServerSettings &settings, SimDevice &device, const FaultPlan &faults, WriteLog *log,
                     QObject *parent)
    : QObject(parent), settings_(settings), device_(device), faults_(faults), log_(log)
{
    clock_.start();
    sendTimer_.setSingleShot(true);
    connect(&sendTimer_, &QTimer::timeout, this, &SimServer::pump);
    connect(&chatterTimer_, &QTimer::timeout, this, &SimServer::chatter);
}

SimServer::~SimServer()
{
    if (client_)
        client_->abort();
    if (ptyNotifier_)
        ptyNotifier_->setEnabled(false);
    if (ptySlave_ >= 0)
        ::close(ptySlave_);
    if (ptyMaster_ >= 0)
        ::close(ptyMaster_);
}

bool SimServer::start(QString *firstLine, QString *error)
{
    return settings_.pty ? startPty(firstLine, error) : startTcp(firstLine, error);
}

bool SimServer::startTcp(QString *firstLine, QString *error)
{
    QHostAddress address;
    if (settings_.bind == QLatin1String("localhost"))
        address = QHostAddress(QHostAddress::LocalHost);
    else if (!address.setAddress(settings_.bind)) {
        *error = QStringLiteral("bad bind address \"%1\"").arg(settings_.bind);
        return false;
    }
    server_ = new QTcpServer(this);
    if (!server_->listen(address, quint16(settings_.port))) {
        *error = server_->errorString();
        return false;
    }
    connect(server_, &QTcpServer::newConnection, this, &SimServer::takeNextClient);
    *firstLine = QStringLiteral("LISTEN %1:%2").arg(server_->serverAddress().toString()).arg(server_->serverPort());
    return true;
}

bool SimServer::startPty(QString *firstLine, QString *error)
{
    const auto fail = [&](const char *what) {
        *error = QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    };
    ptyMaster_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (ptyMaster_ < 0)
        return fail("posix_openpt");
    if (::grantpt(ptyMaster_) != 0)
        return fail("grantpt");
    if (::unlockpt(ptyMaster_) != 0)
        return fail("unlockpt");
    const char *name = ::ptsname(ptyMaster_);
    if (!name)
        return fail("ptsname");
    const QString path = QString::fromLocal8Bit(name);
    // Holding the slave open keeps the master readable while no client has
    // the port open, and is where the line is put into raw mode.
    ptySlave_ = ::open(name, O_RDWR | O_NOCTTY);
    if (ptySlave_ < 0)
        return fail("open pty slave");
    termios tio{};
    if (::tcgetattr(ptySlave_, &tio) != 0)
        return fail("tcgetattr");
    ::cfmakeraw(&tio);
    if (::tcsetattr(ptySlave_, TCSANOW, &tio) != 0)
        return fail("tcsetattr");
    ::fcntl(ptyMaster_, F_SETFL, ::fcntl(ptyMaster_, F_GETFL) | O_NONBLOCK);
    ptyNotifier_ = new QSocketNotifier(ptyMaster_, QSocketNotifier::Read, this);
    connect(ptyNotifier_, &QSocketNotifier::activated, this, &SimServer::readPty);
    if (const int ms = faults_.chatterMs(); ms > 0)
        chatterTimer_.start(ms);
    *firstLine = QStringLiteral("PTY %1").arg(path);
    return true;
}

void SimServer::takeNextClient()
{
    while (!client_ && server_->hasPendingConnections()) {
        QTcpSocket *socket = server_->nextPendingConnection();
        // A client that gave up while it waited for its turn is skipped.
        if (socket->state() != QAbstractSocket::ConnectedState) {
            socket->deleteLater();
            continue;
        }
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        client_ = socket;
        splitter_.clear();
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            if (socket == client_)
                receive(socket->readAll());
        });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            socket->deleteLater();
            if (socket == client_)
                clientGone();
        });
        if (settings_.verbose)
            std::fprintf(stderr, "client %s:%d connected\n", qPrintable(socket->peerAddress().toString()),
                         socket->peerPort());
        // What it sent while it waited is already buffered.
        if (socket->bytesAvailable() > 0)
            receive(socket->readAll());
    }
}

void SimServer::clientGone()
{
    if (settings_.verbose)
        std::fprintf(stderr, "client disconnected\n");
    client_.clear();
    outgoing_.clear();
    sendTimer_.stop();
    splitter_.clear();
    device_.linkClosed();
    takeNextClient();
}

void SimServer::readPty()
{
    char buffer[512];
    for (;;) {
        const ssize_t n = ::read(ptyMaster_, buffer, sizeof buffer);
        if (n > 0) {
            receive(QByteArray(buffer, int(n)));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        return;
    }
}

void SimServer::receive(const QByteArray &bytes)
{
    const qint64 now = clock_.elapsed();
    trace("RX", bytes);
    if (now < mutedUntilMs_)
        return;
    if (!splitter_.isEmpty() && now - lastByteMs_ > kFrameGapMs)
        splitter_.clear();
    lastByteMs_ = now;
    splitter_.append(bytes);
    while (const auto frame = splitter_.next())
        handleFrame(*frame);
}

void SimServer::handleFrame(const QByteArray &frame)
{
    const int unit = std::uint8_t(frame[0]);
    if (unit != settings_.unit)
        return;
    const qint64 index = ++requests_;
    const QByteArray pdu = frame.mid(1, frame.size() - 3);
    const qint64 now = clock_.elapsed();

    if (faults_.has(FaultKind::Close, index)) {
        if (settings_.verbose)
            std::fprintf(stderr, "request %lld: closing the link (fault)\n", index);
        dropLink();
        return;
    }
    if (faults_.has(FaultKind::Drop, index)) {
        if (settings_.verbose)
            std::fprintf(stderr, "request %lld: dropped (fault)\n", index);
        return;
    }
    // A client that sends a new request has read or given up on every
    // reply written before; stale bytes on the pseudo-terminal would only
    // confuse the next client.
    if (ptySlave_ >= 0 && outgoing_.isEmpty())
        ::tcflush(ptySlave_, TCIFLUSH);

    SimDevice::Reply reply;
    if (const auto code = faults_.exceptionCode(index)) {
        reply.pdu = ExceptionPdu(std::uint8_t(pdu[0]), std::uint8_t(*code));
        reply.exceptionCode = *code;
    } else {
        reply = device_.handle(pdu);
    }
    if (log_)
        log_->write(WriteLogLine(pdu, reply.exceptionCode));
    if (reply.pdu.isEmpty())
        return;

    QByteArray out;
    const bool wrongUnit = faults_.has(FaultKind::Unit, index);
    out.append(char(wrongUnit ? settings_.unit % 247 + 1 : settings_.unit));
    out.append(reply.pdu);
    out = WithCrc(out);
    if (faults_.has(FaultKind::Crc, index))
        out[out.size() - 2] = char(std::uint8_t(out[out.size() - 2]) ^ 0xFF);

    const auto lateMs = faults_.lateMs(index);
    Outgoing o;
    o.bytes = out;
    o.dueMs = now + std::max(faults_.delayMs(index), lateMs.value_or(0));
    o.keepsOrder = !lateMs;
    o.bytewise = faults_.has(FaultKind::Bytewise, index);
    o.dropLinkAfter = reply.restart;
    enqueue(o);
    pump();
}

void SimServer::enqueue(Outgoing o)
{
    // An ordered reply never leaves before an earlier ordered one.
    if (o.keepsOrder)
        for (const Outgoing &q : outgoing_)
            if (q.keepsOrder)
                o.dueMs = std::max(o.dueMs, q.dueMs);
    // A reply half written stays in front: its bytes must not mix with others.
    auto from = outgoing_.begin();
    if (from != outgoing_.end() && from->sent > 0)
        ++from;
    const auto at = std::find_if(from, outgoing_.end(), [&](const Outgoing &q) { return q.dueMs > o.dueMs; });
    outgoing_.insert(at, o);
}

void SimServer::pump()
{
    while (!outgoing_.isEmpty()) {
        Outgoing &o = outgoing_.head();
        const qint64 now = clock_.elapsed();
        if (now < o.dueMs) {
            sendTimer_.start(int(o.dueMs - now));
            return;
        }
        const QByteArray chunk = o.bytewise ? o.bytes.mid(o.sent, 1) : o.bytes.mid(o.sent);
        writeRaw(o.sent == 0 ? noiseBeforeNextReply() + chunk : chunk);
        o.sent += int(chunk.size());
        if (o.sent < o.bytes.size()) {
            o.dueMs = now + kBytewisePauseMs;
            sendTimer_.start(kBytewisePauseMs);
            return;
        }
        const bool dropAfter = o.dropLinkAfter;
        outgoing_.dequeue();
        if (dropAfter) {
            dropLink();
            return;
        }
    }
}

// Counts the replies that actually leave, as the noise fault does.
QByteArray SimServer::noiseBeforeNextReply()
{
    return faults_.noiseBefore(++repliesSent_) ? QByteArray(1, '\0') : QByteArray();
}

void SimServer::chatter()
{
    const bool replyHalfWritten = !outgoing_.isEmpty() && outgoing_.head().sent > 0;
    if (!replyHalfWritten)
        writeRaw(QByteArray(1, kChatterByte));
}

bool SimServer::writeRaw(const QByteArray &bytes)
{
    trace("TX", bytes);
    if (client_) {
        client_->write(bytes);
        client_->flush();
        return true;
    }
    if (ptyMaster_ >= 0) {
        const ssize_t n = ::write(ptyMaster_, bytes.constData(), size_t(bytes.size()));
        return n == bytes.size();
    }
    return false;
}

void SimServer::dropLink()
{
    outgoing_.clear();
    sendTimer_.stop();
    splitter_.clear();
    device_.linkClosed();
    if (client_) {
        // Written replies still leave before the connection closes.
        QTcpSocket *socket = client_;
        client_.clear();
        socket->disconnectFromHost();
        if (socket->state() == QAbstractSocket::UnconnectedState)
            socket->deleteLater();
        else
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(0, this, &SimServer::takeNextClient);
    } else if (ptyMaster_ >= 0) {
        mutedUntilMs_ = clock_.elapsed() + kMuteMs;
    }
}

void SimServer::trace(const char *direction, const QByteArray &bytes) const
{
    if (settings_.verbose)
        std::fprintf(stderr, "%s %s\n", direction, bytes.toHex(' ').constData());
}

} // namespace qzm::sim
