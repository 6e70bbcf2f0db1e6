// qzm-bench profile: the three heavy paths of the load profile on one ring.
//
// 1. A full download of qzm-sim's ring through the whole sequencer (as the
//    main window runs it, each request issued from the previous reply),
//    against the same requests sent over a plain blocking socket one at a
//    time. Against a device answering after 1 ms the sequencer should stay
//    within 1.1x of the socket: no idle ticks between replies and requests.
// 2. Saving and loading the downloaded entries as a .pro file, against
//    reading the same file line by line without parsing (aim: within 3x).
// 3. The table window on the whole list: opening to first paint and
//    scrolling to the last row, beside the same on a short list, so that any
//    per-row work shows as a ratio.
#include "bench/benchhost.h"
#include "bench/benchsim.h"
#include "bench/benchsocket.h"
#include "app/sequencer.h"
#include "app/sequencerhost.h"
#include "modbus/modbusdevice.h"
#include "profile/profilefile.h"
#include "profile/ui/profileform.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>


namespace
{

// Default size of the simulator's ring in slots. It is used unless --quick is given without
// --ring; a --ring value is clamped to 1..ProfileMaxCyclesBack.
constexpr int kDefaultRing = 38544;
// Ring size used only when --quick is set and --ring is not.
constexpr int kQuickRing = 2000;
// Highest accepted ratio of sequencer seconds to plain-socket seconds for the same frames. It is
// judged only on rows whose aimApplies is true.
constexpr double kDownloadAim = 1.1;
// Highest accepted ratio of the save or load median to the median of the bare line read.
constexpr double kFileAim = 3.0;
// Entries of the short list the table window is compared with.
constexpr int kShortList = 100;



// Result of one download through the sequencer. An empty error means the download ran to its end
// and the other fields are filled.
struct Download {
    QList<TProfile> profile;
    QDateTime lastDT;
    // Copied from the sequencer's FProfileSize and printed later as the number of registers per
    // record.
    int profileSize = 0;
    // Every frame the engine sent, in order: the reference sends the same.
    QList<QByteArray> frames;
    // Wall time from just before readProfile to operationEnded, so it includes connecting.
    double seconds = 0;
    QString error;
};

// Builds a device, a bench host and a sequencer on the stack and points the host at the Ethernet
// endpoint with Modbus address 1. It starts a full profile read and blocks in a local event loop
// until the sequencer signals the end. Everything it builds is destroyed on return, so the link is
// closed before the caller replays the frames.
Download downloadThroughSequencer(const Endpoint &at)
{
    Download run;
    TModbusDevice device;
    BenchHost host;
    host.settings.interface = itEthernet;
    host.settings.ethIP = at.host;
    host.settings.ethPort = at.port;
    host.settings.modbusAddress = 1;
    TSequencer seq(&device, &host);
    // Only frames flagged as sent are kept and replies are ignored, so frames holds exactly the
    // request list that replayOverPlainSocket sends again.
    QObject::connect(&device, &TModbusDevice::traffic, [&run](const QByteArray &bytes, bool sent) {
        if (sent)
            run.frames.append(bytes);
    });

    // The loop quits on operationEnded, whether the download finished or failed; failure is read
    // from the host afterwards.
    QEventLoop loop;
    QObject::connect(&seq, &TSequencer::operationEnded, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    clock.start();
    // On a refused start the run returns with seconds at 0 and the error set, and the caller skips
    // the socket replay.
    if (!seq.readProfile(pkFull, 0)) {
        run.error = QStringLiteral("the download did not start");
        return run;
    }
    loop.exec();
    run.seconds = double(clock.nsecsElapsed()) / 1e9;
    // The host's error text decides success: an empty string means no error was reported during
    // the run.
    run.error = host.error;
    // The results are read only after the loop, once the sequencer has ended the operation.
    run.profile = seq.Profile;
    run.lastDT = seq.LastProfileDT;
    run.profileSize = seq.FProfileSize;
    return run;
}

// The same frames through a blocking socket, one at a time: connect, then
// write each frame and read its reply. Seconds, or empty on failure.
std::optional<double> replayOverPlainSocket(const Endpoint &at, const QList<QByteArray> &frames, QString *error)
{
    // The clock starts before the connect, matching the sequencer run, which also includes
    // connecting.
    QElapsedTimer clock;
    clock.start();
    PlainSocket socket;
    *error = socket.connectTo(at);
    // connectTo reports failure as a non-empty message. No frame is sent then.
    if (!error->isEmpty())
        return std::nullopt;
    // Frames go in the order the sequencer sent them. Each roundTrip waits for its reply before
    // the next write, so no two requests overlap.
    for (const QByteArray &frame : frames) {
        if (!socket.roundTrip(frame)) {
            *error = QStringLiteral("socket failed");
            return std::nullopt;
        }
    }
    // Total seconds for the connect and all round trips.
    return double(clock.nsecsElapsed()) / 1e9;
}

// Takes its vector by value so the caller's samples stay unsorted. For an even count it picks the
// upper middle: {3,1,4,2} sorts to {1,2,3,4} and index 2 gives 3. An empty vector gives 0.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Nanoseconds since the last start, as fractional milliseconds.
double elapsedMs(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// ---------------------------------------------------------------- file

struct FileFigures {
    // Milliseconds, each the median over all repeats.
    double save = 0, load = 0, bare = 0; // ms, medians
    // File size after the last save, printed in MB.
    qint64 bytes = 0;
    QString error;
};

// Each repeat saves, reads the file bare and then loads it, timing each step separately on the
// same path, which each save overwrites. The first failure returns at once with only the error
// filled.
FileFigures measureFile(const QList<TProfile> &profile, const QDateTime &lastDT, int repeats)
{
    FileFigures f;
    // The temporary directory and the file in it are removed when this function returns.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.pro"));
    std::vector<double> saves, loads, bares;
    for (int i = 0; i < repeats; ++i) {
        QElapsedTimer timer;
        timer.start();
        QString why;
        // SaveProfile fills why with the reason when it fails.
        if (!SaveProfile(path, profile, lastDT, &why)) {
            f.error = QStringLiteral("save failed: %1").arg(why);
            return f;
        }
        saves.push_back(elapsedMs(timer));

        // The bare read only counts lines without parsing. It sets the floor that save and load
        // are compared with.
        timer.start();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            f.error = QStringLiteral("cannot open %1").arg(path);
            return f;
        }
        qint64 lines = 0;
        while (!file.atEnd()) {
            file.readLine();
            ++lines;
        }
        file.close();
        bares.push_back(elapsedMs(timer));

        // A fresh list each repeat, so a load never appends to the entries of an earlier one.
        QList<TProfile> loaded;
        QDateTime loadedDT;
        bool withMultiplier = false;
        timer.start();
        if (!LoadProfile(path, loaded, loadedDT, withMultiplier)) {
            f.error = QStringLiteral("load failed");
            return f;
        }
        loads.push_back(elapsedMs(timer));
        // Both counts must match the saved list. The file has to hold two lines more than the
        // entries, e.g. 2000 entries and 2002 lines.
        if (loaded.size() != profile.size() || lines != profile.size() + 2) {
            f.error = QStringLiteral("%1 entries saved, %2 loaded, %3 lines read")
                          .arg(profile.size())
                          .arg(loaded.size())
                          .arg(lines);
            return f;
        }
    }
    // Size of the file the last repeat wrote.
    f.bytes = QFileInfo(path).size();
    f.save = median(saves);
    f.load = median(loads);
    f.bare = median(bares);
    return f;
}

// ---------------------------------------------------------------- table

// Notes a paint of the table's viewport.
class PaintWatch : public QObject
{
public:
    // Set by the filter on a paint. The caller clears it before each wait so that only a new paint
    // counts.
    bool painted = false;
    // Returns false so the paint still reaches the viewport and the table draws as usual.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

// Runs the event loop in slices of at most 10 ms until a paint is seen or 10 s have passed. It
// returns whether a paint came.
bool waitForPaint(const PaintWatch &watch)
{
    QElapsedTimer limit;
    limit.start();
    while (!watch.painted && limit.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return watch.painted;
}

struct TableFigures {
    double open = 0, scroll = 0; // ms, medians
    QString error;
};

// Each repeat builds a fresh form, so the open figure covers construction, show and the first
// paint of the table's viewport. The scroll figure covers scrollToBottom up to the next paint. The
// form is destroyed at the end of each repeat.
TableFigures measureTable(const QList<TProfile> &profile, const QDateTime &lastDT, int repeats)
{
    TableFigures f;
    std::vector<double> opens, scrolls;
    for (int i = 0; i < repeats; ++i) {
        PaintWatch watch;
        QElapsedTimer timer;
        timer.start();
        TProfileForm form(nullptr, profile, lastDT, {});
        // The table is looked up by its object name inside the form.
        auto *table = form.findChild<QTableView *>(QStringLiteral("vstProfile"));
        // The filter sits on the viewport, the widget the rows are painted on, not on the form.
        table->viewport()->installEventFilter(&watch);
        form.show();
        if (!waitForPaint(watch)) {
            f.error = QStringLiteral("the table was not painted");
            return f;
        }
        opens.push_back(elapsedMs(timer));

        // The flag is cleared so that the wait below needs the repaint caused by the scroll.
        watch.painted = false;
        timer.start();
        table->scrollToBottom();
        if (!waitForPaint(watch)) {
            f.error = QStringLiteral("the table was not painted after scrolling");
            return f;
        }
        scrolls.push_back(elapsedMs(timer));
        // The scroll is valid only if the bar sits at its maximum and the row under the bottom
        // pixel of the viewport is the last entry. rowAt gives -1 when that pixel lies below the
        // last row, and this is accepted.
        const QScrollBar *bar = table->verticalScrollBar();
        const int lastVisible = table->rowAt(table->viewport()->height() - 1);
        if (bar->value() != bar->maximum() || (lastVisible >= 0 && lastVisible != profile.size() - 1)) {
            f.error = QStringLiteral("the last row is not in view");
            return f;
        }
    }
    // Medians over the repeats, in ms.
    f.open = median(opens);
    f.scroll = median(scrolls);
    return f;
}

// ---------------------------------------------------------------- report

QtMessageHandler previousHandler = nullptr;

// The offscreen platform warns once per window about size hints it ignores.
void quietHandler(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    // Only messages starting with this text are dropped. Every other message goes on to the
    // handler that was installed before.
    if (text.startsWith(QLatin1String("This plugin does not support")))
        return;
    // The previous handler is called only if one was returned when this one was installed.
    if (previousHandler)
        previousHandler(type, context, text);
}

// One measured download. name is the first printed column, simArgs go to qzm-sim, and aimApplies
// says whether the ratio is judged against kDownloadAim.
struct DeviceRow {
    QString name;
    QStringList simArgs;
    bool aimApplies;
};

} // namespace

int benchProfile(int argc, char **argv)
{
    // The platform has to be chosen before QApplication exists. Offscreen is chosen only when no
    // platform and no X11 or Wayland display is set, so the windows can still be created and
    // painted.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Installed before QApplication so the platform plugin's warnings already pass through the
    // filter.
    previousHandler = qInstallMessageHandler(quietHandler);
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("qzm-bench profile"));
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Full profile download from qzm-sim through the sequencer against the same requests over a "
                       "plain blocking socket (a simulator answering at once and one answering after 1 ms, or "
                       "--host/--port); saving and loading the entries as a .pro file against a bare line read; "
                       "the table window opening on the entries and scrolling to the last row."));
    parser.addHelpOption();
    QCommandLineOption ringOption(
        QStringLiteral("ring"),
        QStringLiteral("Profile ring of the simulator in slots (default %1).").arg(kDefaultRing),
        QStringLiteral("slots"), QString::number(kDefaultRing));
    QCommandLineOption quickOption(QStringLiteral("quick"),
                                   QStringLiteral("A ring of %1 slots, for a fast check.").arg(kQuickRing));
    QCommandLineOption hostOption(QStringLiteral("host"),
                                  QStringLiteral("RTU-over-TCP device to use instead of qzm-sim."),
                                  QStringLiteral("host"));
    QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("TCP port of --host (default 502)."),
                                  QStringLiteral("port"), QStringLiteral("502"));
    QCommandLineOption repeatOption(QStringLiteral("repeat"),
                                    QStringLiteral("File and window measurements per figure, median kept (default 5)."),
                                    QStringLiteral("n"), QStringLiteral("5"));
    QCommandLineOption simOption(QStringLiteral("sim"), QStringLiteral("qzm-sim to start (default: beside qzm-bench)."),
                                 QStringLiteral("path"));
    parser.addOptions({ringOption, quickOption, hostOption, portOption, repeatOption, simOption});
    parser.process(app);

    // --quick yields to an explicit --ring. A --ring of 0, or text that is not a number (toInt
    // gives 0), becomes 1.
    const int ring = parser.isSet(quickOption) && !parser.isSet(ringOption)
                         ? kQuickRing
                         : std::clamp(parser.value(ringOption).toInt(), 1, ProfileMaxCyclesBack);
    // A --repeat of 0 or less, or one that is not a number, is raised to 1.
    const int repeats = qMax(1, parser.value(repeatOption).toInt());
    const bool external = parser.isSet(hostOption);
    const QString simProgram = parser.isSet(simOption)
                                   ? parser.value(simOption)
                                   : QCoreApplication::applicationDirPath() + QStringLiteral("/qzm-sim");

    // Against an external device there is one row, judged against the aim. Against qzm-sim there
    // are two: an instant simulator shown for reference and one delayed by 1 ms, which is judged.
    QList<DeviceRow> devices;
    const QStringList ringArgs{QStringLiteral("--ring"), QString::number(ring)};
    if (external)
        devices << DeviceRow{QStringLiteral("device"), {}, true};
    else
        devices << DeviceRow{QStringLiteral("instant"), ringArgs, false}
                << DeviceRow{QStringLiteral("delay 1 ms"),
                             ringArgs + QStringList{QStringLiteral("--fault"), QStringLiteral("delay:1")}, true};

    if (external)
        std::printf("qzm-bench profile: full download from %s:%s\n", qPrintable(parser.value(hostOption)),
                    qPrintable(parser.value(portOption)));
    else
        std::printf("qzm-bench profile: full download of a %d-slot ring from qzm-sim on loopback\n", ring);
    std::printf("download: the whole sequencer against the same requests over a plain blocking socket\n");
    std::printf("%-11s %8s %9s %8s %10s %8s %10s %7s\n", "device", "entries", "requests", "seq s", "entries/s",
                "socket s", "entries/s", "ratio");
    std::fflush(stdout);

    // Counts failed rows and measurements. Any failure makes the exit code 1, while the figures
    // that could be measured are still printed.
    int failures = 0;
    // The first download that brought entries. Only it feeds the file and table measurements.
    Download kept;
    for (const DeviceRow &row : devices) {
        // Each row starts its own simulator with its own arguments. It lives only for this
        // iteration.
        std::unique_ptr<BenchSim> sim;
        // Starts from --host and --port and is replaced by the simulator's listening endpoint when
        // no external device is used.
        Endpoint at{parser.value(hostOption), quint16(parser.value(portOption).toUInt())};
        if (!external) {
            sim = std::make_unique<BenchSim>(true);
            const std::optional<Endpoint> listening = sim->start(simProgram, row.simArgs);
            if (!listening) {
                std::fprintf(stderr, "qzm-bench: cannot start %s\n", qPrintable(simProgram));
                return 1;
            }
            at = *listening;
        }
        // The simulator serves one client at a time: the sequencer's link is
        // closed (operation ended) before the plain socket connects.
        Download run = downloadThroughSequencer(at);
        QString socketError;
        // The socket replay runs only after a successful sequencer run, since it needs that run's
        // frames.
        const std::optional<double> plain =
            run.error.isEmpty() ? replayOverPlainSocket(at, run.frames, &socketError) : std::nullopt;
        if (!run.error.isEmpty() || !plain) {
            std::printf("%-11s failed: %s\n", qPrintable(row.name),
                        qPrintable(run.error.isEmpty() ? socketError : run.error));
            ++failures;
            continue;
        }
        const auto entries = double(run.profile.size());
        // Above 1 means the sequencer took longer than the bare socket for the same frames. For
        // example, 12.1 s against 11.0 s gives 1.1, which is just within the aim.
        const double ratio = run.seconds / *plain;
        std::printf("%-11s %8lld %9lld %8.2f %10.0f %8.2f %10.0f %7.3f   %s\n", qPrintable(row.name),
                    static_cast<long long>(run.profile.size()), static_cast<long long>(run.frames.size()), run.seconds,
                    entries / run.seconds, *plain, entries / *plain, ratio,
                    row.aimApplies ? (ratio <= kDownloadAim ? "aim met" : "aim MISSED") : "");
        // Against the simulator every slot of the ring has to arrive. A short download counts as a
        // failure even though its figures were printed.
        if (!external && run.profile.size() != ring) {
            std::printf("%-11s %lld entries for a %d-slot ring\n", qPrintable(row.name),
                        static_cast<long long>(run.profile.size()), ring);
            ++failures;
        }
        std::fflush(stdout);
        // Moved only while nothing is kept, so later rows never replace the first good one.
        if (kept.profile.isEmpty())
            kept = std::move(run);
    }
    if (kept.profile.isEmpty()) {
        std::fprintf(stderr, "qzm-bench: no entries downloaded\n");
        return 1;
    }
    if (!external)
        std::printf("records of %d registers; aim: on the 1 ms device within %.1fx of the plain socket\n",
                    kept.profileSize, kDownloadAim);

    // The file is measured on the kept entries, with the timestamp the sequencer reported for
    // them.
    const FileFigures file = measureFile(kept.profile, kept.lastDT, repeats);
    if (!file.error.isEmpty()) {
        std::printf("profile file failed: %s\n", qPrintable(file.error));
        ++failures;
    } else {
        std::printf("\nprofile file, %lld entries, %.2f MB, medians of %d:\n",
                    static_cast<long long>(kept.profile.size()), double(file.bytes) / 1e6, repeats);
        std::printf("  bare line read  %8.2f ms\n", file.bare);
        // Save and load are each divided by the bare read: for example, 30 ms against a 12 ms read
        // gives x2.50, within kFileAim.
        for (const auto &[name, ms] : {std::pair{"save", file.save}, std::pair{"load", file.load}}) {
            const double ratio = ms / file.bare;
            std::printf("  %-15s %8.2f ms  x%.2f of the line read   %s\n", name, ms, ratio,
                        ratio <= kFileAim ? "aim met" : "aim MISSED");
        }
        std::printf("aim: save and load within %.0fx of the bare line read\n", kFileAim);
    }

    // A first window pays for fonts, style and icons once.
    measureTable(kept.profile.mid(0, kShortList), kept.lastDT, 1);
    // The last kShortList entries, or all of them when there are fewer. qMax keeps the start at 0
    // or above: 38544 entries start at 38444.
    const QList<TProfile> shortList = kept.profile.mid(qMax<qsizetype>(0, kept.profile.size() - kShortList));
    // The long and short lists are measured one after the other with the same repeat count, so
    // their ratio shows work done per row.
    const TableFigures full = measureTable(kept.profile, kept.lastDT, repeats);
    const TableFigures small = measureTable(shortList, kept.lastDT, repeats);
    // When both fail, the full list's error is printed.
    if (!full.error.isEmpty() || !small.error.isEmpty()) {
        std::printf("table window failed: %s\n", qPrintable(full.error.isEmpty() ? small.error : full.error));
        ++failures;
    } else {
        std::printf("\ntable window (platform %s), medians of %d in ms:\n", qPrintable(QGuiApplication::platformName()),
                    repeats);
        std::printf("  %8s %12s %16s\n", "entries", "open+paint", "scroll to last");
        for (const auto &[rows, f] : {std::pair{kept.profile.size(), full}, std::pair{shortList.size(), small}})
            std::printf("  %8lld %12.2f %16.2f\n", static_cast<long long>(rows), f.open, f.scroll);
        std::printf("  ratio %lld/%lld entries: open x%.2f, scroll x%.2f (about 1 when nothing is done per row)\n",
                    static_cast<long long>(kept.profile.size()), static_cast<long long>(shortList.size()),
                    full.open / small.open, full.scroll / small.scroll);
    }
    return failures == 0 ? 0 : 1;
}
