#pragma once

#include <qcustomplot.h>

struct TChartData;

// Bottom-axis ticks of the profile chart: the time labels of series 0, thinned
// to a spacing that fits the axis, and only those of the visible range. A
// whole profile has tens of thousands of labels; drawing them all would bury
// the axis and cost most of a repaint.
class TChartTimeTicker : public QCPAxisTicker
{
public:
    TChartTimeTicker(const TChartData &data, QCPAxis *axis) : FData(data), FAxis(axis) {}

    void generate(const QCPRange &range, const QLocale &locale, QChar formatChar, int precision, QVector<double> &ticks,
                  QVector<double> *subTicks, QVector<QString> *tickLabels) override;

    // How many labels fit side by side on the axis as it is now.
    int MaxLabels() const;

private:
    const TChartData &FData;
    QCPAxis *FAxis;
};
