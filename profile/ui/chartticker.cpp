#include "profile/ui/chartticker.h"

#include "profile/ui/chartdata.h"

#include <QFontMetrics>

#include <algorithm>
#include <cmath>

namespace
{

constexpr int LabelLines = 2; // date and time, split at the space
constexpr int LabelGap = 4;   // pixels between two neighbouring labels

} // namespace

int TChartTimeTicker::MaxLabels() const
{
    // The axis rectangle of the last layout; before the first one the widget
    // is the best guess.
    int length = FAxis->axisRect()->width();
    if (length <= LabelGap)
        length = FAxis->parentPlot()->width();
    const QFontMetrics metrics(FAxis->tickLabelFont());
    const int thickness = LabelLines * metrics.lineSpacing() + LabelGap;
    return std::max(1, length / thickness);
}

void TChartTimeTicker::generate(const QCPRange &range, const QLocale &, QChar, int, QVector<double> &ticks,
                                QVector<double> *subTicks, QVector<QString> *tickLabels)
{
    ticks.clear();
    if (subTicks)
        subTicks->clear();
    if (tickLabels)
        tickLabels->clear();
    if (FData.PointCount() == 0)
        return;
    const int step = ChartLabelStep(range.size(), MaxLabels());
    // Multiples of the step: the lead-in starts on a full hour, so these are
    // round minutes wherever the points run one a minute.
    for (double x = std::ceil(range.lower / step) * step; x <= range.upper; x += step) {
        const int point = FData.PointAt(x);
        if (point < 0)
            continue;
        ticks.append(x);
        if (tickLabels)
            tickLabels->append(FData.Label(point).replace(QLatin1Char(' '), QLatin1Char('\n')));
    }
}
