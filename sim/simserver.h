#pragma once

// Carries the simulated controller's frames over TCP or a pseudo-terminal:
// cuts requests out of the byte stream, applies the faults, queues replies
// (delayed, late or byte by byte when asked) and logs writes.

#include "sim/faultplan.h"
#include "sim/ptylinecheck.h"
#include "sim/linechaos.h"
#include "sim/rtuframe.h"
#include "sim/simdevice.h"
#include "sim/units.h"
#include "sim/writelog.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QQueue>
#include <QString>
#include <QTimer>

#include <memory>
#include <optional>

class QSocketNotifier;
class QTcpServer;
class QTcpSocket;

namespace qzm::sim
{

struct ServerSettings {
    bool pty = false;
    QString bind = QStringLiteral("127.0.0.1");
    int port = 1502;
    int unit = 1;
    bool verbose = false;
    // With a pseudo-terminal: serial line speed, 0 for none.
    int baud = 0;
    char parity = 'E'; // E, O, N, M or S
    // A client on another speed gets garbage instead of silence.
    bool mismatchGarbage = false;
    qint64 turnaroundNs = 1000000;
};

class SimServer : public QObject
{
    Q_OBJECT
public:
    // One controller answering as settings.unit.
    SimServer(const ServerSettings &settings, SimDevice &device, const FaultPlan &faults, WriteLog *log,
              QObject *parent = nullptr);
    // A bus of controllers (not owned); settings.unit is ignored.
    SimServer(const ServerSettings &settings, SimUnits &units, const FaultPlan &faults, WriteLog *log,
              QObject *parent = nullptr);
    ~SimServer() override;

    // Listens or opens the pseudo-terminal. On success `firstLine` is the
    // line to print ("LISTEN 127.0.0.1:1502" or "PTY /dev/pts/5").
    bool start(QString *firstLine, QString *error);
    qint64 requestCount() const { return requests_; }

private:
    // Sorted by dueMs, but a half-written head stays the head until done.
    struct Outgoing {
        QByteArray bytes;
        qint64 dueNs = 0; // on clock_; with a line speed, when its first byte starts
        bool keepsOrder = true; // false: a late reply, neither waits nor holds back
        bool bytewise = false;
        bool dropLinkAfter = false;
        // The second copy or the second part of a reply: no noise in front,
        // and it does not count as a reply sent.
        bool continuation = false;
        bool begun = false;
        int sent = 0;
    };

    bool startTcp(QString *firstLine, QString *error);
    bool startPty(QString *firstLine, QString *error);
    void takeNextClient();
    void clientGone();
    void readPty();
    void receive(const QByteArray &bytes);
    void handleFrame(const QByteArray &frame, qint64 receivedNs);
    // Whether the device hears the client's line; on another speed with the
    // garbage option `garbleFor` is the line the reply must be read on.
    bool hearsClient(std::optional<SerialLine> *garbleFor) const;
    SerialLine ownLine() const { return SerialLine{settings_.baud, settings_.parity, 8}; }
    bool lineMode() const { return settings_.baud > 0; }
    int bitsPerByte() const;
    // Line time of `bytes` bytes, and the bytes the line carries in `ns`.
    qint64 lineBytesNs(qint64 bytes) const;
    qint64 lineBytesDone(qint64 ns) const;
    void wakeAt(qint64 dueNs);
    void lineTick();
    void pumpLine();
    // Returns when the reply is due after the queue's order is applied.
    qint64 enqueue(Outgoing o);
    // Queues a reply as the line fault (chaos or dup) chose to spoil it.
    void enqueueDamaged(Outgoing o, const LineDamage &damage, qint64 receivedNs);
    void pump();
    QByteArray noiseBeforeNextReply();
    void chatter();
    bool writeRaw(const QByteArray &bytes);
    void dropLink();
    void trace(const char *direction, const QByteArray &bytes) const;

    ServerSettings settings_;
    std::unique_ptr<SimUnits> ownUnits_;
    SimUnits &units_;
    FaultPlan faults_;
    WriteLog *log_;

    QTcpServer *server_ = nullptr;
    QPointer<QTcpSocket> client_;
    int ptyMaster_ = -1;
    int ptySlave_ = -1;
    QSocketNotifier *ptyNotifier_ = nullptr;

    QElapsedTimer clock_;
    RequestSplitter splitter_;
    qint64 lastByteMs_ = 0;
    qint64 mutedUntilMs_ = 0;
    qint64 requests_ = 0;
    qint64 repliesSent_ = 0;
    qint64 repliesMade_ = 0; // counted by the dup fault
    std::optional<LineChaos> chaos_;
    QQueue<Outgoing> outgoing_;
    qint64 pendingWakeNs_ = -1; // when the head of outgoing_ wants to go on
    QTimer sendTimer_;
    QTimer chatterTimer_;

    // Line speed: requests whose bytes are still crossing the line, and a
    // timer precise to the microsecond that paces them and the replies.
    struct Incoming {
        QByteArray frame;
        qint64 receivedNs = 0;
    };
    QQueue<Incoming> incoming_;
    qint64 rxLineFreeNs_ = 0;
    int lineTimer_ = -1;
    QSocketNotifier *lineTimerNotifier_ = nullptr;
};

} // namespace qzm::sim
