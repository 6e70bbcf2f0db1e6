// qzm-bench chart: cost of the profile chart window for a full two-month
// profile, one entry a minute, and for one ten times smaller.
//
// Prints medians: window creation to first paint, one scroll step, ticking
// "THD/IHD", ticking "Cały profil"; then the ratio of the two sizes.
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QScrollBar>

#include <qcustomplot.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "profile/ui/chartform.h"

namespace
{

// Times the profile chart window on synthetic profiles of one entry a minute, at full size and at
// a tenth of it, and prints the medians and their ratios. makeProfile builds the entries. measure
// first opens the window several times through openOnce. It then keeps one shown form and times
// scroll steps and check-box clicks, each up to an immediate replot. benchChart reads the options,
// selects the offscreen platform unless one is already set, and prints one table row per size from
// the TFigures that measure returns.
struct TFigures {
    int entries = 0;
    // Taken from the chart's own data rather than the entry count, so the printed ratio compares
    // times against the points the chart really holds.
    int points = 0;
    double open = 0, scroll = 0, harmonics = 0, allData = 0; // ms
};

// The vector is taken by value, so sorting leaves the caller's samples alone. For an even count it
// returns the upper middle value (four samples give the third smallest), and it returns 0 when
// there are no samples.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double elapsedMs(const QElapsedTimer &timer)
{
    // nsecsElapsed counts nanoseconds, so dividing by 1e6 gives fractional milliseconds: 2 500 000
    // ns becomes 2.5 ms.
    return timer.nsecsElapsed() / 1e6;
}

// One entry a minute for `minutes` minutes ending a day after the newest
// (`last`), all inside the chart's time window.
QList<TProfile> makeProfile(const QDateTime &last, int minutes)
{
    QList<TProfile> profile;
    profile.reserve(minutes);
    // The fixed seed 1 makes each run build the same profile for a given size, so repeated benches
    // time the same data.
    QRandomGenerator rand(1);
    // end is the newest entry, one minute short of a day after last. The loop counts i down to 0,
    // so entries come out oldest first and i = 0 lands exactly on end.
    const QDateTime end = last.addSecs(24 * 3600 - 60);
    for (int i = minutes - 1; i >= 0; --i) {
        TProfile e{};
        const qint64 m = i;
        e.DateTime = DateTimeToProfileDT(end.addSecs(-m * 60));
        e.Multiplier = 10;
        // A daily swing with minute-to-minute noise, like a real load.
        const double day = std::sin(2 * M_PI * (i % 1440) / 1440.0);
        // With day in [-1, 1] and noise of 0 to 2, the temperature stays between 12 and 30; at day
        // = 1 it is 28 to 30.
        e.Temperature = qint16(20 + 8 * day + rand.bounded(3));
        // Power is filled as ProfilePowerCount consecutive 16-bit values through this pointer.
        quint16 *powers = reinterpret_cast<quint16 *>(&e.Power);
        for (int k = 0; k < ProfilePowerCount; ++k)
            powers[k] = quint16(1000 + 100 * k + 600 * day + rand.bounded(150));
        for (int k = 0; k < ProfileHarmonicCount; ++k)
            e.HarmonicDistortion[k] = quint16(40 + 5 * k + 30 * day + rand.bounded(20));
        profile.append(e);
    }
    return profile;
}

// Counts paints of the chart that follow a replot.
class TPaintWatch : public QObject
{
public:
    bool painted = false;
    // Only a paint that comes after afterReplot counts, so a paint of the plot before its first
    // replot does not end the wait in openOnce.
    bool replotted = false;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && replotted)
            painted = true;
        // Returning false passes every event on to the plot unchanged.
        return false;
    }
};

// The timer starts before the form is constructed, so building the chart from the profile is part
// of the measured open time.
double openOnce(const QList<TProfile> &profile, const QDateTime &last)
{
    QElapsedTimer timer;
    timer.start();
    TChartForm form(nullptr, profile, last);
    auto *plot = form.findChild<QCustomPlot *>();
    TPaintWatch watch;
    plot->installEventFilter(&watch);
    QObject::connect(plot, &QCustomPlot::afterReplot, [&watch] { watch.replotted = true; });
    form.show();
    // Processes events in slices of up to 10 ms until the filter has seen a paint that follows a
    // replot.
    while (!watch.painted)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return elapsedMs(timer);
}

TFigures measure(int minutes, int opens, int repeats)
{
    // Must be the same instant benchChart uses to size the profile, because makeProfile places
    // every entry relative to it.
    const QDateTime last(QDate(2021, 10, 31), QTime(12, 0), Qt::UTC);
    const QList<TProfile> profile = makeProfile(last, minutes);
    TFigures f;
    f.entries = int(profile.size());

    std::vector<double> times;
    for (int i = 0; i < opens; ++i)
        times.push_back(openOnce(profile, last));
    f.open = median(times);

    // A separate form, already shown and settled, so the step timings below leave out window
    // creation.
    TChartForm form(nullptr, profile, last);
    form.show();
    auto *plot = form.findChild<QCustomPlot *>();
    auto *bar = form.findChild<QScrollBar *>(QStringLiteral("scrlbrChart"));
    auto *harmonics = form.findChild<QCheckBox *>(QStringLiteral("chbTHDIHD"));
    auto *powers = form.findChild<QCheckBox *>(QStringLiteral("chbPowers"));
    auto *allData = form.findChild<QCheckBox *>(QStringLiteral("chbAllData"));
    f.points = form.Data().PointCount();
    // Lets the events queued by show run before the first timed step.
    QCoreApplication::processEvents();

    // Each step ends with the chart drawn and put on screen.
    auto timed = [plot](auto &&action) {
        QElapsedTimer timer;
        timer.start();
        action();
        // rpImmediateRefresh repaints at once instead of queuing an update, so the timer includes
        // the drawing.
        plot->replot(QCustomPlot::rpImmediateRefresh);
        return elapsedMs(timer);
    };

    times.clear();
    // Scroll steps take ten times the samples of the clicks. Each step moves the bar by one and
    // wraps from the maximum back to 0: with a maximum of 3 the values go 1, 2, 3, 0, 1.
    for (int i = 0; i < repeats * 10; ++i) {
        const int to = (bar->value() + 1) % (bar->maximum() + 1);
        times.push_back(timed([bar, to] { bar->setValue(to); }));
    }
    f.scroll = median(times);

    times.clear();
    for (int i = 0; i < repeats; ++i) {
        // Only the THD/IHD click is timed. A click on chbPowers and a replot follow outside the
        // timer before the next sample.
        times.push_back(timed([harmonics] { harmonics->click(); }));
        powers->click();
        plot->replot(QCustomPlot::rpImmediateRefresh);
    }
    f.harmonics = median(times);

    times.clear();
    for (int i = 0; i < repeats; ++i) {
        times.push_back(timed([allData] { allData->click(); }));
        // A second, untimed click toggles the box back, so each timed click starts from the same
        // state.
        allData->click();
        plot->replot(QCustomPlot::rpImmediateRefresh);
    }
    f.allData = median(times);
    return f;
}

void usage()
{
    std::printf("Usage: qzm-bench chart [--repeat N] [--opens N]\n"
                "  --repeat N  samples per click measurement (default 30; scroll steps 10 x N)\n"
                "  --opens N   window openings per size (default 5)\n");
}

} // namespace

int benchChart(int argc, char **argv)
{
    int repeats = 30;
    int opens = 5;
    for (int i = 1; i < argc; ++i) {
        // --repeat and --opens consume the next argument. atoi gives 0 for text that is not a
        // number, and max lifts that to 1.
        if (std::strcmp(argv[i], "--repeat") == 0 && i + 1 < argc) {
            repeats = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--opens") == 0 && i + 1 < argc) {
            opens = std::max(1, std::atoi(argv[++i]));
        } else {
            usage();
            // --help prints the usage and returns 0. Any other argument, or an option with no
            // value after it, prints the usage and returns 2.
            return std::strcmp(argv[i], "--help") == 0 ? 0 : 2;
        }
    }
    // Set before QApplication is constructed, because the platform plugin is chosen then. A
    // platform already named in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    // Two months and a day of minutes before the newest entry's next day.
    const QDateTime last(QDate(2021, 10, 31), QTime(12, 0), Qt::UTC);
    // Minutes from two months before last to a day after it, minus one. makeProfile's oldest entry
    // then falls one minute after that start: a span of S minutes gives S - 1 entries ending at S
    // - 1 minutes.
    const int full = int(last.addMonths(-2).secsTo(last.addSecs(24 * 3600)) / 60) - 1;
    const TFigures big = measure(full, opens, repeats);
    // The small profile has full / 10 entries, rounded down by integer division.
    const TFigures small = measure(full / 10, opens, repeats);

    // The window size printed here is fixed text and is not read from the form.
    std::printf("profile chart, medians in ms (window %dx%d, platform %s)\n", 625, 690,
                qPrintable(QGuiApplication::platformName()));
    std::printf("%8s %8s %8s %8s %8s %12s\n", "entries", "points", "open", "scroll", "THD/IHD", "Cały profil");
    for (const TFigures &f : {big, small})
        std::printf("%8d %8d %8.1f %8.2f %8.2f %11.2f\n", f.entries, f.points, f.open, f.scroll, f.harmonics,
                    f.allData);
    // A divisor of 0 or less gives 0, so an empty figure prints x0.0 instead of dividing by zero.
    auto ratio = [](double a, double b) { return b > 0 ? a / b : 0; };
    std::printf("ratio full/tenth (points x%.1f): open x%.1f, scroll x%.1f, THD/IHD x%.1f, Cały profil x%.1f\n",
                ratio(big.points, small.points), ratio(big.open, small.open), ratio(big.scroll, small.scroll),
                ratio(big.harmonics, small.harmonics), ratio(big.allData, small.allData));
    return 0;
}
