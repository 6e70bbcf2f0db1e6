/*
 * Tests the profile chart: the helpers that turn TProfile entries into one point per minute
 * (BuildChartData, BelongsToChart, FindFirstChartIndex, ChartValue, ApplyChartBoxClick,
 * ChartPointText) and the TChartForm window that plots them with QCustomPlot. Entries are built
 * with fixed powers and harmonics, so axis ranges and values can be worked out by hand, and times
 * are parsed as UTC. The form tests find widgets by object name and click check boxes as a user
 * would. They then read back the ticks, series visibility, axis ranges and titles, the scroll bar,
 * tick labels and the point-info label.
 */
#include <QtTest>

#include <QCheckBox>
#include <QLabel>
#include <QScrollBar>

#include <qcustomplot.h>

#include <cmath>

#include "profile/profiletable.h"
#include "profile/ui/chartdata.h"
#include "profile/ui/chartform.h"
#include "profile/ui/chartticker.h"

namespace
{

// Parses a minute-precise text as UTC, so the inputs do not depend on the machine's time zone.
QDateTime at(const QString &text)
{
    QDateTime t = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd hh:mm"));
    t.setTimeSpec(Qt::UTC);
    return t;
}

// Multiplier 10 with raw powers 100, 200 … 1200 gives 0.1 to 1.2 kW through ChartValue. Harmonics
// 10, 11 … give 1.0, 1.1 … %. The temperature defaults to a drawn value.
TProfile entryAt(const QDateTime &time, qint16 temperature = 21)
{
    TProfile e{};
    e.DateTime = DateTimeToProfileDT(time);
    e.Multiplier = 10;
    e.Temperature = temperature;
    // Power is filled as a run of ProfilePowerCount quint16 values, so the i-th power feeds series
    // i + 1. For example, the fifth power holds raw 500, which is series 5 at 0.5 kW.
    for (int i = 0; i < ProfilePowerCount; ++i)
        reinterpret_cast<quint16 *>(&e.Power)[i] = quint16(100 * (i + 1));
    for (int i = 0; i < ProfileHarmonicCount; ++i)
        e.HarmonicDistortion[i] = quint16(10 + i);
    return e;
}

// `count` entries `stepMinutes` apart from `first`.
QList<TProfile> regular(const QDateTime &first, int count, int stepMinutes)
{
    QList<TProfile> profile;
    for (int i = 0; i < count; ++i)
        profile.append(entryAt(first.addSecs(qint64(i) * stepMinutes * 60)));
    return profile;
}

QDateTime lastTime(const QList<TProfile> &profile)
{
    return ProfileDTToDateTime(profile.last().DateTime);
}

QCheckBox *box(const TChartForm &form, const QString &name)
{
    // Ends the whole run when a box name is absent, since every later check would use a null
    // pointer.
    auto *b = form.findChild<QCheckBox *>(name);
    if (!b)
        qFatal("no box %s", qPrintable(name));
    return b;
}

QStringList ticked(const TChartForm &form)
{
    QStringList names;
    // Collects ticked boxes in ChartBoxes order, which is the order the expected lists use.
    for (const TChartBox &b : ChartBoxes()) {
        if (box(form, b.name)->isChecked())
            names.append(b.name);
    }
    return names;
}

QStringList boxNames(int first, int count)
{
    QStringList names;
    for (int i = first; i < first + count; ++i)
        names.append(ChartBoxes()[i].name);
    return names;
}

// The first 12 boxes are the power channels and the next 21 are the harmonic ones. They match
// series 1..12 and 13..33.
const QStringList PowerBoxes = boxNames(0, 12);
const QStringList HarmonicBoxes = boxNames(12, 21);

} // namespace

class tst_Chart : public QObject
{
    Q_OBJECT

private slots:
    void points_data();
    void points();
    void window_data();
    void window();
    void values_data();
    void values();
    void boxClick_data();
    void boxClick();
    void opening();
    void emptyProfile();
    void linesJoinEntriesOnePeriodApart_data();
    void linesJoinEntriesOnePeriodApart();
    void centredOnItsOwner();
    void groupsInWindow();
    void allUntickedKeepsRange();
    void scrollBar_data();
    void scrollBar();
    void allDataAndPoints();
    void labelsThinned();
    void pointInfo();
    void pointTextOfAPowerAsTheTable_data();
    void pointTextOfAPowerAsTheTable();
};

// Lead-in, entry positions and gap filling.
void tst_Chart::points_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("stepMinutes");
    QTest::addColumn<QList<double>>("entryX");
    QTest::addColumn<int>("points");
    QTest::addColumn<QList<int>>("labelAt");
    QTest::addColumn<QStringList>("labels");

    QTest::newRow("15 min from 10:07, winter")
        << "2021-01-15 10:07" << 3 << 15 << QList<double>{7, 22, 37} << 38 << QList<int>{0, 6, 7, 8, 21, 22}
        << QStringList{"2021-01-15 10:00", "2021-01-15 10:06", "2021-01-15 10:07",
                       "2021-01-15 10:08", "2021-01-15 10:21", "2021-01-15 10:22"};
    // The same UTC minutes in July get labels one hour later than in January, so Label applies a
    // seasonal offset.
    QTest::newRow("15 min from 10:07, summer shifted")
        << "2021-07-15 10:07" << 2 << 15 << QList<double>{7, 22} << 23 << QList<int>{0, 6, 7, 21, 22}
        << QStringList{"2021-07-15 11:00", "2021-07-15 11:06", "2021-07-15 11:07", "2021-07-15 11:21",
                       "2021-07-15 11:22"};
    QList<double> adjacent;
    for (int i = 0; i < 30; ++i)
        adjacent.append(i);
    // At one entry per minute from a full hour, every point is an entry and none is a gap.
    QTest::newRow("60 s apart adjacent") << "2021-01-15 10:00" << 30 << 1 << adjacent << 30 << QList<int>{0, 29}
                                         << QStringList{"2021-01-15 10:00", "2021-01-15 10:29"};
    // From 10:59 every two minutes: the lead-in is 59, the entries sit at 59 and 61, and the 11:00
    // point at X 60 is a gap.
    QTest::newRow("two minutes apart, one gap across the hour")
        << "2021-01-15 10:59" << 2 << 2 << QList<double>{59, 61} << 62 << QList<int>{58, 59, 60, 61}
        << QStringList{"2021-01-15 10:58", "2021-01-15 10:59", "2021-01-15 11:00", "2021-01-15 11:01"};
}

void tst_Chart::points()
{
    QFETCH(QString, first);
    QFETCH(int, count);
    QFETCH(int, stepMinutes);
    QFETCH(QList<double>, entryX);
    QFETCH(int, points);
    QFETCH(QList<int>, labelAt);
    QFETCH(QStringList, labels);

    QList<TProfile> profile = regular(at(first), count, stepMinutes);
    const TChartData data = BuildChartData(profile, lastTime(profile));
    QCOMPARE(data.FirstIndex, 0);
    // LeadIn is the minute of the first entry. From 10:07 the data starts at 10:00, so the first
    // entry sits at X 7.
    QCOMPARE(data.LeadIn, at(first).time().minute());
    // With 15-minute steps from 10:07, entries fall at 7, 22 and 37, so 38 points cover X 0 to 37.
    QCOMPARE(data.PointCount(), points);
    for (int i = 0; i < points; ++i) {
        QCOMPARE(data.Keys[i], double(i));
        // Entries carry values; every other position is a gap in all 34 series.
        const bool isEntry = entryX.contains(data.Keys[i]);
        // Series 0 is skipped because it carries only the time labels.
        for (int s = 1; s < ChartSeriesCount; ++s)
            QCOMPARE(std::isnan(data.Values[s][i]), !isEntry);
    }
    for (int k = 0; k < labelAt.size(); ++k)
        QCOMPARE(data.Label(labelAt[k]), labels[k]);
}

void tst_Chart::window_data()
{
    QTest::addColumn<QString>("time");
    QTest::addColumn<bool>("drawn");
    // LastProfileDT 2021-03-15 12:00
    QTest::newRow("two months before") << "2021-01-15 12:00" << false;
    QTest::newRow("a minute inside the start") << "2021-01-15 12:01" << true;
    QTest::newRow("the newest") << "2021-03-15 12:00" << true;
    QTest::newRow("a minute before 24 h after") << "2021-03-16 11:59" << true;
    QTest::newRow("24 h after") << "2021-03-16 12:00" << false;
    QTest::newRow("a year before") << "2020-03-15 12:00" << false;
}

void tst_Chart::window()
{
    QFETCH(QString, time);
    QFETCH(bool, drawn);
    const QDateTime last = at(QStringLiteral("2021-03-15 12:00"));
    QCOMPARE(BelongsToChart(at(time), last), drawn);

    // Beside an entry that is always drawn: the other one adds a point only
    // when it belongs.
    QList<TProfile> profile{entryAt(last)};
    // The other entry goes before or after so the list stays in time order.
    profile.insert(at(time) < last ? 0 : 1, entryAt(at(time), -5));
    const TChartData data = BuildChartData(profile, last);
    // FindFirstChartIndex skips only an older entry outside the window. A newer one outside it
    // stays at index 1 and is left out by BuildChartData instead.
    QCOMPARE(FindFirstChartIndex(profile, last), at(time) < last && !drawn ? 1 : 0);
    int entries = 0;
    // Counting the non-gap temperature points shows how many entries the chart took in; both
    // temperatures used here are drawn values.
    for (double v : data.Values[ChartTemperatureSeries])
        entries += std::isnan(v) ? 0 : 1;
    QCOMPARE(entries, drawn ? 2 : 1);
}

void tst_Chart::values_data()
{
    QTest::addColumn<int>("series");
    QTest::addColumn<qint16>("temperature");
    QTest::addColumn<double>("expected"); // NaN for a gap

    const double gap = qQNaN();
    // The sensor codes and -126 become gaps, while -125 is still drawn.
    QTest::newRow("no sensor") << ChartTemperatureSeries << qint16(-273) << gap;
    QTest::newRow("sensor CRC error") << ChartTemperatureSeries << qint16(-300) << gap;
    QTest::newRow("-126 gap") << ChartTemperatureSeries << qint16(-126) << gap;
    QTest::newRow("-125 drawn") << ChartTemperatureSeries << qint16(-125) << -125.0;
    // A power is raw × multiplier × 0.0001 kW, so 1234 × 25 × 0.0001 = 3.085.
    QTest::newRow("P+ L1 raw 1234 x 2.5") << 1 << qint16(0) << 3.085;
    // 65535 × 65535 is past the 32-bit signed range. The expected value is formed in double, so
    // ChartValue must match it without wrap-around.
    QTest::newRow("Q- L3 raw 65535 x 6553.5 no overflow") << 12 << qint16(0) << 65535.0 * 65535 * 0.1 * 0.001;
    // Harmonic series 13 to 33 read HarmonicDistortion[0] to [20] in tenths of a percent. Raw 123
    // gives 12.3, and index 20 holding 7 gives 0.7.
    QTest::newRow("THDu L1 12.3 %") << 13 << qint16(0) << 12.3;
    QTest::newRow("IHDu 11h L3") << 33 << qint16(0) << 0.7;
}

void tst_Chart::values()
{
    QFETCH(int, series);
    QFETCH(qint16, temperature);
    QFETCH(double, expected);
    TProfile e = entryAt(at(QStringLiteral("2021-01-15 10:00")), temperature);
    // Only the Q- L3 row uses the largest multiplier; every other row uses 25.
    e.Multiplier = series == 12 ? 65535 : 25;
    e.Power.PPL1 = 1234;
    e.Power.QML3 = 65535;
    e.HarmonicDistortion[0] = 123;
    e.HarmonicDistortion[20] = 7;
    const double v = ChartValue(e, series);
    if (std::isnan(expected))
        QVERIFY(std::isnan(v));
    else
        QVERIFY2(std::abs(v - expected) < 1e-9, qPrintable(QString::number(v)));
}

// The three exclusive channel groups.
void tst_Chart::boxClick_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QString>("clicked"); // toggled before the rule applies
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<QString>("title");

    const QStringList powersAll = PowerBoxes + QStringList{"chbPowers"};
    const QStringList harmonicsAll = HarmonicBoxes + QStringList{"chbTHDIHD"};
    // A group box ticks its whole group and clears the other groups. The returned text is the Y
    // axis title for what remains.
    QTest::newRow("Moce ticks the powers") << QStringList{} << "chbPowers" << powersAll << ChartTexts::AxisPowers;
    QTest::newRow("THD/IHD over powers") << powersAll << "chbTHDIHD" << harmonicsAll << ChartTexts::AxisHarmonics;
    QTest::newRow("power box over temperature")
        << QStringList{"chbTemperature"} << "chbQML2" << QStringList{"chbQML2"} << ChartTexts::AxisPowers;
    QTest::newRow("temperature over harmonics")
        << harmonicsAll << "chbTemperature" << QStringList{"chbTemperature"} << ChartTexts::AxisTemperature;
    QTest::newRow("harmonic box over powers")
        << powersAll << "chbIHDU9L2" << QStringList{"chbIHDU9L2"} << ChartTexts::AxisHarmonics;
    // Unticking a group box clears only that box, and its channels stay ticked.
    QTest::newRow("unticking Moce keeps the powers")
        << powersAll << "chbPowers" << PowerBoxes << ChartTexts::AxisPowers;
    QTest::newRow("unticking THD/IHD keeps the harmonics")
        << harmonicsAll << "chbTHDIHD" << HarmonicBoxes << ChartTexts::AxisHarmonics;
    // With nothing left ticked, the title still follows the group of the clicked box.
    QTest::newRow("unticking the last power box")
        << QStringList{"chbPPL3"} << "chbPPL3" << QStringList{} << ChartTexts::AxisPowers;
    QTest::newRow("unticking temperature")
        << QStringList{"chbTemperature"} << "chbTemperature" << QStringList{} << ChartTexts::AxisTemperature;
}

void tst_Chart::boxClick()
{
    QFETCH(QStringList, before);
    QFETCH(QString, clicked);
    QFETCH(QStringList, after);
    QFETCH(QString, title);

    std::array<bool, ChartBoxCount> state{};
    for (const QString &name : before)
        state[ChartBoxIndex(name)] = true;
    const int sender = ChartBoxIndex(clicked);
    // The box is toggled first, as a real click would be before the slot runs, so
    // ApplyChartBoxClick sees the new state.
    state[sender] = !state[sender];
    QCOMPARE(ApplyChartBoxClick(state, sender), title);
    QStringList result;
    for (int i = 0; i < ChartBoxCount; ++i) {
        if (state[i])
            result.append(ChartBoxes()[i].name);
    }
    QCOMPARE(result, after);
}

void tst_Chart::opening()
{
    QList<TProfile> profile = regular(at(QStringLiteral("2021-01-15 10:07")), 10, 15);
    profile[3].Power.PPL1 = 5000; // the highest power: 5.000 kW
    TChartForm form(nullptr, profile, lastTime(profile));

    QCOMPARE(form.windowTitle(), QStringLiteral("Wykres"));
    QStringList expectedTicked = PowerBoxes + QStringList{"chbPowers"};
    QCOMPARE(ticked(form), expectedTicked);
    QVERIFY(!box(form, "chbShowPoints")->isChecked());
    QVERIFY(!box(form, "chbAllData")->isChecked());
    QCustomPlot *plot = form.findChild<QCustomPlot *>("chtProfile");
    QVERIFY(plot);
    QCOMPARE(plot->yAxis->label(), ChartTexts::AxisPowers);
    QCOMPARE(plot->graphCount(), ChartSeriesCount);
    for (int s = 0; s < ChartSeriesCount; ++s) {
        // Only series 0 to 12 start visible: the time series and the twelve powers.
        QCOMPARE(form.Series(s)->visible(), s <= 12);
        QCOMPARE(form.Series(s)->pen().width(), 2);
        // The legend lists every channel's title; series 0 carries only labels.
        QCOMPARE(plot->legend->hasItemWithPlottable(form.Series(s)), s >= 1);
        if (s > 0)
            QCOMPARE(form.Series(s)->name(), ChartBoxes()[s - 1].caption);
    }
    // Harmonic series reuse the power colours in order, so 13 matches 1 and 24 matches 12. The
    // colours of series 1 to 11 are all different.
    QCOMPARE(form.Series(12)->pen().color(), QColor(0, 0, 255));
    QCOMPARE(form.Series(24)->pen().color(), QColor(0, 0, 255));
    QCOMPARE(form.Series(13)->pen().color(), form.Series(1)->pen().color());
    QCOMPARE(form.Series(33)->pen().color(), QColor(0, 128, 128));
    QSet<QRgb> palette;
    for (int s = 1; s <= 11; ++s)
        palette.insert(form.Series(s)->pen().color().rgb());
    QCOMPARE(palette.size(), 11);

    // Powers run 0.1 .. 5.0 kW (raw 100..1200 x 1.0, PPL1 once 5000).
    const QCPRange y = plot->yAxis->range();
    // The range is padded by 5 % of the data span on each side: (5.0 - 0.1) × 0.05 = 0.245.
    QVERIFY(std::abs(y.lower - (0.1 - 0.245)) < 1e-9);
    QVERIFY(std::abs(y.upper - (5.0 + 0.245)) < 1e-9);
}

// With no entry in the time window the window opens with its boxes and no points.
void tst_Chart::emptyProfile()
{
    const QList<TProfile> empty;
    TChartForm form(nullptr, empty, QDateTime());
    QCOMPARE(form.Data().PointCount(), 0);
    QVERIFY(form.findChild<QScrollBar *>("scrlbrChart")->isHidden());
    // The twelve power boxes and their group box start ticked even with no data.
    QCOMPARE(ticked(form).size(), 13);
    // Every mode is toggled and the chart replotted with no points at all.
    box(form, "chbAllData")->click();
    box(form, "chbTHDIHD")->click();
    box(form, "chbShowPoints")->click();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.findChild<QCustomPlot *>()->replot();

    // The chart says why it is empty.
    auto *note = form.findChild<QCPItemText *>(QStringLiteral("lblNoEntries"));
    QVERIFY(note);
    QCOMPARE(note->text(), ChartTexts::NoEntries);
    QVERIFY(note->visible());

    // Entries a year before the given newest time fall outside the window, so this form has no
    // points either.
    QList<TProfile> faraway = regular(at(QStringLiteral("2020-01-15 10:00")), 3, 1);
    TChartForm far(nullptr, faraway, at(QStringLiteral("2021-01-15 10:00")));
    QCOMPARE(far.Data().PointCount(), 0);
    QVERIFY(far.findChild<QCPItemText *>(QStringLiteral("lblNoEntries")));

    // With entries in the window there is no such note.
    QList<TProfile> near = regular(at(QStringLiteral("2021-01-15 10:00")), 3, 1);
    TChartForm drawn(nullptr, near, lastTime(near));
    QVERIFY(!drawn.findChild<QCPItemText *>(QStringLiteral("lblNoEntries")));
}

void tst_Chart::linesJoinEntriesOnePeriodApart_data()
{
    QTest::addColumn<int>("step");           // minutes between entries
    QTest::addColumn<int>("missing");        // index of an entry left out, -1 none
    QTest::addColumn<QList<double>>("keys"); // X of the points of a channel line; NaN breaks marked by -X
    QTest::newRow("every minute") << 1 << -1 << QList<double>{7, 8, 9, 10, 11};
    QTest::newRow("every 15 minutes") << 15 << -1 << QList<double>{7, 22, 37, 52, 67};
    // The pause where an entry is missing stays a gap in the line.
    QTest::newRow("every 15 minutes, one missing") << 15 << 2 << QList<double>{7, 22, -23, 52, 67};
}

void tst_Chart::linesJoinEntriesOnePeriodApart()
{
    QFETCH(int, step);
    QFETCH(int, missing);
    QFETCH(QList<double>, keys);
    // Starting at 10:07 puts the first entry at X 7. Every 15 minutes then gives 7, 22, 37, 52 and
    // 67.
    QList<TProfile> profile = regular(at(QStringLiteral("2021-01-15 10:07")), 5, step);
    if (missing >= 0)
        profile.removeAt(missing);
    TChartForm form(nullptr, profile, lastTime(profile));
    // Series 1, 13 and the temperature series cover a power line, a harmonic line and the
    // temperature line.
    for (int s : {1, 13, ChartTemperatureSeries}) {
        const QCPGraph *graph = form.Series(s);
        QCOMPARE(graph->dataCount(), int(keys.size()));
        for (int i = 0; i < keys.size(); ++i) {
            QCOMPARE(graph->data()->at(i)->key, std::abs(keys[i]));
            QCOMPARE(std::isnan(graph->data()->at(i)->value), keys[i] < 0);
        }
    }
    // The time axis keeps a position for every minute.
    QCOMPARE(form.Series(0)->dataCount(), form.Data().PointCount());
}

void tst_Chart::centredOnItsOwner()
{
    QDialog owner;
    owner.resize(945, 442);
    owner.move(40, 30);
    owner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&owner));
    QList<TProfile> profile = regular(at(QStringLiteral("2021-01-15 10:07")), 4, 15);
    TChartForm form(&owner, profile, lastTime(profile));
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QPoint offset = form.frameGeometry().center() - owner.frameGeometry().center();
    // A two-pixel tolerance allows for rounding when the window is centred.
    QVERIFY2(offset.manhattanLength() <= 2, qPrintable(QStringLiteral("%1,%2").arg(offset.x()).arg(offset.y())));
}

void tst_Chart::groupsInWindow()
{
    QList<TProfile> profile = regular(at(QStringLiteral("2021-01-15 10:07")), 10, 15);
    TChartForm form(nullptr, profile, lastTime(profile));
    QCustomPlot *plot = form.findChild<QCustomPlot *>();

    box(form, "chbTHDIHD")->click();
    QCOMPARE(ticked(form), HarmonicBoxes + QStringList{"chbTHDIHD"});
    QCOMPARE(plot->yAxis->label(), ChartTexts::AxisHarmonics);
    for (int s = 1; s < ChartSeriesCount; ++s)
        QCOMPARE(form.Series(s)->visible(), s >= 13 && s <= 33);
    // The legend keeps one item per channel series whatever is ticked.
    QCOMPARE(plot->legend->itemCount(), ChartSeriesCount - 1);
    // Harmonics 1.0 .. 3.0 %
    QVERIFY(std::abs(plot->yAxis->range().lower - 0.9) < 1e-9);
    // The padding is 5 % of the 2.0 span, which is 0.1 on each side.
    QVERIFY(std::abs(plot->yAxis->range().upper - 3.1) < 1e-9);

    box(form, "chbTemperature")->click();
    QCOMPARE(ticked(form), QStringList{"chbTemperature"});
    QCOMPARE(plot->yAxis->label(), ChartTexts::AxisTemperature);

    box(form, "chbPML2")->click();
    QCOMPARE(ticked(form), QStringList{"chbPML2"});
    QCOMPARE(plot->yAxis->label(), ChartTexts::AxisPowers);
    for (int s = 1; s < ChartSeriesCount; ++s)
        QCOMPARE(form.Series(s)->visible(), s == 5);
    // A single flat line (0.5 kW) still gets a range around it.
    QVERIFY(plot->yAxis->range().contains(0.5));
    // One flat line has a zero span. The check asks only for a non-empty range that contains the
    // value.
    QVERIFY(plot->yAxis->range().size() > 0);
}

void tst_Chart::allUntickedKeepsRange()
{
    QList<TProfile> profile = regular(at(QStringLiteral("2021-01-15 10:07")), 10, 15);
    TChartForm form(nullptr, profile, lastTime(profile));
    QCustomPlot *plot = form.findChild<QCustomPlot *>();
    box(form, "chbTemperature")->click();
    // The range is taken while temperature is ticked. Unticking the last box must leave it as it
    // was, not recompute it from nothing.
    const QCPRange before = plot->yAxis->range();
    box(form, "chbTemperature")->click();
    QVERIFY(ticked(form).isEmpty());
    for (int s = 1; s < ChartSeriesCount; ++s)
        QVERIFY(!form.Series(s)->visible());
    QCOMPARE(plot->yAxis->range(), before);
    QCOMPARE(plot->legend->itemCount(), ChartSeriesCount - 1);
}

void tst_Chart::scrollBar_data()
{
    QTest::addColumn<int>("points");
    QTest::addColumn<int>("maximum"); // -1: no scroll bar
    QTest::newRow("1") << 1 << -1;
    QTest::newRow("60") << 60 << -1;
    QTest::newRow("61") << 61 << 1;
    // With 60 points per page, the maximum is points - 60: 200 gives 140 and 61 gives 1.
    QTest::newRow("200") << 200 << 140;
}

void tst_Chart::scrollBar()
{
    QFETCH(int, points);
    QFETCH(int, maximum);
    // From a full hour, so that the points are the entries.
    QList<TProfile> profile = regular(at(QStringLiteral("2021-01-15 10:00")), points, 1);
    TChartForm form(nullptr, profile, lastTime(profile));
    QCOMPARE(form.Data().PointCount(), points);
    auto *bar = form.findChild<QScrollBar *>("scrlbrChart");
    QCustomPlot *plot = form.findChild<QCustomPlot *>();
    // The X range is always 60 points from the page start, even when there are fewer points.
    QCOMPARE(plot->xAxis->range(), QCPRange(0, 59)); // one page, never stretched
    if (maximum < 0) {
        QVERIFY(bar->isHidden());
        return;
    }
    QVERIFY(!bar->isHidden());
    QCOMPARE(bar->minimum(), 0);
    QCOMPARE(bar->maximum(), maximum);
    QCOMPARE(bar->value(), 0);
    QCOMPARE(bar->singleStep(), 1);
    QCOMPARE(bar->pageStep(), 60);
    // One single step moves the page by one point.
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    QCOMPARE(plot->xAxis->range(), QCPRange(1, 60));
    bar->setValue(maximum);
    QCOMPARE(plot->xAxis->range(), QCPRange(points - 60, points - 1));
}

void tst_Chart::allDataAndPoints()
{
    QList<TProfile> profile = regular(at(QStringLiteral("2021-01-15 10:00")), 200, 1);
    TChartForm form(nullptr, profile, lastTime(profile));
    auto *bar = form.findChild<QScrollBar *>("scrlbrChart");
    QCustomPlot *plot = form.findChild<QCustomPlot *>();
    // Scrolling first shows that going back to the paged view resets the bar to 0.
    bar->setValue(50);

    box(form, "chbAllData")->click();
    QVERIFY(bar->isHidden());
    // PointsPerPage 0 means all points are shown at once.
    QCOMPARE(form.PointsPerPage(), 0);
    QCOMPARE(plot->xAxis->range(), QCPRange(0, 199));

    box(form, "chbAllData")->click();
    QVERIFY(!bar->isHidden());
    QCOMPARE(form.PointsPerPage(), 60);
    QCOMPARE(bar->maximum(), 140);
    QCOMPARE(bar->value(), 0);
    QCOMPARE(plot->xAxis->range(), QCPRange(0, 59));

    box(form, "chbShowPoints")->click();
    for (int s = 0; s < ChartSeriesCount; ++s)
        QVERIFY(!form.Series(s)->scatterStyle().isNone());
    box(form, "chbShowPoints")->click();
    for (int s = 0; s < ChartSeriesCount; ++s)
        QVERIFY(form.Series(s)->scatterStyle().isNone());
}

// A whole profile has far more labels than fit: only a fitting few of the
// visible range are drawn, at round minutes, split into date and time.
void tst_Chart::labelsThinned()
{
    // Three days of one-minute entries give 4320 points.
    QList<TProfile> profile = regular(at(QStringLiteral("2021-01-15 10:00")), 3 * 1440, 1);
    TChartForm form(nullptr, profile, lastTime(profile));
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCustomPlot *plot = form.findChild<QCustomPlot *>();
    auto ticker = plot->xAxis->ticker().dynamicCast<TChartTimeTicker>();
    QVERIFY(ticker);

    for (bool all : {false, true}) {
        if (all)
            box(form, "chbAllData")->click();
        plot->replot();
        plot->replot(); // the second one with the laid-out axis length
        const QVector<double> ticks = plot->xAxis->tickVector();
        const QVector<QString> labels = plot->xAxis->tickVectorLabels();
        QVERIFY(!ticks.isEmpty());
        // The ticker keeps the number of labels within MaxLabels for the current axis length.
        QVERIFY2(ticks.size() <= ticker->MaxLabels(), qPrintable(QString::number(ticks.size())));
        QCOMPARE(labels.size(), ticks.size());
        for (int i = 0; i < ticks.size(); ++i) {
            QVERIFY(plot->xAxis->range().contains(ticks[i]));
            // Each label is the point's date and time, with the space turned into a line break.
            QCOMPARE(labels[i], form.Data().Label(int(ticks[i])).replace(' ', '\n'));
        }
        // In the whole-data view, the second label falls on a full hour.
        if (all)
            QCOMPARE(QTime::fromString(labels[1].section('\n', 1), "hh:mm").minute(), 0);
    }
}

void tst_Chart::pointInfo()
{
    QList<TProfile> profile = regular(at(QStringLiteral("2021-01-15 10:07")), 4, 15);
    // The second entry, at 10:22 and X 22, gets -7 so the click can aim at it.
    profile[1].Temperature = -7;
    TChartForm form(nullptr, profile, lastTime(profile));
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCustomPlot *plot = form.findChild<QCustomPlot *>();
    auto *info = form.findChild<QLabel *>("lblPointInfo");
    // Ticking temperature hides the powers, so only the temperature line can be hit.
    box(form, "chbTemperature")->click();
    plot->replot();

    // The second entry sits at X 22.
    const QPointF point = form.Series(ChartTemperatureSeries)->coordsToPixels(22, -7);
    QTest::mouseClick(plot, Qt::LeftButton, {}, point.toPoint());
    QVERIFY(info->isVisible());
    // The text is made of the caption, the value and the entry's time.
    QCOMPARE(info->text(), QStringLiteral("Temperatura    -7 2021-01-15 10:22"));
    // Wrapped at the spaces, every word whole.
    for (const QString &word : info->text().split(QLatin1Char(' '), Qt::SkipEmptyParts))
        QVERIFY2(info->fontMetrics().horizontalAdvance(word) <= info->contentsRect().width(), qPrintable(word));
    QCOMPARE(info->palette().color(QPalette::Window), QColor(0, 128, 128));
    QCOMPARE(info->palette().color(QPalette::WindowText), QColor(Qt::white));
    // The label is placed above the clicked point.
    QVERIFY(info->geometry().bottom() < point.y());

    // A gap (no entry at X 10) shows nothing.
    const QPointF gap = form.Series(ChartTemperatureSeries)->coordsToPixels(10, -7);
    QTest::mouseClick(plot, Qt::LeftButton, {}, gap.toPoint());
    QVERIFY(!info->isVisible());

    // A hidden power series is not reported even where its line would be.
    QTest::mouseClick(plot, Qt::LeftButton, {}, point.toPoint());
    QVERIFY(info->isVisible());
    // Leaving the plot hides the label.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(plot, &leave);
    QVERIFY(!info->isVisible());
}

QTEST_MAIN(tst_Chart)
// The power of a clicked point reads as the table shows the entry's power,
// halfway values included.
void tst_Chart::pointTextOfAPowerAsTheTable_data()
{
    QTest::addColumn<int>("raw");
    QTest::addColumn<int>("multiplier");
    // 75 × 1 × 0.0001 gives 0.0075 kW and 85 gives 0.0085 kW, both halfway cases for rounding.
    QTest::newRow("0.0075 kW") << 75 << 1;
    QTest::newRow("0.0085 kW") << 85 << 1;
    QTest::newRow("3.0825 kW") << 1233 << 25;
    QTest::newRow("largest") << 65535 << 65535;
}

void tst_Chart::pointTextOfAPowerAsTheTable()
{
    QFETCH(int, raw);
    QFETCH(int, multiplier);
    TProfile e = entryAt(at(QStringLiteral("2021-01-15 10:00")), 20);
    e.Multiplier = quint16(multiplier);
    e.Power.PPL1 = quint16(raw);
    // The caption is passed with spaces around it, and the expected text shows it trimmed.
    const QString text = ChartPointText(1, QStringLiteral(" P+ L1 "), ChartValue(e, 1), QStringLiteral("2021-01-15 10:00"));
    QCOMPARE(text, QStringLiteral("P+ L1 %1 2021-01-15 10:00").arg(ProfileCellText(e, ProfileColFirstPower)));
}

#include "tst_chart.moc"
