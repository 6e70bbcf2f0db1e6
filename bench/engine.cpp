// qzm-bench engine: how much the Modbus engine adds to a round trip.
//
// The same request goes to the same device, once through TModbusDevice (each
// request issued from the previous reply's signal, as the program's chains
// do) and once through a plain blocking socket that writes the frame and
// reads the reply. Against a device that answers at once the difference is
// the engine's own time per request; against one that answers after 1 ms it
// should vanish in the line time.
#include "bench/benchsim.h"
#include "bench/benchsocket.h"
#include "modbus/codec.h"
#include "modbus/modbusdevice.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <optional>


namespace
{


// Measures how many round trips per second one Modbus request makes through TModbusDevice and
// through a blocking PlainSocket sending the same frame, and prints the time the engine adds per
// request. benchEngine reads the options and, unless --host is given, starts a simulator for each
// device kind. For each Request it alternates short runEngine and runPlainSocket runs, keeping the
// fastest of each. printRow derives the ratio and the added microseconds and judges the aim for
// that device. Both runners skip warmUp round trips before their clock starts and stop at the
// first check after the measuring time is up.
enum class Request { HoldingRegs, FileRecord };

// The names printed here match the calls issued in runEngine and the frames built by requestFrame.
const char *requestName(Request request)
{
    return request == Request::HoldingRegs ? "ReadHoldingRegs(1, 27)" : "ReadFileRecord(1, 0, 40)";
}

// The bytes runPlainSocket sends. Device address 1 here matches setDeviceID(1) in runEngine.
QByteArray requestFrame(Request request)
{
    using namespace qzm::modbus;
    if (request == Request::HoldingRegs)
        return BuildRequest(1, ModbusFunction::ReadHoldingRegs, 1, 27);
    return BuildReadFileRecord(1, ModbusFunction::ReadFileRecord, 1, 40, 0);
}


// A non-empty error marks a failed run. printRow then prints only the error and none of the
// counts.
struct Run {
    qint64 roundTrips = 0;
    double seconds = 0;
    QString error;
    // A run whose clock never ran keeps seconds at 0 and reports 0 per second.
    double perSecond() const { return seconds > 0 ? double(roundTrips) / seconds : 0; }
};

// Round trips through the engine for `seconds`, after `warmUp` unmeasured ones.
Run runEngine(const Endpoint &at, Request request, double seconds, int warmUp)
{
    Run run;
    TModbusDevice dev;
    // The engine talks to the endpoint over Ethernet as device 1, the same address the plain frame
    // carries.
    dev.setInterfaceType(TModbusInterface::mbiEthernet);
    dev.setEthIP(at.host);
    dev.setEthPort(at.port);
    dev.setDeviceID(1);

    // A nested loop that runs until a disconnect, an error or the guard timer quits it. All the
    // requests and replies happen inside it.
    QEventLoop loop;
    QElapsedTimer clock;
    qint64 done = 0;
    const auto issue = [&dev, request] {
        if (request == Request::HoldingRegs)
            dev.ReadHoldingRegs(1, 27);
        else
            dev.ReadFileRecord(1, 0, 40);
    };
    // Counts every reply. The clock starts at reply number warmUp, so with 50 the first 50 replies
    // are not measured. The first reply seen after the time limit ends the run: roundTrips is done
    // - warmUp, and seconds is the clock's actual reading, which is a little over the limit.
    const auto replied = [&] {
        ++done;
        if (done == warmUp)
            clock.start();
        if (done > warmUp && clock.nsecsElapsed() >= qint64(seconds * 1e9)) {
            run.roundTrips = done - warmUp;
            run.seconds = double(clock.nsecsElapsed()) / 1e9;
            // No further request is issued after this. The loop quits on OnDisconnect.
            dev.Disconnect();
            return;
        }
        issue();
    };
    // The loop is the context object, so these connections are dropped when it is destroyed at the
    // end of the function.
    QObject::connect(&dev, &TModbusDevice::OnReadHoldingRegs, &loop, replied);
    QObject::connect(&dev, &TModbusDevice::OnReadFileRecord, &loop, replied);
    // The first request goes out only once the connection is up. Each later one is issued from the
    // previous reply, so requests go one at a time.
    QObject::connect(&dev, &TModbusDevice::OnConnect, &loop, issue);
    QObject::connect(&dev, &TModbusDevice::OnDisconnect, &loop, &QEventLoop::quit);
    QObject::connect(&dev, &TModbusDevice::OnError, &loop, [&](int code) {
        run.error = QStringLiteral("engine error %1").arg(code);
        dev.ForceDisconnect();
        loop.quit();
    });
    // A guard of the measuring time plus 30 s. If neither a disconnect nor an error has ended the
    // loop by then, it records an error and quits.
    QTimer::singleShot(int(seconds * 1000) + 30000, &loop, [&] {
        run.error = QStringLiteral("engine run did not finish");
        dev.ForceDisconnect();
        loop.quit();
    });
    dev.Connect();
    loop.exec();
    return run;
}

// The same round trips through a blocking socket: write, read the reply.
Run runPlainSocket(const Endpoint &at, Request request, double seconds, int warmUp)
{
    Run run;
    PlainSocket socket;
    // connectTo returns an error text. Empty text means the socket is connected and the run goes
    // on.
    run.error = socket.connectTo(at);
    if (!run.error.isEmpty())
        return run;

    const QByteArray frame = requestFrame(request);
    QElapsedTimer clock;
    // Uses the same counting as runEngine, with done counting finished round trips: the clock
    // starts after warmUp of them, and the time check comes before each send.
    for (qint64 done = 0;; ++done) {
        if (done == warmUp)
            clock.start();
        if (done > warmUp && clock.nsecsElapsed() >= qint64(seconds * 1e9)) {
            run.roundTrips = done - warmUp;
            run.seconds = double(clock.nsecsElapsed()) / 1e9;
            break;
        }
        // roundTrip writes the frame and waits for the reply. A false result ends the run with an
        // error.
        if (!socket.roundTrip(frame)) {
            run.error = QStringLiteral("socket failed");
            break;
        }
    }
    return run;
}

void printRow(const QString &device, Request request, const Run &engine, const Run &plain, bool delayed)
{
    if (!engine.error.isEmpty() || !plain.error.isEmpty()) {
        std::printf("%-12s %-26s  failed: %s\n", qPrintable(device), requestName(request),
                    qPrintable(engine.error.isEmpty() ? plain.error : engine.error));
        return;
    }
    // A ratio above 1 means the plain socket completed more round trips per second than the
    // engine.
    const double ratio = plain.perSecond() / engine.perSecond();
    // The difference of the per-request times in microseconds. For example, 5000/s through the
    // engine and 6000/s plain give 200 - 166.7, about 33.3 µs added.
    const double addedUs = (1.0 / engine.perSecond() - 1.0 / plain.perSecond()) * 1e6;
    // Against the delayed device the aim is a ratio of at most 1.1; against the instant one it is
    // under 100 µs added per request.
    const bool met = delayed ? ratio <= 1.1 : addedUs < 100.0;
    std::printf("%-12s %-26s %10.0f %10.0f %8.3f %12.1f   %s\n", qPrintable(device), requestName(request),
                engine.perSecond(), plain.perSecond(), ratio, addedUs,
                delayed ? (met ? "ratio aim met" : "ratio aim MISSED")
                        : (met ? "added-time aim met" : "added-time aim MISSED"));
    // Flushing shows each row as soon as it is done, even when the output is piped.
    std::fflush(stdout);
}

} // namespace

int benchEngine(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("qzm-bench engine"));
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Round trips per second of ReadHoldingRegs(1, 27) and of a 40-register Read File Record "
                       "through the engine and through a plain blocking socket sending the same frame, against a "
                       "qzm-sim answering at once and one answering after 1 ms (or against --host/--port)."));
    parser.addHelpOption();
    QCommandLineOption hostOption(QStringLiteral("host"),
                                  QStringLiteral("RTU-over-TCP device to use instead of qzm-sim."),
                                  QStringLiteral("host"));
    QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("TCP port of --host (default 502)."),
                                  QStringLiteral("port"), QStringLiteral("502"));
    QCommandLineOption secondsOption(QStringLiteral("seconds"),
                                     QStringLiteral("Measuring time per request kind and method (default 5)."),
                                     QStringLiteral("s"), QStringLiteral("5"));
    QCommandLineOption roundsOption(QStringLiteral("rounds"),
                                    QStringLiteral("Runs of each kind, taking turns; the best counts (default 5)."),
                                    QStringLiteral("n"), QStringLiteral("5"));
    QCommandLineOption simOption(QStringLiteral("sim"), QStringLiteral("qzm-sim to start (default: beside qzm-bench)."),
                                 QStringLiteral("path"));
    parser.addOptions({hostOption, portOption, secondsOption, roundsOption, simOption});
    parser.process(app);

    const double seconds = qMax(0.1, parser.value(secondsOption).toDouble());
    const int rounds = qMax(1, parser.value(roundsOption).toInt());
    // A fixed number of unmeasured round trips at the start of every run, for the engine and the
    // socket alike.
    const int warmUp = 50;
    const QString simProgram = parser.isSet(simOption)
                                   ? parser.value(simOption)
                                   : QCoreApplication::applicationDirPath() + QStringLiteral("/qzm-sim");

    // delayed selects which aim printRow applies. simArgs are passed to the simulator started for
    // this device.
    struct Device {
        QString name;
        QStringList simArgs;
        bool delayed;
    };
    QList<Device> devices;
    // With --host there is a single row, judged by the added-time aim. Without it, two simulators
    // run in turn: one that answers at once and one that delays each answer by 1 ms.
    if (parser.isSet(hostOption))
        devices << Device{QStringLiteral("device"), {}, false};
    else
        devices << Device{QStringLiteral("instant"), {}, false}
                << Device{QStringLiteral("delay 1 ms"), {QStringLiteral("--fault"), QStringLiteral("delay:1")}, true};

    // Each run lasts seconds / rounds, so the defaults of 5 s and 5 rounds give 1 s runs.
    std::printf("qzm-bench engine: %d rounds of %.2f s per method, best round kept, %d warm-up round trips each\n",
                rounds, seconds / rounds, warmUp);
    std::printf("%-12s %-26s %10s %10s %8s %12s\n", "device", "request", "engine/s", "socket/s", "ratio",
                "added us/req");
    int failures = 0;
    for (const Device &device : devices) {
        // A simulator is started only for this device's iteration. With --host it stays null and
        // the endpoint comes from the options.
        std::unique_ptr<BenchSim> sim;
        Endpoint at{parser.value(hostOption), quint16(parser.value(portOption).toUInt())};
        if (!parser.isSet(hostOption)) {
            sim = std::make_unique<BenchSim>();
            // start returns the endpoint the simulator listens on. An empty result ends the whole
            // bench with exit code 1.
            const std::optional<Endpoint> listening = sim->start(simProgram, device.simArgs);
            if (!listening) {
                std::fprintf(stderr, "qzm-bench: cannot start %s\n", qPrintable(simProgram));
                return 1;
            }
            at = *listening;
        }
        for (Request request : {Request::HoldingRegs, Request::FileRecord}) {
            // Short runs of each kind in turn, the best of each kept, so that a
            // burst of load elsewhere on the machine spoils one run, not the figure.
            // The simulator serves one client at a time: the engine's link is
            // closed before the plain socket connects.
            Run engine, plain;
            // The rounds stop as soon as either method has kept a failed run.
            for (int round = 0; round < rounds && engine.error.isEmpty() && plain.error.isEmpty(); ++round) {
                const Run e = runEngine(at, request, seconds / rounds, warmUp);
                const Run p = runPlainSocket(at, request, seconds / rounds, warmUp);
                // A failed run always replaces the kept one, so the failure gets reported.
                // Otherwise only a faster run replaces it.
                if (!e.error.isEmpty() || e.perSecond() > engine.perSecond())
                    engine = e;
                if (!p.error.isEmpty() || p.perSecond() > plain.perSecond())
                    plain = p;
            }
            printRow(device.name, request, engine, plain, device.delayed);
            if (!engine.error.isEmpty() || !plain.error.isEmpty())
                ++failures;
        }
    }
    std::printf("aims: against the 1 ms device the engine within 1.1x of the plain socket; against the instant one "
                "under 100 us added per request\n");
    // Returns 1 if any device and request pair failed. A missed aim alone still returns 0.
    return failures == 0 ? 0 : 1;
}
