// qzm-bench chaos: a long profile download on a noisy line.
//
// qzm-sim answers after 1 ms over TCP and spoils a given share of its
// replies (--fault chaos: dropped, a bit flipped, noise or another unit's
// frame in front, sent twice, split, sent after the time-out). The sequencer
// downloads the whole ring as the main window does. Per rate: the runs that
// ended with exactly the simulator's entries, the runs that produced any
// entry the ring does not hold at that place (wrong data: must never
// happen), and the median time against the fault-free runs.
#include "bench/benchhost.h"
#include "bench/benchsim.h"
#include "app/sequencer.h"
#include "modbus/modbusdevice.h"
#include "modbus/serviceoptions.h"
#include "profile/profileentry.h"
#include "sim/profilering.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

namespace
{

// The defaults behind the command-line options; entries are later clamped to
// 1..ProfileMaxCyclesBack.
constexpr int kDefaultEntries = 2000;
constexpr int kDefaultRuns = 3;
constexpr int kDefaultTimeoutMs = 100;

// The ring as qzm-sim dumped it, oldest first, as the tool stores entries.
QList<TProfile> readDump(const QString &path, int profileSize)
{
    QList<TProfile> entries;
    for (const QList<std::uint16_t> &regs : qzm::sim::ProfileRing::readDump(path)) {
        const QList<quint16> words(regs.begin(), regs.end());
        TProfile e = ProfileFromRegs(words.constData(), int(words.size()));
        // When the device's profile lacks the multiplier, the tool's entries carry the default
        // multiplier, so the dump's entries get it too, or the bytewise comparison would fail.
        if (profileSize != ProfileRegsWithMultiplier)
            e.Multiplier = ProfileDefaultMultiplier;
        entries << e;
    }
    return entries;
}

bool same(const TProfile &a, const TProfile &b)
{
    // Compares the whole TProfile byte by byte, so every field counts, including Multiplier as set
    // in readDump.
    return std::memcmp(&a, &b, sizeof(TProfile)) == 0;
}

// right means an error-free run ended with exactly the ring. wrongData means an entry was not in
// the ring, an entry was kept twice, or an error-free run did not match.
struct ChaosRun {
    double seconds = 0;
    bool right = false;
    bool wrongData = false;
    qint64 requests = 0;
    QString error;
};

ChaosRun download(const Endpoint &at, const QString &dump)
{
    // Reaches `at` over Ethernet at Modbus address 1, counts sent frames through the traffic
    // signal, runs a full profile read in a local event loop until operationEnded, then checks
    // what was kept against the dump.
    ChaosRun run;
    TModbusDevice device;
    BenchHost host;
    host.settings.interface = itEthernet;
    host.settings.ethIP = at.host;
    host.settings.ethPort = at.port;
    host.settings.modbusAddress = 1;
    TSequencer seq(&device, &host);
    QObject::connect(&device, &TModbusDevice::traffic, [&run](const QByteArray &, bool sent) {
        if (sent)
            ++run.requests;
    });
    QEventLoop loop;
    QObject::connect(&seq, &TSequencer::operationEnded, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    clock.start();
    if (!seq.readProfile(pkFull, 0)) {
        run.error = QStringLiteral("the download did not start");
        // A read that does not start returns before the loop, with 0 seconds and no requests.
        return run;
    }
    loop.exec();
    run.seconds = double(clock.nsecsElapsed()) / 1e9;
    run.error = host.error;

    // Every entry kept, finished or not, must be the ring's; a finished run
    // must hold all of them in order.
    const QList<TProfile> ring = readDump(dump, seq.FProfileSize);
    const QList<TProfile> &got = seq.Profile;
    // Each entry must be somewhere in the ring, and no entry may share its DateTime with the one
    // before. The search is linear, so 2000 kept entries against a 2000-slot ring cost up to 4
    // million comparisons.
    for (qsizetype i = 0; i < got.size() && !run.wrongData; ++i) {
        const bool inRing = std::any_of(ring.begin(), ring.end(), [&](const TProfile &e) { return same(e, got[i]); });
        const bool twice = i > 0 && got[i].DateTime == got[i - 1].DateTime;
        run.wrongData = !inRing || twice;
    }
    // A run that ended with an error may stop short and still be correct; only an error-free run
    // must hold the whole ring in order.
    if (run.error.isEmpty()) {
        run.right = got.size() == ring.size() &&
                    std::equal(got.begin(), got.end(), ring.begin(), [](const TProfile &a, const TProfile &b) {
                        return same(a, b);
                    });
        run.wrongData = run.wrongData || !run.right;
    }
    return run;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    // For an even count this takes the upper middle, so {1, 3} gives 3; an empty list gives 0.
    return v[v.size() / 2];
}

} // namespace

int benchChaos(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("qzm-bench chaos"));
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("A profile download through the sequencer from qzm-sim over TCP (answering after 1 ms) that "
                       "spoils a share of its replies (--fault chaos): per rate the runs that finished with exactly "
                       "the simulator's entries, the runs with wrong data (must be 0) and the median time against "
                       "the fault-free runs."));
    parser.addHelpOption();
    QCommandLineOption ratesOption(QStringLiteral("rates"),
                                   QStringLiteral("Faulty replies in a thousand, comma-separated (default 0,10,50)."),
                                   QStringLiteral("list"), QStringLiteral("0,10,50"));
    QCommandLineOption runsOption(QStringLiteral("runs"),
                                  QStringLiteral("Runs per rate, seeded 1..N (default %1).").arg(kDefaultRuns),
                                  QStringLiteral("n"), QString::number(kDefaultRuns));
    QCommandLineOption entriesOption(QStringLiteral("entries"),
                                     QStringLiteral("Profile ring in slots (default %1).").arg(kDefaultEntries),
                                     QStringLiteral("n"), QString::number(kDefaultEntries));
    QCommandLineOption timeoutOption(
        QStringLiteral("timeout"),
        QStringLiteral("Reply time-out in ms, also the guard time (default %1); replies sent after the time-out "
                       "come at one and a half times it.")
            .arg(kDefaultTimeoutMs),
        QStringLiteral("ms"), QString::number(kDefaultTimeoutMs));
    QCommandLineOption simOption(QStringLiteral("sim"), QStringLiteral("qzm-sim to start (default: beside qzm-bench)."),
                                 QStringLiteral("path"));
    parser.addOptions({ratesOption, runsOption, entriesOption, timeoutOption, simOption});
    parser.process(app);

    QList<int> rates;
    for (const QString &r : parser.value(ratesOption).split(QLatin1Char(','), Qt::SkipEmptyParts))
        rates << std::clamp(r.trimmed().toInt(), 0, 1000);
    const int runs = qMax(1, parser.value(runsOption).toInt());
    const int entries = std::clamp(parser.value(entriesOption).toInt(), 1, ProfileMaxCyclesBack);
    // At least one run, and a time-out of at least 10 ms.
    const int timeoutMs = qMax(10, parser.value(timeoutOption).toInt());
    const QString simProgram = parser.isSet(simOption)
                                   ? parser.value(simOption)
                                   : QCoreApplication::applicationDirPath() + QStringLiteral("/qzm-sim");

    // The reply time-out (and with it the guard) comes from service.ini.
    QTemporaryDir options;
    {
        QFile ini(options.filePath(QStringLiteral("service.ini")));
        if (!ini.open(QIODevice::WriteOnly)) {
            std::fprintf(stderr, "qzm-bench: cannot write %s\n", qPrintable(ini.fileName()));
            return 1;
        }
        // The time-out reaches the sequencer only through service.ini, so it is written into a
        // temporary folder that SetFolder then points the service options at.
        ini.write(QStringLiteral("[SERVICE]\r\nModbusTimeout=%1\r\n").arg(timeoutMs).toLatin1());
    }
    TServiceConf::SetFolder(options.path());

    std::printf("qzm-bench chaos: %d-entry profile download from qzm-sim over TCP, device answering after 1 ms;\n"
                "reply time-out and guard %d ms, replies sent after the time-out come after %d ms\n",
                entries, timeoutMs, timeoutMs * 3 / 2);
    std::printf("%11s %6s %6s %11s %9s %9s %10s\n", "faulty/1000", "runs", "right", "wrong data", "requests",
                "median s", "x 0/1000");
    std::fflush(stdout);

    int wrong = 0;
    std::optional<double> faultFree;
    for (int rate : rates) {
        int right = 0, wrongHere = 0;
        qint64 requests = 0;
        std::vector<double> times;
        QString firstError;
        for (int seed = 1; seed <= runs; ++seed) {
            // A fresh simulator for each run, stopped when `sim` goes at the end of the iteration.
            // The seed passed in the chaos fault keeps the runs of one rate apart.
            BenchSim sim(true);
            // A separate dump per rate and seed, so each run is checked against its own ring.
            const QString dump = options.filePath(QStringLiteral("ring-%1-%2.txt").arg(rate).arg(seed));
            const auto at = sim.start(
                simProgram, {QStringLiteral("--ring"), QString::number(entries), QStringLiteral("--dump-profile"), dump,
                             QStringLiteral("--fault"), QStringLiteral("delay:1"), QStringLiteral("--fault"),
                             QStringLiteral("chaos:%1:%2:%3").arg(seed).arg(rate).arg(timeoutMs * 3 / 2)});
            if (!at) {
                std::fprintf(stderr, "qzm-bench: cannot start %s\n", qPrintable(simProgram));
                return 1;
            }
            const ChaosRun run = download(*at, dump);
            right += run.right ? 1 : 0;
            wrongHere += run.wrongData ? 1 : 0;
            requests += run.requests;
            times.push_back(run.seconds);
            if (firstError.isEmpty() && !run.error.isEmpty())
                firstError = run.error;
        }
        const double t = median(times);
        // The first rate-0 row becomes the baseline. Until one has been seen, the ratio column
        // shows "-", so with rates 10,0 the first row has no ratio.
        if (rate == 0 && !faultFree)
            faultFree = t;
        std::printf("%11d %6d %6d %11d %9lld %9.2f %10s\n", rate, runs, right, wrongHere,
                    static_cast<long long>(requests / runs), t,
                    faultFree ? qPrintable(QString::number(t / *faultFree, 'f', 2)) : "-");
        if (!firstError.isEmpty())
            std::printf("%11s first error: %s\n", "", qPrintable(firstError.section(u'\n', 0, 0)));
        std::fflush(stdout);
        wrong += wrongHere;
    }
    std::printf("requests: sent per run on average; wrong data must be 0 (every entry kept is the ring's, once)\n");
    // Any wrong data at any rate gives exit code 1.
    return wrong == 0 ? 0 : 1;
}
