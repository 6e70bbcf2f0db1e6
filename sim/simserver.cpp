/*
 * Serves a simulated Modbus RTU controller to one client at a time, either over a TCP listener or
 * a pseudo-terminal. Incoming bytes go through receive into splitter_, which cuts them into
 * frames. handleFrame asks the addressed SimDevice for a reply, applies the planned faults and
 * chaos damage, and queues an Outgoing entry that pump writes once it is due. In line mode,
 * requests wait in incoming_ until their bytes could have crossed the line, and replies are
 * released in paced chunks driven by a timerfd. dropLink and clientGone clear all queued work, and
 * start must succeed before any bytes flow.
 */
#include "sim/simserver.h"
#include "sim/uartmodel.h"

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
#include <sys/timerfd.h>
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
// Gap between single bytes of a reply under the bytewise fault.
constexpr int kBytewisePauseMs = 1;
// Chatter: as a frame's first byte 0xFF is unit id 255, which no slave has
// (1..247), and no run of 0xFF up to the longest RTU frame (256 bytes) ends
// in a matching CRC, so chatter never passes for a reply.
constexpr char kChatterByte = char(0xFF);
// A paced reply is written in chunks of about this much line time, so that
// the master never sees bytes before the line could have carried them.
constexpr qint64 kLineChunkNs = 1000000;
// Turns fault delays given in milliseconds into the nanoseconds that clock_ reports.
constexpr qint64 kNsPerMs = 1000000;

} // namespace

// Wraps a single device in a SimUnits that answers settings.unit, then delegates to the
// constructor that takes a unit set.
SimServer::SimServer(const ServerSettings &settings, SimDevice &device, const FaultPlan &faults, WriteLog *log,
                     QObject *parent)
    : SimServer(settings, *new SimUnits(settings.unit, device), faults, log, parent)
{
    // The SimUnits was allocated in the delegation; handing it to ownUnits_ makes the server
    // delete it.
    ownUnits_.reset(&units_);
}

SimServer::SimServer(const ServerSettings &settings, SimUnits &units, const FaultPlan &faults, WriteLog *log,
                     QObject *parent)
    : QObject(parent), settings_(settings), units_(units), faults_(faults), log_(log)
{
    // Keeps settings_.unit in step with the unit set actually answered.
    settings_.unit = units.first();
    clock_.start();
    // A chaos generator exists only when the fault plan asks for one; handleFrame tests chaos_
    // before using it.
    if (const auto chaos = faults_.chaos())
        chaos_.emplace(chaos->seed, chaos->value, chaos->second);
    // Single shot: pump re-arms it through wakeAt when a reply is still pending.
    sendTimer_.setSingleShot(true);
    connect(&sendTimer_, &QTimer::timeout, this, &SimServer::pump);
    connect(&chatterTimer_, &QTimer::timeout, this, &SimServer::chatter);
}

// The notifiers are disabled before their descriptors are closed, so neither can fire on a closed
// descriptor.
SimServer::~SimServer()
{
    if (client_)
        client_->abort();
    if (ptyNotifier_)
        ptyNotifier_->setEnabled(false);
    if (lineTimerNotifier_)
        lineTimerNotifier_->setEnabled(false);
    if (lineTimer_ >= 0)
        ::close(lineTimer_);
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
    // setAddress parses only numeric addresses, so the host name "localhost" is mapped by hand.
    if (settings_.bind == QLatin1String("localhost"))
        address = QHostAddress(QHostAddress::LocalHost);
    else if (!address.setAddress(settings_.bind)) {
        *error = QStringLiteral("bad bind address \"%1\"").arg(settings_.bind);
        return false;
    }
    server_ = new QTcpServer(this);
    // With port 0 the system picks a free port; serverPort() below reports the one actually bound.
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
    // Reads errno straight away, so it must be called right after the call that failed.
    // Descriptors opened before a failure stay in the members, and the destructor closes them.
    const auto fail = [&](const char *what) {
        *error = QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    };
    // O_NOCTTY keeps the pseudo-terminal from becoming the simulator's controlling terminal.
    ptyMaster_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (ptyMaster_ < 0)
        return fail("posix_openpt");
    // The slave side can be opened only after grantpt and unlockpt succeed.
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
    // Raw mode turns off echo, line editing and byte translation, so binary frames pass unchanged.
    if (::tcsetattr(ptySlave_, TCSANOW, &tio) != 0)
        return fail("tcsetattr");
    // A client that sets nothing is on the device's line.
    if (lineMode() && !WriteSerialLine(ptySlave_, ownLine()))
        return fail("set the line");
    ::fcntl(ptyMaster_, F_SETFL, ::fcntl(ptyMaster_, F_GETFL) | O_NONBLOCK);
    // The master was made non-blocking just above, so the read loop in readPty ends on EAGAIN
    // instead of hanging.
    ptyNotifier_ = new QSocketNotifier(ptyMaster_, QSocketNotifier::Read, this);
    connect(ptyNotifier_, &QSocketNotifier::activated, this, &SimServer::readPty);
    // Chatter is started only on the pseudo-terminal.
    if (const int ms = faults_.chatterMs(); ms > 0)
        chatterTimer_.start(ms);
    if (lineMode()) {
        // A timerfd gives nanosecond wakeups, whereas QTimer counts whole milliseconds, which is
        // too coarse for byte pacing.
        lineTimer_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
        if (lineTimer_ < 0)
            return fail("timerfd_create");
        lineTimerNotifier_ = new QSocketNotifier(lineTimer_, QSocketNotifier::Read, this);
        connect(lineTimerNotifier_, &QSocketNotifier::activated, this, &SimServer::lineTick);
    }
    *firstLine = QStringLiteral("PTY %1").arg(path);
    return true;
}

// Serves one connection at a time. Others wait in the server's pending queue until clientGone or
// dropLink calls this again.
void SimServer::takeNextClient()
{
    while (!client_ && server_->hasPendingConnections()) {
        QTcpSocket *socket = server_->nextPendingConnection();
        // A client that gave up while it waited for its turn is skipped.
        if (socket->state() != QAbstractSocket::ConnectedState) {
            socket->deleteLater();
            continue;
        }
        // Turns off Nagle's algorithm so short replies leave without batching delay.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        client_ = socket;
        splitter_.clear();
        // The socket == client_ test ignores signals from a socket that dropLink has already let
        // go.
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
    units_.linkClosed();
    takeNextClient();
}

// Drains the master until read returns 0 or fails with EAGAIN; a read cut short by a signal is
// retried.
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
    // With a 500 ms gap, half a frame followed 600 ms later by new bytes is thrown away before the
    // new bytes are added.
    if (!splitter_.isEmpty() && now - lastByteMs_ > kFrameGapMs)
        splitter_.clear();
    lastByteMs_ = now;
    splitter_.append(bytes);
    if (!lineMode()) {
        // Without line timing, each frame is handled at once and stamped with the current time.
        while (const auto frame = splitter_.next())
            handleFrame(*frame, clock_.nsecsElapsed());
        return;
    }
    // The bytes were written at once; on the line they follow each other
    // from now, or from the end of those still crossing it.
    rxLineFreeNs_ = std::max(rxLineFreeNs_, clock_.nsecsElapsed()) + lineBytesNs(bytes.size());
    bool any = false;
    while (const auto frame = splitter_.next()) {
        incoming_.enqueue(Incoming{*frame, rxLineFreeNs_});
        any = true;
    }
    if (any)
        pumpLine();
}

int SimServer::bitsPerByte() const
{
    // 8 data bits plus start and stop bits, and one parity bit unless parity is 'N'.
    return settings_.parity == 'N' ? 10 : 11;
}

// Rounded up: the byte is through only when its stop bit is.
qint64 SimServer::lineBytesNs(qint64 bytes) const
{
    // Divides by baud; every caller reaches it only under lineMode().
    return (bytes * bitsPerByte() * 1000000000LL + settings_.baud - 1) / settings_.baud;
}

qint64 SimServer::lineBytesDone(qint64 ns) const
{
    if (ns <= 0)
        return 0;
    // Inverse of lineBytesNs, rounded down. The 128-bit product avoids overflow for long spans.
    // For example, 1 ms at 115200 baud with 11 bits gives 10 bytes, while at 9600 it gives 0.
    return qint64((__int128(ns) * settings_.baud) / (qint64(bitsPerByte()) * 1000000000LL));
}

void SimServer::wakeAt(qint64 dueNs)
{
    const qint64 waitNs = dueNs - clock_.nsecsElapsed();
    if (!lineMode()) {
        sendTimer_.start(int(std::max<qint64>(0, (waitNs + kNsPerMs - 1) / kNsPerMs)));
        return;
    }
    // A zero it_value would disarm the timer.
    const qint64 ns = std::max<qint64>(1000, waitNs);
    itimerspec due{};
    due.it_value.tv_sec = time_t(ns / 1000000000);
    due.it_value.tv_nsec = long(ns % 1000000000);
    ::timerfd_settime(lineTimer_, 0, &due, nullptr);
}

void SimServer::lineTick()
{
    std::uint64_t expirations = 0;
    // Reading the expiration count clears the timerfd's readable state; without it the notifier
    // would fire again at once.
    [[maybe_unused]] const ssize_t n = ::read(lineTimer_, &expirations, sizeof expirations);
    pumpLine();
}

// Line speed: hands over the requests that have crossed the line, then
// writes what the line has carried of the replies, then sleeps until the next
// of either is due.
void SimServer::pumpLine()
{
    // receivedNs is the moment the request's last byte finished crossing the line, so turnaround
    // is counted from then.
    while (!incoming_.isEmpty() && incoming_.head().receivedNs <= clock_.nsecsElapsed()) {
        const Incoming in = incoming_.dequeue();
        handleFrame(in.frame, in.receivedNs);
    }
    pump();
    qint64 next = -1;
    if (!incoming_.isEmpty())
        next = incoming_.head().receivedNs;
    if (!outgoing_.isEmpty() && pendingWakeNs_ >= 0)
        next = next < 0 ? pendingWakeNs_ : std::min(next, pendingWakeNs_);
    if (next >= 0)
        wakeAt(next);
}

void SimServer::handleFrame(const QByteArray &frame, qint64 receivedNs)
{
    std::optional<SerialLine> garbleFor;
    if (!hearsClient(&garbleFor))
        return;
    // A frame is the unit byte, then the PDU, then two CRC bytes. An 8-byte read request therefore
    // gives a 5-byte PDU.
    const int unit = std::uint8_t(frame[0]);
    SimDevice *device = units_.find(unit);
    // Frames for units not in the set get no reply and are not counted in requests_.
    if (!device)
        return;
    // 1-based request number that selects the faults planned for this request.
    const qint64 index = ++requests_;
    const QByteArray pdu = frame.mid(1, frame.size() - 3);

    // Close is checked before Drop, so when both are planned for one request the link is closed.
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
    // A planned exception replaces the device call entirely, so the device never sees this
    // request.
    if (const auto code = faults_.exceptionCode(index)) {
        reply.pdu = ExceptionPdu(std::uint8_t(pdu[0]), std::uint8_t(*code));
        reply.exceptionCode = *code;
    } else {
        reply = device->handle(pdu);
    }
    // The log records the request even when no reply follows.
    if (log_)
        log_->write(WriteLogLine(pdu, reply.exceptionCode));
    if (reply.pdu.isEmpty())
        return;

    QByteArray out;
    const bool wrongUnit = faults_.has(FaultKind::Unit, index);
    // unit%247+1 always names a different id within 1..247. For example, 1 becomes 2 and 247
    // becomes 1.
    out.append(char(wrongUnit ? unit % 247 + 1 : unit));
    out.append(reply.pdu);
    out = WithCrc(out);
    if (faults_.has(FaultKind::Crc, index))
        out[out.size() - 2] = char(std::uint8_t(out[out.size() - 2]) ^ 0xFF);
    if (garbleFor)
        out = ReadAcrossLines(out, ownLine(), *garbleFor);

    const auto lateMs = faults_.lateMs(index);
    Outgoing o;
    o.bytes = out;
    const qint64 waitNs = qint64(std::max(faults_.delayMs(index), lateMs.value_or(0))) * kNsPerMs;
    // In line mode a reply never starts sooner than the turnaround after the request.
    o.dueNs = receivedNs + (lineMode() ? std::max(waitNs, settings_.turnaroundNs) : waitNs);
    // A late reply does not keep order, so replies to later requests may overtake it.
    o.keepsOrder = !lateMs;
    o.bytewise = faults_.has(FaultKind::Bytewise, index);
    o.dropLinkAfter = reply.restart;

    LineDamage damage;
    if (chaos_)
        damage = chaos_->next(out, unit);
    // Duplication is keyed on repliesMade_, which counts replies built, and applies only when
    // chaos left the reply undamaged.
    if (const auto dup = faults_.dupOf(++repliesMade_); dup && damage.harm == LineHarm::None) {
        damage.harm = LineHarm::Twice;
        damage.bytes = out;
        damage.gapMs = dup->second;
    }
    if (damage.harm == LineHarm::None)
        enqueue(o);
    else
        enqueueDamaged(o, damage, receivedNs);
    // In line mode pumpLine calls pump once the due frames have been handled.
    if (!lineMode())
        pump();
}

// Reads the client's current serial settings from the slave side. Unknown settings count as heard;
// OtherFrame is never heard; OtherSpeed is heard only with mismatchGarbage, and then garbleFor
// receives the client's line.
bool SimServer::hearsClient(std::optional<SerialLine> *garbleFor) const
{
    if (!lineMode() || ptySlave_ < 0)
        return true;
    const auto client = ReadSerialLine(ptySlave_);
    if (!client)
        return true;
    const LineMatch match = CompareLines(*client, ownLine());
    if (match != LineMatch::Same && settings_.verbose)
        std::fprintf(stderr, "request on the client's line %d 8%c1, not the device's %d 8%c1: %s\n", client->baud,
                     client->parity, settings_.baud, settings_.parity,
                     match == LineMatch::OtherSpeed && settings_.mismatchGarbage ? "garbage back" : "not heard");
    switch (match) {
    case LineMatch::Same:
        return true;
    case LineMatch::OtherFrame:
        return false;
    case LineMatch::OtherSpeed:
        if (!settings_.mismatchGarbage)
            return false;
        *garbleFor = *client;
        return true;
    }
    return false;
}

void SimServer::enqueueDamaged(Outgoing o, const LineDamage &damage, qint64 receivedNs)
{
    if (settings_.verbose)
        std::fprintf(stderr, "request %lld: reply %s (fault)\n", requests_, qPrintable(damage.describe()));
    const qint64 gapNs = qint64(damage.gapMs) * kNsPerMs;
    switch (damage.harm) {
    case LineHarm::None:
        enqueue(o);
        return;
    case LineHarm::Drop:
        // A device that restarts does so whether its reply is heard or not.
        if (o.dropLinkAfter)
            dropLink();
        return;
    case LineHarm::FlipBit:
    case LineHarm::NoiseInFront:
    case LineHarm::ForeignInFront:
        o.bytes = damage.bytes;
        enqueue(o);
        return;
    // Lands at least gapMs after the request and, being unordered, holds back no later reply.
    case LineHarm::AfterTimeout:
        o.dueNs = std::max(o.dueNs, receivedNs + gapNs);
        o.keepsOrder = false;
        enqueue(o);
        return;
    case LineHarm::Twice: {
        if (gapNs == 0) {
            // With no gap, both copies go out back to back as one entry.
            o.bytes += o.bytes;
            enqueue(o);
            return;
        }
        Outgoing copy = o;
        // Only the first copy drops the link.
        copy.dropLinkAfter = false;
        const qint64 due = enqueue(o);
        // The copy holds no later reply back: it may land anywhere after.
        copy.keepsOrder = false;
        copy.continuation = true;
        // For example, at 9600 baud with even parity an 8-byte reply takes about 9.17 ms, so with
        // a 5 ms gap the copy is due about 14.17 ms after the first.
        copy.dueNs = due + (lineMode() ? lineBytesNs(o.bytes.size()) : 0) + gapNs;
        enqueue(copy);
        return;
    }
    case LineHarm::Split: {
        Outgoing rest = o;
        o.bytes = o.bytes.left(damage.splitAt);
        // The rest, copied before this line, still carries dropLinkAfter, so any link drop follows
        // the last piece.
        o.dropLinkAfter = false;
        const qint64 due = enqueue(o);
        rest.bytes = rest.bytes.mid(damage.splitAt);
        rest.continuation = true;
        rest.dueNs = due + (lineMode() ? lineBytesNs(o.bytes.size()) : 0) + gapNs;
        enqueue(rest);
        return;
    }
    }
}

qint64 SimServer::enqueue(Outgoing o)
{
    // An ordered reply never leaves before an earlier ordered one.
    if (o.keepsOrder)
        for (const Outgoing &q : outgoing_)
            if (q.keepsOrder)
                o.dueNs = std::max(o.dueNs, q.dueNs + (lineMode() ? lineBytesNs(q.bytes.size() + 1) : 0));
    // A reply half written stays in front: its bytes must not mix with others.
    auto from = outgoing_.begin();
    if (from != outgoing_.end() && (from->sent > 0 || from->begun))
        ++from;
    // Inserting before the first strictly later entry keeps entries with equal dueNs in the order
    // they were queued.
    const auto at = std::find_if(from, outgoing_.end(), [&](const Outgoing &q) { return q.dueNs > o.dueNs; });
    outgoing_.insert(at, o);
    return o.dueNs;
}

// Only the head is considered; the loop stops at the first entry not yet due and records its time
// in pendingWakeNs_.
void SimServer::pump()
{
    pendingWakeNs_ = -1;
    while (!outgoing_.isEmpty()) {
        Outgoing &o = outgoing_.head();
        const qint64 now = clock_.nsecsElapsed();
        if (now < o.dueNs) {
            pendingWakeNs_ = o.dueNs;
            break;
        }
        if (lineMode()) {
            if (!o.begun) {
                if (!o.continuation)
                    o.bytes.prepend(noiseBeforeNextReply());
                o.begun = true;
            }
            // Bytes whose stop bit has passed since the reply started.
            qint64 carried = std::min<qint64>(o.bytes.size(), lineBytesDone(now - o.dueNs));
            if (o.bytewise)
                carried = std::min<qint64>(carried, o.sent + 1);
            if (carried > o.sent) {
                writeRaw(o.bytes.mid(o.sent, int(carried - o.sent)));
                o.sent = int(carried);
            }
            if (o.sent < o.bytes.size()) {
                const qint64 chunk = o.bytewise ? 1 : std::max<qint64>(1, lineBytesDone(kLineChunkNs));
                // Sleeps until the end of the next chunk's line time. At 9600 baud the chunk is a
                // single byte, because lineBytesDone gives 0 for 1 ms.
                pendingWakeNs_ = o.dueNs + lineBytesNs(std::min<qint64>(o.bytes.size(), o.sent + chunk));
                if (o.bytewise)
                    pendingWakeNs_ = std::max(pendingWakeNs_, now + kBytewisePauseMs * kNsPerMs);
                // Returns rather than breaks: in line mode pumpLine reads pendingWakeNs_ and arms
                // the timerfd.
                return;
            }
        } else {
            const QByteArray chunk = o.bytewise ? o.bytes.mid(o.sent, 1) : o.bytes.mid(o.sent);
            writeRaw(o.sent == 0 && !o.continuation ? noiseBeforeNextReply() + chunk : chunk);
            o.sent += int(chunk.size());
            if (o.sent < o.bytes.size()) {
                // Under the bytewise fault the head stays in place and is due again 1 ms later,
                // one byte per pass.
                o.dueNs = now + kBytewisePauseMs * kNsPerMs;
                pendingWakeNs_ = o.dueNs;
                break;
            }
        }
        // The flag is copied first because o refers to the head, which dequeue removes.
        const bool dropAfter = o.dropLinkAfter;
        outgoing_.dequeue();
        if (dropAfter) {
            dropLink();
            return;
        }
    }
    if (!lineMode() && pendingWakeNs_ >= 0)
        wakeAt(pendingWakeNs_);
}

// Counts the replies that actually leave, as the noise fault does.
QByteArray SimServer::noiseBeforeNextReply()
{
    // Numbering is 1-based over replies that start; continuation pieces add nothing.
    return faults_.noiseBefore(++repliesSent_) ? QByteArray(1, '\0') : QByteArray();
}

void SimServer::chatter()
{
    // Skipping chatter while a reply is part written keeps 0xFF bytes out of the middle of a
    // reply.
    const bool replyHalfWritten = !outgoing_.isEmpty() && outgoing_.head().sent > 0;
    if (!replyHalfWritten)
        writeRaw(QByteArray(1, kChatterByte));
}

bool SimServer::writeRaw(const QByteArray &bytes)
{
    trace("TX", bytes);
    // Writes go to the TCP client if there is one, else to the pseudo-terminal master. The return
    // is true only when every byte was handed on.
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
    // Clearing both queues means nothing queued before the drop is written afterwards.
    outgoing_.clear();
    incoming_.clear();
    sendTimer_.stop();
    splitter_.clear();
    units_.linkClosed();
    if (client_) {
        // Written replies still leave before the connection closes.
        QTcpSocket *socket = client_;
        client_.clear();
        socket->disconnectFromHost();
        // The disconnect may finish at once when nothing is left to send; otherwise the socket is
        // deleted once it reports disconnected.
        if (socket->state() == QAbstractSocket::UnconnectedState)
            socket->deleteLater();
        else
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // Deferred through the event loop, so the next waiting client is taken after the current
        // handler returns.
        QTimer::singleShot(0, this, &SimServer::takeNextClient);
    } else if (ptyMaster_ >= 0) {
        // On the pseudo-terminal there is no connection to cut, so receive ignores input for
        // kMuteMs instead.
        mutedUntilMs_ = clock_.elapsed() + kMuteMs;
    }
}

void SimServer::trace(const char *direction, const QByteArray &bytes) const
{
    // Prints the direction, then each byte as two hex digits separated by spaces.
    if (settings_.verbose)
        std::fprintf(stderr, "%s %s\n", direction, bytes.toHex(' ').constData());
}

} // namespace qzm::sim
