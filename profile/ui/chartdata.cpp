/*
 * Builds the chart's data from profile entries: which entries lie in a window from two months
 * before the newest entry's time to a day after it, one point per minute with NaN gaps where no
 * entry lies, per-series extremes, and the tick-box rules that keep one kind of axis on show.
 * Times are compared as wall-clock values labelled UTC, so no zone or summer-time shift moves an
 * entry in or out of the window. Keys count minutes from the full hour of the first entry shown,
 * and the lookups, step and label helpers work in those units.
 */
#include "profile/ui/chartdata.h"

#include <map>

#include "profile/profilepower.h"
#include "profile/profiletable.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{

constexpr qint64 MinuteMs = 60 * 1000;
// One minute plus a second of slack: entries farther apart than this get NaN points for the
// minutes between them.
constexpr qint64 AdjacentLimitMs = 61 * 1000; // farther apart than this leaves a gap
constexpr qint64 HalfMinuteMs = 30 * 1000;
constexpr double Nan = std::numeric_limits<double>::quiet_NaN();

std::array<TChartBox, ChartBoxCount> makeBoxes()
{
    std::array<TChartBox, ChartBoxCount> boxes;
    int i = 0;
    // Twelve power boxes, then per phase THDu, THDi and five IHDu boxes, then temperature and the
    // two group boxes: 12 + 21 + 3, checked against ChartBoxCount.
    const char *const powerNames[] = {"PPL", "PML", "QPL", "QML"};
    const char *const powerCaptions[] = {"P+ L", "P- L", "Q+ L", "Q- L"};
    for (int k = 0; k < 4; ++k) {
        for (int phase = 1; phase <= 3; ++phase)
            boxes[i++] = {QStringLiteral("chb%1%2").arg(QLatin1String(powerNames[k])).arg(phase),
                          QStringLiteral("%1%2").arg(QLatin1String(powerCaptions[k])).arg(phase)};
    }
    for (int phase = 1; phase <= 3; ++phase) {
        boxes[i++] = {QStringLiteral("chbTHDUL%1").arg(phase), QStringLiteral("THDu L%1").arg(phase)};
        boxes[i++] = {QStringLiteral("chbTHDIL%1").arg(phase), QStringLiteral("THDi L%1").arg(phase)};
        for (int h : {3, 5, 7, 9, 11})
            boxes[i++] = {QStringLiteral("chbIHDU%1L%2").arg(h).arg(phase),
                          QStringLiteral("IHDu (%1h) L%2").arg(h).arg(phase)};
    }
    boxes[i++] = {QStringLiteral("chbTemperature"), QStringLiteral("Temperatura")};
    boxes[i++] = {QStringLiteral("chbPowers"), QStringLiteral("Moce")};
    boxes[i++] = {QStringLiteral("chbTHDIHD"), QStringLiteral("THD/IHD")};
    Q_ASSERT(i == ChartBoxCount);
    return boxes;
}

bool isPowerBox(int box)
{
    // A box's index is one less than its series number, so the first harmonic series minus one
    // splits the boxes.
    return box < ChartFirstHarmonicSeries - 1;
}

bool isHarmonicBox(int box)
{
    return box >= ChartFirstHarmonicSeries - 1 && box < ChartBoxTemperature;
}

// The window as [low, high] bounds in ms, exclusive on both ends.
struct TWindow {
    qint64 low = 0, high = 0;
    bool valid = false;
    bool contains(qint64 t) const { return valid && low < t && t < high; }
};

// Read as a wall-clock time, whatever zone the caller's value carries, like
// the entries' own times.
QDateTime wallClock(const QDateTime &time)
{
    // Keeps the date and time fields as they read and labels them UTC, so values from different
    // zones compare by their clock readings.
    return QDateTime(time.date(), time.time(), Qt::UTC);
}

TWindow chartWindow(const QDateTime &lastProfileDT)
{
    TWindow w;
    if (!lastProfileDT.isValid())
        return w;
    const QDateTime last = wallClock(lastProfileDT);
    // Two calendar months back and one day ahead of the last entry's time; an invalid time leaves
    // the window invalid, so no entry belongs to the chart.
    w.low = last.addMonths(-2).toMSecsSinceEpoch();
    w.high = last.addSecs(24 * 3600).toMSecsSinceEpoch();
    w.valid = true;
    return w;
}

qint64 entryTime(const TProfile &entry)
{
    return ProfileDTToDateTime(entry.DateTime).toMSecsSinceEpoch();
}

} // namespace

const std::array<TChartBox, ChartBoxCount> &ChartBoxes()
{
    static const std::array<TChartBox, ChartBoxCount> boxes = makeBoxes();
    return boxes;
}

int ChartBoxIndex(const QString &name)
{
    const auto &boxes = ChartBoxes();
    for (int i = 0; i < ChartBoxCount; ++i) {
        if (boxes[i].name == name)
            return i;
    }
    return -1;
}

bool BelongsToChart(const QDateTime &time, const QDateTime &lastProfileDT)
{
    return time.isValid() && chartWindow(lastProfileDT).contains(wallClock(time).toMSecsSinceEpoch());
}

// Scans in list order and returns the first entry inside the window, or -1; with sorted entries
// that is the oldest entry shown.
int FindFirstChartIndex(const QList<TProfile> &profile, const QDateTime &lastProfileDT)
{
    const TWindow window = chartWindow(lastProfileDT);
    for (int i = 0; i < profile.size(); ++i) {
        if (window.contains(entryTime(profile[i])))
            return i;
    }
    return -1;
}

double ChartValue(const TProfile &entry, int series)
{
    if (series >= ChartFirstPowerSeries && series < ChartFirstHarmonicSeries)
        return ProfilePowerValue(ProfilePowers(entry)[series - ChartFirstPowerSeries], entry.Multiplier);
    if (series >= ChartFirstHarmonicSeries && series < ChartTemperatureSeries)
        return entry.HarmonicDistortion[series - ChartFirstHarmonicSeries] * 0.1;
    if (series == ChartTemperatureSeries)
        return entry.Temperature <= ChartTempGapLimit ? Nan : double(entry.Temperature);
    return Nan;
}

QString TChartData::Label(int point) const
{
    if (point < 0 || point >= Times.size())
        return {};
    return ProfileDateTimeToStr(ToSummerTime(QDateTime::fromMSecsSinceEpoch(Times[point], Qt::UTC)));
}

int TChartData::PointAt(double key) const
{
    // Keys must be ascending, as BuildChartData appends them; only an exact key gives a point, a
    // key between points gives -1.
    const auto it = std::lower_bound(Keys.cbegin(), Keys.cend(), key);
    if (it == Keys.cend() || *it != key)
        return -1;
    return int(it - Keys.cbegin());
}

TChartData BuildChartData(const QList<TProfile> &profile, const QDateTime &lastProfileDT)
{
    TChartData data;
    data.Low.fill(Nan);
    data.High.fill(Nan);
    const TWindow window = chartWindow(lastProfileDT);
    // Times once per entry: converting a stamp is the dearest step here.
    QList<qint64> times(profile.size());
    int start = -1;
    for (int i = 0; i < profile.size(); ++i) {
        times[i] = entryTime(profile[i]);
        if (start < 0 && window.contains(times[i]))
            start = i;
    }
    data.FirstIndex = start;
    if (start < 0)
        return data;

    const qint64 t0 = times[start];
    const QDateTime first = QDateTime::fromMSecsSinceEpoch(t0, Qt::UTC);
    // The first entry's minute within its hour; e.g. 10:17 gives 17, so gap points with keys 0..16
    // stand for 10:00..10:16 and the first entry gets key 17.
    data.LeadIn = first.time().minute();

    // Sorted entries give one point per minute from the hour of the first.
    qsizetype expected = data.LeadIn;
    for (int i = start; i < profile.size() && window.contains(times[i]); ++i)
        ++expected;
    // Only a capacity estimate: lead-in, entries in the window and the minutes their span covers;
    // a wrong guess costs only reallocation.
    expected += (times.last() > t0 ? std::min(times.last(), window.high) - t0 : 0) / MinuteMs;
    data.Keys.reserve(expected);
    data.Times.reserve(expected);
    for (int s = 1; s < ChartSeriesCount; ++s)
        data.Values[s].reserve(expected);

    auto addGap = [&data](double x, qint64 time) {
        data.Keys.append(x);
        data.Times.append(time);
        for (int s = 1; s < ChartSeriesCount; ++s)
            data.Values[s].append(Nan);
    };

    const qint64 hourStart = t0 - qint64(data.LeadIn) * MinuteMs;
    for (int m = 0; m < data.LeadIn; ++m)
        addGap(m, hourStart + m * MinuteMs);

    int pad = data.LeadIn;
    for (int i = start; i < profile.size(); ++i) {
        const qint64 t = times[i];
        if (!window.contains(t))
            continue;
        // Example: previous entry at 10:17 with key 17, next at 10:21: d steps to 10:18, 10:19 and
        // 10:20, each more than half a minute before the entry, so three gap points take keys
        // 18..20 and the entry gets key 21.
        if (i > start && t - times[i - 1] > AdjacentLimitMs) {
            // A list out of order could jump back far before the window;
            // the window's start bounds the filling.
            qint64 d = std::max(times[i - 1], window.low);
            while (d + MinuteMs < t - HalfMinuteMs) {
                d += MinuteMs;
                ++pad;
                addGap((i - 1 - start) + pad, d);
            }
        }
        const TProfile &entry = profile[i];
        // pad counts every point inserted so far, lead-in included, so an entry's key is its
        // offset from start plus those points.
        data.Keys.append((i - start) + pad);
        data.Times.append(t);
        for (int s = 1; s < ChartSeriesCount; ++s) {
            const double v = ChartValue(entry, s);
            data.Values[s].append(v);
            if (std::isnan(v))
                continue;
            // Low and High hold the extremes of each series' non-NaN values and stay NaN for a
            // series that has none.
            if (std::isnan(data.Low[s]) || v < data.Low[s])
                data.Low[s] = v;
            if (std::isnan(data.High[s]) || v > data.High[s])
                data.High[s] = v;
        }
    }
    return data;
}

QList<int> ChartEntryPoints(const TChartData &data)
{
    // Every entry has its powers; the minutes between entries have none.
    QList<int> entries;
    const QList<double> &powers = data.Values[1];
    for (int i = 0; i < powers.size(); ++i) {
        if (!std::isnan(powers[i]))
            entries.append(i);
    }
    return entries;
}

double ChartUsualStep(const TChartData &data, const QList<int> &entries)
{
    // Counts each key distance between neighbouring entries and returns the commonest; the map
    // runs in ascending order and only a strictly larger count replaces, so a tie keeps the
    // smaller step. E.g. distances 1, 1, 15 give 1; fewer than two entries give 1.
    std::map<double, int> counts;
    for (int j = 1; j < entries.size(); ++j)
        ++counts[data.Keys[entries[j]] - data.Keys[entries[j - 1]]];
    double usual = 1;
    int most = 0;
    for (const auto &[step, count] : counts) {
        if (count > most) {
            most = count;
            usual = step;
        }
    }
    return usual;
}

QString ChartPointText(int series, const QString &title, double value, const QString &label)
{
    QString text;
    if (series == ChartTemperatureSeries)
        text = QString::asprintf("%5d", int(std::nearbyint(value)));
    else if (series >= ChartFirstHarmonicSeries)
        text = QString::asprintf("%6.1f", value);
    else // the power as a point's kW: its ten-thousandths are whole
        text = ProfilePowerText(quint32(std::llround(std::max(value, 0.0) * 10000)));
    return title.trimmed() + QLatin1Char(' ') + text + QLatin1Char(' ') + label;
}

QString ApplyChartBoxClick(std::array<bool, ChartBoxCount> &ticked, int sender)
{
    if (sender < 0 || sender >= ChartBoxCount)
        return {};
    const QString &name = ChartBoxes()[sender].name;
    const bool on = ticked[sender];
    auto set = [&ticked](auto belongs, bool value) {
        for (int b = 0; b < ChartBoxTemperature; ++b) {
            if (belongs(b))
                ticked[b] = value;
        }
    };
    // Groups go by name: names with an upper-case P or Q are the power boxes and the powers group
    // box, names with "HD" the harmonic boxes and their group box, then the temperature box alone.
    // Ticking a box clears the boxes of the other groups; ticking a group box also ticks its whole
    // group; unticking changes nothing else. The axis text of the box's group is returned either
    // way.
    if (name.contains(QLatin1Char('P')) || name.contains(QLatin1Char('Q')) ||
        name == ChartBoxes()[ChartBoxPowers].name) {
        if (on) {
            set(isHarmonicBox, false);
            ticked[ChartBoxTemperature] = false;
            ticked[ChartBoxHarmonics] = false;
            if (sender == ChartBoxPowers)
                set(isPowerBox, true);
        }
        return ChartTexts::AxisPowers;
    }
    if (name.contains(QLatin1String("HD"))) {
        if (on) {
            set(isPowerBox, false);
            ticked[ChartBoxTemperature] = false;
            ticked[ChartBoxPowers] = false;
            if (sender == ChartBoxHarmonics)
                set(isHarmonicBox, true);
        }
        return ChartTexts::AxisHarmonics;
    }
    if (sender == ChartBoxTemperature) {
        if (on) {
            set(isPowerBox, false);
            set(isHarmonicBox, false);
            ticked[ChartBoxPowers] = false;
            ticked[ChartBoxHarmonics] = false;
        }
        return ChartTexts::AxisTemperature;
    }
    return {};
}

int ChartLabelStep(double span, int maxLabels)
{
    maxLabels = std::max(maxLabels, 1);
    span = std::max(span, 0.0);
    // Steps are in key units, minutes: the smallest giving fewer than maxLabels labels wins; e.g.
    // span 1000 with 10 labels: 60 gives 16.7, 120 gives 8.3, so 120.
    static const int steps[] = {1, 2, 5, 10, 15, 30, 60, 120, 180, 360, 720, 1440};
    for (int step : steps) {
        if (span / step < maxLabels)
            return step;
    }
    // Beyond a day the step doubles from two days, stopping before it would overflow int.
    int step = 2 * 1440;
    while (span / step >= maxLabels && step < std::numeric_limits<int>::max() / 2)
        step *= 2;
    return step;
}
