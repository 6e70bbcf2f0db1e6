// qzm-bench scan: the bus scan against the time the line itself needs.
//
// 1. Addresses 1-247 at one speed and frame (19200 b/s 8E1) on qzm-sim --pty
//    --baud with controllers at 200 and 247, scanning on after the first:
//    the measured time against the physical time, every probe's request on
//    the line + the 3.5-character silence + the reply allowance. Aim 1.1x.
// 2. A controller left at the factory settings (19200 8N1, address 1) with
//    the scan's defaults (every speed and frame): the time to find it, port
//    opening included. Aim under 1 s.
#include "bench/benchsim.h"
#include "app/busscan.h"
#include "modbus/serialportnames.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace
{

// Highest accepted median ratio of measured to physical scan time.
constexpr double kAim = 1.1;
// Highest accepted median time, in seconds, to find the factory-set controller. The comparison is
// strict.
constexpr double kFindAimS = 1.0;
// COM number under which the pty path is pinned. The scan target names this number rather than the
// path.
constexpr int kComNumber = 40;

struct ScanRun {
    double seconds = 0;
    // One per probing signal, used to spread the excess time over the probes.
    int probes = 0;
    // Each entry is "address line text". The caller compares the list, in order, with the expected
    // controllers.
    QStringList found;
    TScanEnd end = TScanEnd::seDone;
    QString endText;
};

// Pins the pseudo-terminal under COM number kComNumber, scans it as an RS485 target and counts the
// probing and found signals. It returns once the scan signals finished. If the scan does not
// start, it returns at once with zero seconds and nothing found.
ScanRun runScan(const QString &ptyPath, const TScanOptions &options)
{
    ScanRun run;
    // The pin has to be in place before the scan starts, so that COM kComNumber resolves to the
    // simulator's pty.
    SerialPortNames::setPinnedPorts({{kComNumber, ptyPath}});
    TBusScan scan;
    TScanTarget target;
    target.interface = itRS485;
    target.comNumber = kComNumber;
    QObject::connect(&scan, &TBusScan::probing, [&](const TScanProgress &) { ++run.probes; });
    QObject::connect(&scan, &TBusScan::found, [&](const TScanFound &f) {
        run.found << QStringLiteral("%1 %2").arg(f.address).arg(ScanPlan::LineText(f.line));
    });
    QEventLoop loop;
    QElapsedTimer clock;
    // The clock is read inside the finished handler, so reading end and endText afterwards is not
    // timed.
    QObject::connect(&scan, &TBusScan::finished, &loop, [&] {
        run.seconds = double(clock.nsecsElapsed()) / 1e9;
        loop.quit();
    });
    clock.start();
    if (!scan.start(target, options))
        return run;
    loop.exec();
    run.end = scan.end();
    run.endText = scan.endText();
    return run;
}

// Upper middle of the sorted copy, 0 when empty.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

} // namespace

int benchScan(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("qzm-bench scan"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "The bus scan on qzm-sim --pty --baud: addresses 1-247 at 19200 b/s 8E1 against the physical time, and the "
        "time to find a controller left at the factory settings."));
    parser.addHelpOption();
    QCommandLineOption allowanceOption(QStringLiteral("allowance"),
                                       QStringLiteral("Reply allowance in ms (default %1).")
                                           .arg(ScanPlan::DefaultAllowanceMs),
                                       QStringLiteral("ms"), QString::number(ScanPlan::DefaultAllowanceMs));
    QCommandLineOption repeatsOption(QStringLiteral("repeats"),
                                     QStringLiteral("Runs of each measurement; the median is printed (default 3)."),
                                     QStringLiteral("n"), QStringLiteral("3"));
    QCommandLineOption simOption(QStringLiteral("sim"), QStringLiteral("qzm-sim to start (default: beside qzm-bench)."),
                                 QStringLiteral("path"));
    parser.addOptions({allowanceOption, repeatsOption, simOption});
    parser.process(app);
    // Allowance in ms, clamped to 0..MaxAllowanceMs. A value that is not a number becomes 0.
    const int allowance = std::clamp(parser.value(allowanceOption).toInt(), 0, ScanPlan::MaxAllowanceMs);
    // At least one run of each measurement.
    const int repeats = std::max(1, parser.value(repeatsOption).toInt());
    const QString simProgram = parser.isSet(simOption)
                                   ? parser.value(simOption)
                                   : QCoreApplication::applicationDirPath() + QStringLiteral("/qzm-sim");
    int failures = 0;

    {
        // Each block owns its simulator only for the block.
        BenchSim sim(true);
        const auto path = sim.startPty(simProgram, {QStringLiteral("--baud"), QStringLiteral("19200"),
                                                    QStringLiteral("--parity"), QStringLiteral("E"),
                                                    QStringLiteral("--unit"), QStringLiteral("200,247")});
        if (!path) {
            std::fprintf(stderr, "qzm-bench: cannot start %s\n", qPrintable(simProgram));
            return 1;
        }
        // One speed and one frame. all keeps the scan going past the controller at 200 so the one
        // at 247 is found too.
        TScanOptions options;
        options.speeds = {19200};
        options.frames = {QStringLiteral("8E1")};
        options.allowanceMs = allowance;
        options.all = true;
        // The physical time comes from a plan built from the same speeds, frames and address range
        // as the scan. TimeLeft's count divided by 1e6 gives the seconds printed.
        const TScanPlan plan =
            ScanPlan::Plan(ScanPlan::LineOrder(options.speeds, options.frames), options.firstAddress, options.lastAddress);
        const double physical = double(ScanPlan::TimeLeft(plan, 0, allowance).count()) / 1e6;
        std::printf("qzm-bench scan: addresses 1-247 at 19200 b/s 8E1, controllers at 200 and 247, allowance %d ms\n",
                    allowance);
        std::printf("%6s %7s %11s %11s %7s %12s  %s\n", "run", "probes", "measured s", "physical s", "ratio",
                    "extra ms/pr", "found");
        std::vector<double> ratios;
        for (int r = 1; r <= repeats; ++r) {
            const ScanRun run = runScan(*path, options);
            const double ratio = run.seconds / physical;
            ratios.push_back(ratio);
            // Time beyond the physical time per probe, in ms. std::max keeps the divisor at least
            // 1 when no probe was seen. For example, 5.2 s against 5.0 s over 250 probes gives 0.8
            // ms.
            std::printf("%6d %7d %11.3f %11.3f %7.3f %12.3f  %s\n", r, run.probes, run.seconds, physical, ratio,
                        (run.seconds - physical) * 1e3 / std::max(1, run.probes), qPrintable(run.found.join(", ")));
            // Both controllers must be reported in this order at this line. Anything else counts
            // as a failure and prints the scan's end text.
            if (run.found != QStringList{"200 19200 b/s 8E1", "247 19200 b/s 8E1"}) {
                std::printf("        wrong result: %s\n", qPrintable(run.endText));
                ++failures;
            }
        }
        const double m = median(ratios);
        std::printf("median ratio %.3f   %s\n\n", m, m <= kAim ? "aim met" : "aim MISSED");
    }

    {
        // This simulator gets no --unit, and the scan has to report it at address 1.
        BenchSim sim(true);
        const auto path = sim.startPty(simProgram, {QStringLiteral("--baud"), QStringLiteral("19200"),
                                                    QStringLiteral("--parity"), QStringLiteral("N")});
        if (!path) {
            std::fprintf(stderr, "qzm-bench: cannot start %s\n", qPrintable(simProgram));
            return 1;
        }
        // Only the allowance is set. Speeds and frames keep the scan's defaults, so the time
        // includes probing lines that do not match.
        TScanOptions options;
        options.allowanceMs = allowance;
        std::printf("qzm-bench scan: a controller at the factory settings (19200 b/s 8N1, address 1), every speed "
                    "and frame\n");
        std::vector<double> times;
        for (int r = 1; r <= repeats; ++r) {
            const ScanRun run = runScan(*path, options);
            times.push_back(run.seconds);
            std::printf("%6d %7d probes %9.1f ms  %s\n", r, run.probes, run.seconds * 1e3,
                        qPrintable(run.found.join(", ")));
            // Exactly one controller, at address 1 and 19200 8N1, must be found.
            if (run.found != QStringList{"1 19200 b/s 8N1"})
                ++failures;
        }
        const double m = median(times);
        std::printf("median %.1f ms   %s\n", m * 1e3, m < kFindAimS ? "aim met" : "aim MISSED");
    }
    return failures == 0 ? 0 : 1;
}
