// qzm-bench line: a profile download over a serial line, against the time the
// line itself needs.
//
// qzm-sim serves its ring on a pseudo-terminal at a given speed (requests
// count as received after their line time, replies leave at the line's pace
// after the turnaround). The sequencer downloads the whole ring over RS-485
// as the main window does. The physical time is what the bytes alone cost:
// every request's and reply's bytes at the line's bits per byte, plus per
// exchange the simulator's turnaround and the silence the RTU line rules ask
// before the next request. Aim: the download within 1.1x of it.
#include "bench/benchhost.h"
#include "bench/benchsim.h"
#include "app/sequencer.h"
#include "modbus/channelserial.h"
#include "modbus/modbusdevice.h"
#include "modbus/serialportnames.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace
{

// Downloads a whole profile ring through TSequencer over a pseudo-terminal that a simulator serves
// at each requested speed, and compares the measured time with the time the bytes and the gaps
// between exchanges need on the line. download pins the pseudo-terminal path to a port number,
// sets up BenchHost for RS-485 at the given speed and parity, and reads the device's traffic
// signal to count requests and bytes and to time each exchange. benchLine starts one simulator per
// speed, computes the physical time from those counts and prints the ratio against kAim.
constexpr int kDefaultEntries = 2000;
constexpr double kAim = 1.1;
// Port number the pseudo-terminal is pinned to.
constexpr int kComNumber = 40;

// The request and byte counts feed the physical time in benchLine. A non-empty error, or an entry
// count other than the ring's, marks the speed as failed.
struct LineRun {
    double seconds = 0;
    qint64 requests = 0;
    qint64 sentBytes = 0;
    qint64 receivedBytes = 0;
    // Medians over the exchanges: request written -> last reply byte read,
    // and last reply byte read -> next request written.
    double exchangeMs = 0;
    double firstByteMs = 0; // request written -> first reply byte read
    double idleMs = 0;
    int entries = 0;
    QString error;
};

LineRun download(const QString &ptyPath, int baud, char parity)
{
    LineRun run;
    // Maps port number kComNumber to the pseudo-terminal path, so the comNumber in the host
    // settings opens it.
    SerialPortNames::setPinnedPorts({{kComNumber, ptyPath}});
    TModbusDevice device;
    BenchHost host;
    host.settings.interface = itRS485;
    host.settings.comNumber = kComNumber;
    host.settings.speed = baud;
    // Builds the frame text from data bits, parity and stop bits: parity 'E' gives "8E1".
    host.settings.frame = QStringLiteral("8%11").arg(QLatin1Char(parity));
    host.settings.modbusAddress = 1;
    TSequencer seq(&device, &host);
    QElapsedTimer clock;
    // Times in nanoseconds since the clock started; -1 means there has been no send or reply yet.
    qint64 sentAt = -1, lastInAt = -1, firstInAt = -1;
    std::vector<double> exchanges, idles, firsts;
    // Each sent chunk counts as one request and closes the previous exchange. If a reply came in
    // after the last send, it records send to last reply byte, last reply byte to now, and send to
    // first reply byte. The final exchange has no send after it, so it is never recorded, and a
    // send with no reply before the next is skipped.
    QObject::connect(&device, &TModbusDevice::traffic, [&](const QByteArray &bytes, bool sent) {
        const qint64 now = clock.nsecsElapsed();
        if (sent) {
            if (sentAt >= 0 && lastInAt > sentAt) {
                exchanges.push_back(double(lastInAt - sentAt) / 1e6);
                idles.push_back(double(now - lastInAt) / 1e6);
                firsts.push_back(double(firstInAt - sentAt) / 1e6);
            }
            sentAt = now;
            // Cleared so that the first chunk read after this send sets the first-byte time.
            firstInAt = -1;
            ++run.requests;
            run.sentBytes += bytes.size();
        } else {
            lastInAt = now;
            if (firstInAt < 0)
                firstInAt = now;
            run.receivedBytes += bytes.size();
        }
    });
    QEventLoop loop;
    QObject::connect(&seq, &TSequencer::operationEnded, &loop, &QEventLoop::quit);
    // The clock starts just before readProfile, so building the device, host and sequencer is not
    // measured.
    clock.start();
    // If the download never starts, operationEnded would never quit the loop, so the function
    // returns at once.
    if (!seq.readProfile(pkFull, 0)) {
        run.error = QStringLiteral("the download did not start");
        return run;
    }
    loop.exec();
    run.seconds = double(clock.nsecsElapsed()) / 1e9;
    // The host's error text becomes the run's error; benchLine treats empty text as success.
    run.error = host.error;
    run.entries = int(seq.Profile.size());
    // Returns the upper middle value for an even count, and 0 when no exchange was recorded.
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    run.exchangeMs = median(exchanges);
    run.idleMs = median(idles);
    run.firstByteMs = median(firsts);
    return run;
}

} // namespace

int benchLine(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("qzm-bench line"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "A full profile download through the sequencer over a pseudo-terminal served by qzm-sim at serial line "
        "speeds, against the physical time of the same bytes on the line."));
    parser.addHelpOption();
    QCommandLineOption entriesOption(QStringLiteral("entries"),
                                     QStringLiteral("Profile entries in the ring (default 2000)."),
                                     QStringLiteral("n"), QString::number(kDefaultEntries));
    QCommandLineOption speedsOption(QStringLiteral("speeds"),
                                    QStringLiteral("Comma-separated line speeds (default 9600,19200,115200)."),
                                    QStringLiteral("list"), QStringLiteral("9600,19200,115200"));
    QCommandLineOption parityOption(QStringLiteral("parity"), QStringLiteral("E, O or N (default E)."),
                                    QStringLiteral("p"), QStringLiteral("E"));
    QCommandLineOption turnaroundOption(QStringLiteral("turnaround"),
                                        QStringLiteral("Simulator's turnaround in ms (default 1)."),
                                        QStringLiteral("ms"), QStringLiteral("1"));
    QCommandLineOption simOption(QStringLiteral("sim"), QStringLiteral("qzm-sim to start (default: beside qzm-bench)."),
                                 QStringLiteral("path"));
    parser.addOptions({entriesOption, speedsOption, parityOption, turnaroundOption, simOption});
    parser.process(app);

    const int entries = std::max(1, parser.value(entriesOption).toInt());
    const QByteArray parityText = parser.value(parityOption).toUpper().toLatin1();
    // Only N or O are taken as given; anything else, such as "x", becomes E.
    const char parity = parityText == "N" || parityText == "O" ? parityText[0] : 'E';
    const double turnaroundMs = std::max(0.0, parser.value(turnaroundOption).toDouble());
    const QString simProgram = parser.isSet(simOption)
                                   ? parser.value(simOption)
                                   : QCoreApplication::applicationDirPath() + QStringLiteral("/qzm-sim");
    // One start bit, 8 data bits, a parity bit and one stop bit make 11 bits; without parity it is
    // 10.
    const int bitsPerByte = parity == 'N' ? 10 : 11;

    std::printf("qzm-bench line: %d entries, 8%c1 (%d bits a byte), turnaround %.3g ms\n", entries, parity,
                bitsPerByte, turnaroundMs);
    std::printf("%8s %9s %9s %11s %11s %7s %12s %12s %10s %11s %12s\n", "baud", "requests", "bytes", "measured s",
                "physical s", "ratio", "extra ms/req", "exchange ms", "idle ms", "1st byte ms", "median ratio");
    int failures = 0;
    // Empty parts are skipped, so "9600,,19200" runs two speeds.
    for (const QString &speedText : parser.value(speedsOption).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const int baud = speedText.trimmed().toInt();
        // A speed that is not a positive number stops the whole bench with exit code 2.
        if (baud <= 0) {
            std::fprintf(stderr, "qzm-bench: bad speed \"%s\"\n", qPrintable(speedText));
            return 2;
        }
        BenchSim sim(true);
        // startPty returns the pseudo-terminal path of the simulator, or nothing if it could not
        // be started.
        const auto path = sim.startPty(simProgram, {QStringLiteral("--ring"), QString::number(entries),
                                                    QStringLiteral("--baud"), QString::number(baud),
                                                    QStringLiteral("--parity"), QString(QLatin1Char(parity)),
                                                    QStringLiteral("--turnaround"), QString::number(turnaroundMs)});
        if (!path) {
            std::fprintf(stderr, "qzm-bench: cannot start %s\n", qPrintable(simProgram));
            return 1;
        }
        const LineRun run = download(*path, baud, parity);
        // A download that returns fewer entries than the ring holds counts as a failure even when
        // no error was reported.
        if (!run.error.isEmpty() || run.entries != entries) {
            std::printf("%8d failed: %s (%d entries)\n", baud, qPrintable(run.error), run.entries);
            ++failures;
            continue;
        }
        // The RTU silence for this speed, converted to seconds by dividing its count by 1e6.
        const double silenceS = double(SerialChannel::silentIntervalFor(baud).count()) / 1e6;
        // For example, 1000 bytes at 9600 baud with 11 bits a byte take 1000 × 11 / 9600, about
        // 1.146 s. Each request then adds the turnaround and the silence.
        const double physical = double(run.sentBytes + run.receivedBytes) * bitsPerByte / baud +
                                double(run.requests) * (turnaroundMs / 1e3 + silenceS);
        const double ratio = run.seconds / physical;
        // The median ratio divides (exchange + idle), turned into seconds, by one request's share
        // of the physical time. For example, 40 ms + 5 ms against 44 ms gives about 1.023,
        // unaffected by single slow exchanges.
        std::printf("%8d %9lld %9lld %11.3f %11.3f %7.3f %12.3f %12.3f %10.3f %11.3f %12.3f   %s\n", baud, run.requests,
                    run.sentBytes + run.receivedBytes, run.seconds, physical, ratio,
                    (run.seconds - physical) * 1e3 / double(run.requests), run.exchangeMs, run.idleMs, run.firstByteMs,
                    (run.exchangeMs + run.idleMs) / 1e3 / (physical / double(run.requests)),
                    ratio <= kAim ? "aim met" : "aim MISSED");
        std::fflush(stdout);
    }
    std::printf("physical: (request + reply bytes) x bits a byte / baud + per request the turnaround and the RTU "
                "silence (3.5 characters of 11 bits, 1.75 ms above 19200 b/s); aim: within %.1fx\n"
                "exchange: median from a request written to its reply's last byte read; idle: median from there "
                "to the next request written; 1st byte: from a request written to its reply's first byte read;\n"
                "median ratio: (exchange + idle) against the physical time of one request, free of load spikes\n",
                kAim);
    // Returns 1 if any speed failed. A missed aim alone still returns 0.
    return failures == 0 ? 0 : 1;
}
