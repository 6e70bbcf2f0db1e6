// qzm-bench soak: the online cycle, as the main window runs it, for a long
// time against qzm-sim. Prints cycles per second and the resident memory of
// this process (and of the simulator) at the start, after the warm-up, in
// the middle and at the end; the memory must stay flat once warm.
#include "bench/benchhost.h"
#include "bench/benchsim.h"
#include "app/sequencer.h"
#include "app/sequencerhost.h"
#include "modbus/modbusdevice.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <optional>

namespace
{

// Memory growth from the end of the warm-up to the end that still counts as flat.
constexpr double kFlatPercent = 5.0;

// VmRSS of a process in kB, 0 when it cannot be read.
qint64 residentKb(qint64 pid = 0)
{
    // A positive pid reads that process's status file; 0 or less reads this process's. A file that
    // cannot be opened gives 0.
    QFile status(pid > 0 ? QStringLiteral("/proc/%1/status").arg(pid) : QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    // readLine returns an empty array at the end of the file, which ends the loop.
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
        // For "VmRSS:    12345 kB", mid(6) and trimmed give "12345 kB", and the first
        // space-separated field gives 12345.
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

// The main window's part, reduced to what the online cycle asks for and
// keeping nothing that grows with the number of cycles.
class SoakHost : public BenchHost
{
public:
    // Returned to the sequencer by onlineRunning. Setting it to false is what ends the online
    // cycle.
    bool running = false;
    qint64 cycles = 0;
    // Called after each cycle is counted, so it sees a count that includes that cycle.
    std::function<void()> onCycle;

    void setOnlineRunning(bool r) override { running = r; }
    bool onlineRunning() const override { return running; }
    void onlineCycleDone() override
    {
        ++cycles;
        if (onCycle)
            onCycle();
    }
};



// One printed row: the phase label, cycles done, seconds since the clock started, and the resident
// kB of this process and of the simulator.
struct Sample {
    const char *phase;
    qint64 cycles;
    double seconds;
    qint64 rss;
    qint64 simRss;
};

// The rate is that since the previous sample, so a slowdown shows.
void printSample(const Sample &s, const Sample *previous)
{
    // The first sample has no previous one, so its span and rate are 0.
    const double span = previous ? s.seconds - previous->seconds : 0;
    // For example, 50000 cycles more over 10 s prints 5000.0 cycles/s.
    const double rate = span > 0 ? double(s.cycles - previous->cycles) / span : 0;
    std::printf("%-8s %10lld %10.2f %10.1f %10lld %10lld\n", s.phase, static_cast<long long>(s.cycles), s.seconds, rate,
                static_cast<long long>(s.rss), static_cast<long long>(s.simRss));
    std::fflush(stdout);
}

} // namespace

int benchSoak(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("qzm-bench soak"));
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Runs the online cycle (six input-register blocks, stored and shown as the window does) "
                       "against qzm-sim on loopback for a number of cycles or a time, and prints cycles per second "
                       "and the resident memory at the start, after the warm-up, in the middle and at the end."));
    parser.addHelpOption();
    QCommandLineOption cyclesOption(QStringLiteral("cycles"), QStringLiteral("Cycles to run (default 100000)."),
                                    QStringLiteral("n"), QStringLiteral("100000"));
    QCommandLineOption secondsOption(QStringLiteral("seconds"),
                                     QStringLiteral("Run for this long instead of a number of cycles."),
                                     QStringLiteral("s"));
    QCommandLineOption hostOption(QStringLiteral("host"),
                                  QStringLiteral("RTU-over-TCP device to use instead of qzm-sim."),
                                  QStringLiteral("host"));
    QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("TCP port of --host (default 502)."),
                                  QStringLiteral("port"), QStringLiteral("502"));
    QCommandLineOption simOption(QStringLiteral("sim"), QStringLiteral("qzm-sim to start (default: beside qzm-bench)."),
                                 QStringLiteral("path"));
    parser.addOptions({cyclesOption, secondsOption, hostOption, portOption, simOption});
    parser.process(app);

    const bool timed = parser.isSet(secondsOption);
    // A timed run lasts at least 1 s.
    const double seconds = timed ? qMax(1.0, parser.value(secondsOption).toDouble()) : 0;
    // A counted run does at least 10 cycles.
    const qint64 cycles = timed ? 0 : qMax<qint64>(10, parser.value(cyclesOption).toLongLong());
    // Caches, pools and the first allocations of every kind settle in the first cycles.
    const qint64 warmUp = timed ? 0 : qMin<qint64>(1000, cycles / 10);
    // A timed run warms up for a tenth of its time. A counted run warms up for a tenth of its
    // cycles, capped at 1000: 100000 gives 1000, 5000 gives 500.
    const double warmUpSeconds = timed ? seconds / 10 : 0;

    QProcess sim;
    Endpoint at{parser.value(hostOption), quint16(parser.value(portOption).toUInt())};
    if (!parser.isSet(hostOption)) {
        const QString program = parser.isSet(simOption)
                                    ? parser.value(simOption)
                                    : QCoreApplication::applicationDirPath() + QStringLiteral("/qzm-sim");
        // The simulator starts only when no --host is given. Its listening endpoint replaces the
        // one from the options.
        const auto listening = StartSim(sim, program, {}, false);
        if (!listening) {
            std::fprintf(stderr, "qzm-bench: cannot start %s\n", qPrintable(program));
            return 1;
        }
        at = *listening;
    }
    // Taken once so each sample can read the simulator's resident memory.
    const qint64 simPid = sim.processId();

    TModbusDevice device;
    SoakHost host;
    host.settings.interface = itEthernet;
    host.settings.ethIP = at.host;
    host.settings.ethPort = at.port;
    host.settings.modbusAddress = 1;
    TSequencer seq(&device, &host);

    if (timed)
        std::printf("qzm-bench soak: online cycle against %s:%u for %.0f s\n", qPrintable(at.host), at.port, seconds);
    else
        std::printf("qzm-bench soak: online cycle against %s:%u, %lld cycles\n", qPrintable(at.host), at.port,
                    static_cast<long long>(cycles));
    std::printf("%-8s %10s %10s %10s %10s %10s\n", "phase", "cycles", "elapsed s", "cycles/s", "RSS kB", "sim kB");

    QElapsedTimer clock;
    // Each sample reads the clock, the host's cycle count and both processes' memory at the moment
    // it is called.
    const auto sample = [&](const char *phase) {
        return Sample{phase, host.cycles, double(clock.nsecsElapsed()) / 1e9, residentKb(), residentKb(simPid)};
    };
    QList<Sample> samples;
    clock.start();
    samples << sample("start");
    printSample(samples.last(), samples.size() > 1 ? &samples[samples.size() - 2] : nullptr);

    // The phases advance only forward, one step per cycle at most: warm-up, then first half, then
    // second half. This gives exactly the samples start, warm, middle and end.
    enum { WarmingUp, FirstHalf, SecondHalf } phase = WarmingUp;
    qint64 warmCycles = 0;
    double warmSeconds = 0;
    // Runs inside each completed cycle. A threshold is checked only in its own phase, so each
    // sample is taken once.
    host.onCycle = [&] {
        const double elapsed = double(clock.nsecsElapsed()) / 1e9;
        // The cycle count and time at the end of the warm-up are kept to compute the final rate
        // without it.
        if (phase == WarmingUp && (timed ? elapsed >= warmUpSeconds : host.cycles >= warmUp)) {
            samples << sample("warm");
            printSample(samples.last(), samples.size() > 1 ? &samples[samples.size() - 2] : nullptr);
            warmCycles = host.cycles;
            warmSeconds = elapsed;
            phase = FirstHalf;
        } else if (phase == FirstHalf && (timed ? elapsed >= seconds / 2 : host.cycles >= cycles / 2)) {
            samples << sample("middle");
            printSample(samples.last(), samples.size() > 1 ? &samples[samples.size() - 2] : nullptr);
            phase = SecondHalf;
        } else if (phase == SecondHalf && (timed ? elapsed >= seconds : host.cycles >= cycles)) {
            samples << sample("end");
            // The window stops the cycle the same way: the button's image.
            host.running = false;
        }
    };

    QEventLoop loop;
    QObject::connect(&seq, &TSequencer::operationEnded, &loop, &QEventLoop::quit);
    // The cycle runs until the host reports it not running. The loop below returns on
    // operationEnded.
    if (!seq.toggleOnline()) {
        std::fprintf(stderr, "qzm-bench: the online cycle did not start\n");
        return 1;
    }
    loop.exec();
    // The simulator is asked to stop and is killed if it has not finished within 5 s.
    if (sim.state() != QProcess::NotRunning) {
        sim.terminate();
        if (!sim.waitForFinished(5000))
            sim.kill();
    }

    // Fewer than four samples means the end threshold was never reached, so the cycle stopped
    // early even if no error text was set.
    if (!host.error.isEmpty() || samples.size() < 4) {
        std::fprintf(stderr, "qzm-bench: the online cycle ended after %lld cycles: %s\n",
                     static_cast<long long>(host.cycles),
                     qPrintable(host.error.isEmpty() ? QStringLiteral("early") : host.error));
        return 1;
    }
    // samples[1] is always the warm sample once four samples exist.
    const Sample &warm = samples[1];
    const Sample &end = samples.last();
    printSample(end, &samples[samples.size() - 2]);
    // Cycles per second counted from the end of the warm-up, so the first cycles do not lower the
    // rate.
    const double rate = double(end.cycles - warmCycles) / (end.seconds - warmSeconds);
    // Percent growth of this process from warm to end. For example, 20000 kB rising to 20600 kB
    // gives +3.00 %. A warm reading of 0 gives 0.
    const double growth = warm.rss > 0 ? 100.0 * double(end.rss - warm.rss) / double(warm.rss) : 0;
    const double simGrowth = warm.simRss > 0 ? 100.0 * double(end.simRss - warm.simRss) / double(warm.simRss) : 0;
    // Only this process's growth decides the result. The simulator's growth is printed but not
    // judged.
    const bool flat = growth <= kFlatPercent;
    // The request rate is six times the cycle rate, one request per input-register block of the
    // cycle.
    std::printf("after warm-up: %.1f cycles/s (%.0f requests/s); RSS %+.2f %% (sim %+.2f %%), aim within %.0f %%: %s\n",
                rate, rate * 6, growth, simGrowth, kFlatPercent, flat ? "met" : "MISSED");
    return flat ? 0 : 1;
}
