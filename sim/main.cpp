// qzm-sim: the compensation controller simulator.

#include "sim/profilering.h"
#include "sim/simdevice.h"
#include "sim/simoptions.h"
#include "sim/simserver.h"
#include "sim/units.h"
#include "sim/writelog.h"

#include "modbus/numberlocale.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

using namespace qzm::sim;

namespace
{

// Socket pair used as a self-pipe: the signal handler writes to [1] and the event loop reads from
// [0]; both are -1 until InstallSignalHandlers succeeds.
int gSignalPipe[2] = {-1, -1};

void OnSignal(int)
{
    // Does nothing but write one byte, since write is async-signal-safe while quitting the
    // application from inside a handler is not.
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(gSignalPipe[1], &byte, 1);
}

// Signals end the event loop from the loop itself, so that everything is
// closed and flushed in order.
bool InstallSignalHandlers(QCoreApplication &app)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, gSignalPipe) != 0)
        return false;
    auto *notifier = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [notifier] {
        // Disabled first, so later signals only add bytes that nobody reads; the first one ends
        // the loop.
        notifier->setEnabled(false);
        char byte;
        [[maybe_unused]] const ssize_t n = ::read(gSignalPipe[0], &byte, 1);
        QCoreApplication::quit();
    });
    struct sigaction action {
    };
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets system calls interrupted by the signal resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    return true;
}

QString UnitsText(const QList<int> &units)
{
    QStringList ids;
    for (const int unit : units)
        ids << QString::number(unit);
    return ids.join(QLatin1Char(','));
}

int Fail(const QString &text)
{
    std::fprintf(stderr, "qzm-sim: %s\n", qPrintable(text));
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    UseCNumberFormats();
    QString error;
    // Options are parsed before anything is opened, so bad arguments and a help request exit
    // without touching files or sockets.
    const auto options = ParseSimOptions(QCoreApplication::arguments(), &error);
    if (!options)
        return Fail(error);
    if (options->help) {
        std::fputs(qPrintable(SimHelpText()), stdout);
        return 0;
    }
    // The ring is built from the current time and optionally dumped before the units and server
    // exist, so the dump shows the same ring the units are given.
    const auto ring = ProfileRing::create(options->ring, QDateTime::currentDateTime(), &error);
    if (!ring)
        return Fail(error);
    if (!options->dumpProfile.isEmpty() && !ring->writeDump(options->dumpProfile, &error))
        return Fail(QStringLiteral("cannot write %1: %2").arg(options->dumpProfile, error));
    WriteLog log;
    if (!options->writeLog.isEmpty() && !log.open(options->writeLog, &error))
        return Fail(QStringLiteral("cannot open %1: %2").arg(options->writeLog, error));
    // Installed only once the setup that can fail is done; from here on a signal makes app.exec
    // return normally, so the server and log are destroyed in order.
    if (!InstallSignalHandlers(app))
        return Fail(QStringLiteral("cannot install the signal handlers"));

    SimUnits units(options->units, options->device, *ring);
    ServerSettings serverSettings;
    serverSettings.pty = options->pty;
    serverSettings.bind = options->bind;
    serverSettings.port = options->port;
    serverSettings.unit = options->unit;
    serverSettings.verbose = options->verbose;
    serverSettings.baud = options->baud;
    serverSettings.parity = options->parity;
    serverSettings.mismatchGarbage = options->mismatchGarbage;
    // Rounds to the nearest nanosecond: 1.75 ms becomes 1750000 ns.
    serverSettings.turnaroundNs = qint64(options->turnaroundMs * 1e6 + 0.5);
    // Without a write-log path the server gets no log at all rather than an unopened one.
    SimServer server(serverSettings, units, options->faults, options->writeLog.isEmpty() ? nullptr : &log);
    QString firstLine;
    if (!server.start(&firstLine, &error))
        return Fail(error);
    // The first line goes to stdout and is flushed at once, since stdout is fully buffered when it
    // is a pipe; the summary goes to stderr.
    std::printf("%s\n", qPrintable(firstLine));
    std::fflush(stdout);
    std::fprintf(stderr,
                 "qzm-sim: firmware %s, unit %s, profile ring %d slots, %d filled, last %d, every %d min from %s\n",
                 qPrintable(options->firmware), qPrintable(UnitsText(options->units)), ring->slotCount(), ring->filled(), ring->lastSlot(),
                 ring->periodMin(), qPrintable(ring->start().toString(QStringLiteral("yyyy-MM-dd HH:mm"))));
    const int code = app.exec();
    // Printed once the event loop has ended, whether by a signal or otherwise.
    std::fprintf(stderr, "qzm-sim: stopped after %lld requests\n", server.requestCount());
    return code;
}
