#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <array>

#include "profile/profileentry.h"

// The points of the profile chart and the rules of its channel boxes, kept
// free of widgets so that they are built and checked without a window.

inline constexpr int ChartSeriesCount = 35; // series 0 carries the time labels
inline constexpr int ChartFirstPowerSeries = 1;
inline constexpr int ChartFirstHarmonicSeries = 13;
inline constexpr int ChartTemperatureSeries = 34;
inline constexpr int ChartPointsPerPage = 60;
// A temperature at or below this is a sensor fault and drawn as a gap.
inline constexpr qint16 ChartTempGapLimit = -126;

// Boxes 0..33 switch series 1..34; then the two group boxes.
inline constexpr int ChartBoxCount = 36;
inline constexpr int ChartBoxTemperature = 33;
inline constexpr int ChartBoxPowers = 34;
inline constexpr int ChartBoxHarmonics = 35;

struct TChartBox {
    QString name;    // control name, e.g. "chbPPL1"
    QString caption; // also the title of its series
};
const std::array<TChartBox, ChartBoxCount> &ChartBoxes();
// Index of the box with this control name, -1 when there is none.
int ChartBoxIndex(const QString &name);

namespace ChartTexts
{
inline const QString Caption = QStringLiteral("Wykres");
inline const QString Channels = QStringLiteral("Kanały:");
inline const QString ShowPoints = QStringLiteral("Pokaż punkty");
inline const QString AllData = QStringLiteral("Cały profil");
inline const QString Title = QStringLiteral("Wykres profilu");
inline const QString SubTitle = QStringLiteral("(wartości mocy uwzględniają mnożną)");
inline const QString AxisInitial = QStringLiteral("Moce [kW/kvarh]");
inline const QString AxisPowers = QStringLiteral("P/Q [kW/kvarh]");
inline const QString AxisHarmonics = QStringLiteral("THDu/THDi/IHDu [%]");
inline const QString AxisTemperature = QStringLiteral("T [ºC]");
inline const QString NoEntries = QStringLiteral("Brak wpisów profilu w zakresie czasu wykresu");
} // namespace ChartTexts

// The chart shows entries strictly between LastProfileDT minus two calendar
// months and LastProfileDT plus 24 hours (unshifted times).
bool BelongsToChart(const QDateTime &time, const QDateTime &lastProfileDT);
// First entry, in list order, that belongs to the chart; -1 when none does.
int FindFirstChartIndex(const QList<TProfile> &profile, const QDateTime &lastProfileDT);

// Y of channel series 1..34 for an entry; NaN makes a gap.
double ChartValue(const TProfile &entry, int series);

struct TChartData {
    // One element per point of series 0; every other series has a point at
    // each of these X values.
    QList<double> Keys;  // ascending
    QList<qint64> Times; // unshifted wall-clock minute, ms since the epoch
    // Values[s] for s = 1..34; Values[0] stays empty (series 0 has only gaps).
    std::array<QList<double>, ChartSeriesCount> Values;
    // Extremes of each series over its drawn points; NaN when it has none.
    std::array<double, ChartSeriesCount> Low{}, High{};
    int LeadIn = 0;      // points before the first entry, one per minute of its hour
    int FirstIndex = -1; // FindFirstChartIndex

    int PointCount() const { return int(Keys.size()); }
    // Label of point i of series 0: "YYYY-mm-dd hh:nn" in summer time. Formed
    // on demand, so that building the chart costs no text per point.
    QString Label(int point) const;
    // Index of the point with this X, -1 when there is none.
    int PointAt(double key) const;
};

// Lead-in, entries and one gap point per missing minute between entries.
TChartData BuildChartData(const QList<TProfile> &profile, const QDateTime &lastProfileDT);

// Points that carry an entry (the others are minutes between entries).
QList<int> ChartEntryPoints(const TChartData &data);
// The usual distance in minutes between consecutive entries, which is the
// profile period: entries this far apart or closer are joined by the lines,
// farther ones (entries missing) leave a gap. 1 without two entries.
double ChartUsualStep(const TChartData &data, const QList<int> &entries);

// Text of the point information: trimmed title, value, time label.
QString ChartPointText(int series, const QString &title, double value, const QString &label);

// Applies a click on box `sender` (its new state already in `ticked`) to the
// three exclusive channel groups; returns the left-axis title.
QString ApplyChartBoxClick(std::array<bool, ChartBoxCount> &ticked, int sender);

// Spacing in points between two bottom-axis labels so that at most
// `maxLabels` of them fall in `span` points: 1, 2, 5, 10, 15, 30 minutes,
// whole hours and whole days.
int ChartLabelStep(double span, int maxLabels);
