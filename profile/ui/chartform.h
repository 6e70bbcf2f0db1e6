#pragma once

#include <QDateTime>
#include <QDialog>
#include <QList>

#include <array>

#include "profile/profileentry.h"
#include "profile/ui/chartdata.h"
#include "profile/ui/exportactions.h"

class QCheckBox;
class QCustomPlot;
class QCPGraph;
class QCPItemText;
class QLabel;
class QScrollBar;
class QToolBar;

// The profile drawn as line charts over time, one point position per minute.
// All points are built once in the constructor; the boxes only switch series
// on and off and the page only moves the bottom axis.
class TChartForm : public QDialog
{
    Q_OBJECT

public:
    // `profile` (sorted oldest first) is borrowed and must outlive the window.
    TChartForm(QWidget *owner, const QList<TProfile> &profile, const QDateTime &lastProfileDT);
    ~TChartForm() override;

    QCPGraph *Series(int index) const { return FSeries[index]; }
    const TChartData &Data() const { return FData; }
    int PointsPerPage() const { return FPointsPerPage; }

    // Handlers, public so that a caller can drive them as a click would.
    void chbPPL1Click(QCheckBox *sender);
    void chbShowPointsClick();
    void chbAllDataClick();
    void scrlbrChartChange(int position);
    void chtProfileClick(const QPointF &pos);
    void chtProfileMouseMove();
    void chtProfileMouseLeave();
    void tlbtnSavePngClick();
    void tlbtnSavePdfClick();
    void tlbtnPrintClick();

    void setExportHooks(const TExportHooks &hooks) { FExportHooks = hooks; }
    QCustomPlot *Chart() const { return chtProfile; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void BuildLayout();
    void SetupChart();
    void InitSeries();
    void InitScrollBar();
    void ShowPage();
    void RescaleLeftAxis();
    bool GetActiveSeriesMinMax(double &low, double &high) const;
    void SyncSeriesWithBoxes();
    int PointUnderMouse(int series, const QPointF &pos) const;

    const QList<TProfile> &Profile;
    const QDateTime LastProfileDT;
    TChartData FData;
    std::array<QCPGraph *, ChartSeriesCount> FSeries{};
    std::array<QCheckBox *, ChartBoxCount> FBoxes{};
    QCheckBox *chbShowPoints = nullptr;
    QCheckBox *chbAllData = nullptr;
    QCustomPlot *chtProfile = nullptr;
    QScrollBar *scrlbrChart = nullptr;
    QLabel *lblPointInfo = nullptr;
    QToolBar *tlbChart = nullptr;
    TExportHooks FExportHooks = DefaultExportHooks();
    int FPointsPerPage = ChartPointsPerPage;
    qint64 FLastHint = 0;
    // Shown on the chart when no entry lies in its time window.
    QCPItemText *FNoEntries = nullptr;
};
