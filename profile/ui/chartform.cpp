#include "profile/ui/chartform.h"

#include "profile/ui/chartexport.h"
#include "profile/ui/chartticker.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <qcustomplot.h>

#include <chrono>
#include <cmath>

namespace
{

constexpr int ClientWidth = 625;
constexpr int ClientHeight = 690;
// The smallest outer size less a window frame.
constexpr int MinClientWidth = 625;
constexpr int MinClientHeight = 634;
constexpr int LeftPanelWidth = 121;
constexpr int PointInfoWidth = 54;
constexpr int PointInfoOffset = 10; // pixels between the label and the mouse
constexpr int PointInfoShowMs = 3000;
constexpr int SmallFontPoints = 8;
constexpr int LineWidth = 2;
constexpr int PointSize = 5;
constexpr double HitTolerance = 5; // pixels around a point or line that count as on it

// Series 1..11 in distinct colours of their own; 12 blue; 13..24 repeat
// 1..12; 25..34 fixed.
QColor seriesColor(int series)
{
    static const QColor palette[] = {
        QColor(255, 128, 0),  QColor(128, 0, 0),     QColor(0, 0, 128),     QColor(160, 82, 45),
        QColor(218, 165, 32), QColor(128, 128, 128), QColor(255, 105, 180), QColor(72, 61, 139),
        QColor(0, 191, 255),  QColor(85, 107, 47),   QColor(240, 128, 128), QColor(0, 0, 255),
    };
    static const QColor fixed[] = {
        QColor(0, 255, 0),   QColor(0, 255, 255), QColor(166, 202, 240), QColor(255, 0, 0),   QColor(255, 0, 255),
        QColor(128, 128, 0), QColor(128, 0, 128), QColor(0, 128, 0),     QColor(0, 128, 128), QColor(0, 0, 0),
    };
    if (series >= 1 && series <= 24)
        return palette[(series - 1) % 12];
    if (series >= 25 && series < ChartSeriesCount)
        return fixed[series - 25];
    return QColor(Qt::black);
}

qint64 tickCount()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

double distanceToSegment(const QPointF &p, const QPointF &a, const QPointF &b)
{
    const QPointF ab = b - a;
    const double len2 = QPointF::dotProduct(ab, ab);
    double t = len2 > 0 ? QPointF::dotProduct(p - a, ab) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    const QPointF d = p - (a + t * ab);
    return std::hypot(d.x(), d.y());
}

} // namespace

TChartForm::TChartForm(QWidget *owner, const QList<TProfile> &profile, const QDateTime &lastProfileDT)
    : QDialog(owner), Profile(profile), LastProfileDT(lastProfileDT)
{
    setObjectName(QStringLiteral("ChartForm"));
    setWindowTitle(ChartTexts::Caption);
    BuildLayout();
    SetupChart();

    FData = BuildChartData(Profile, LastProfileDT);
    InitSeries();
    InitScrollBar();

    // Without a first entry there is nothing to draw: an empty chart would
    // look like a fault.
    if (FData.FirstIndex < 0) {
        auto *note = new QCPItemText(chtProfile);
        note->setObjectName(QStringLiteral("lblNoEntries"));
        note->position->setType(QCPItemPosition::ptAxisRectRatio);
        note->position->setCoords(0.5, 0.5);
        note->setText(ChartTexts::NoEntries);
        note->setClipToAxisRect(false);
        FNoEntries = note;
    }

    QCheckBox *powers = FBoxes[ChartBoxPowers];
    powers->setChecked(true);
    chbPPL1Click(powers);
}

void TChartForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Centred on the window that opened it (the table).
    if (QWidget *owner = parentWidget()) {
        QRect frame = frameGeometry();
        frame.moveCenter(owner->window()->frameGeometry().center());
        move(frame.topLeft());
    }
}

TChartForm::~TChartForm()
{
    // The axis ticker reads FData; let the chart go first.
    delete chtProfile;
}

void TChartForm::BuildLayout()
{
    resize(ClientWidth, ClientHeight);
    setMinimumSize(MinClientWidth, MinClientHeight);

    auto *panel = new QWidget;
    // 38 boxes one under another and captions like "IHDu (11h) L1" in a
    // narrow panel: the small dialog font of the controller's tools.
    QFont small = panel->font();
    small.setPointSize(SmallFontPoints);
    panel->setFont(small);
    auto *panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(2, 2, 2, 2);
    panelLayout->setSpacing(2);
    auto *gbChannels = new QGroupBox(ChartTexts::Channels);
    gbChannels->setObjectName(QStringLiteral("gbChannels"));
    auto *channels = new QVBoxLayout(gbChannels);
    channels->setContentsMargins(4, 2, 2, 2);
    channels->setSpacing(0);
    const int rowHeight = QFontMetrics(small).height() + 2;
    for (int i = 0; i < ChartBoxCount; ++i) {
        auto *box = new QCheckBox(ChartBoxes()[i].caption);
        box->setObjectName(ChartBoxes()[i].name);
        connect(box, &QCheckBox::clicked, this, [this, box] { chbPPL1Click(box); });
        box->setFixedHeight(rowHeight);
        channels->addWidget(box);
        FBoxes[i] = box;
    }
    panelLayout->addWidget(gbChannels);
    chbShowPoints = new QCheckBox(ChartTexts::ShowPoints);
    chbShowPoints->setObjectName(QStringLiteral("chbShowPoints"));
    chbShowPoints->setFixedHeight(rowHeight);
    connect(chbShowPoints, &QCheckBox::clicked, this, &TChartForm::chbShowPointsClick);
    panelLayout->addWidget(chbShowPoints);
    chbAllData = new QCheckBox(ChartTexts::AllData);
    chbAllData->setObjectName(QStringLiteral("chbAllData"));
    chbAllData->setFixedHeight(rowHeight);
    connect(chbAllData, &QCheckBox::clicked, this, &TChartForm::chbAllDataClick);
    panelLayout->addWidget(chbAllData);
    panelLayout->addStretch();

    // 38 boxes may be taller than a small screen allows.
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("pnlLeft"));
    scroll->setWidget(panel);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFixedWidth(LeftPanelWidth);

    chtProfile = new QCustomPlot;
    chtProfile->setObjectName(QStringLiteral("chtProfile"));
    scrlbrChart = new QScrollBar(Qt::Horizontal);
    scrlbrChart->setObjectName(QStringLiteral("scrlbrChart"));
    scrlbrChart->hide();
    connect(scrlbrChart, &QScrollBar::valueChanged, this, &TChartForm::scrlbrChartChange);

    // Saving and printing what the chart shows.
    tlbChart = new QToolBar;
    tlbChart->setObjectName(QStringLiteral("tlbChart"));
    tlbChart->setToolButtonStyle(Qt::ToolButtonTextOnly);
    const auto addButton = [this](const char *name, const QString &text, const QString &hint,
                                  void (TChartForm::*handler)()) {
        auto *button = new QToolButton;
        button->setObjectName(QLatin1String(name));
        button->setText(text);
        button->setToolTip(hint);
        button->setAutoRaise(true);
        tlbChart->addWidget(button);
        connect(button, &QToolButton::clicked, this, handler);
    };
    addButton("tlbtnSavePng", QStringLiteral("PNG"), ChartExportText::SavePng, &TChartForm::tlbtnSavePngClick);
    addButton("tlbtnSavePdf", QStringLiteral("PDF"), ChartExportText::SavePdf, &TChartForm::tlbtnSavePdfClick);
    addButton("tlbtnPrint", ChartExportText::PrintCaption, ChartExportText::Print, &TChartForm::tlbtnPrintClick);

    auto *right = new QVBoxLayout;
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(0);
    right->addWidget(tlbChart);
    right->addWidget(chtProfile, 1);
    right->addWidget(scrlbrChart);

    auto *main = new QHBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);
    main->addWidget(scroll);
    main->addLayout(right, 1);

    lblPointInfo = new QLabel(chtProfile);
    lblPointInfo->setObjectName(QStringLiteral("lblPointInfo"));
    lblPointInfo->setAlignment(Qt::AlignCenter);
    lblPointInfo->setWordWrap(true);
    lblPointInfo->setAutoFillBackground(true);
    lblPointInfo->setFixedWidth(PointInfoWidth);
    QPalette pal = lblPointInfo->palette();
    pal.setColor(QPalette::Window, QColor(0, 128, 128));
    pal.setColor(QPalette::WindowText, Qt::white);
    lblPointInfo->setPalette(pal);
    lblPointInfo->hide();
}

void TChartForm::SetupChart()
{
    QCustomPlot *plot = chtProfile;
    plot->setInteractions({}); // no zooming or panning with the mouse
    // A 2-pixel polyline over a whole profile is stroked as one huge path
    // by the raster engine, which takes seconds; single segments do not.
    plot->setPlottingHint(QCP::phFastPolylines, true);

    plot->plotLayout()->insertRow(0);
    auto *title = new QCPTextElement(plot, ChartTexts::Title + QLatin1Char('\n') + ChartTexts::SubTitle);
    plot->plotLayout()->addElement(0, 0, title);

    // The legend beside the chart, at the top, rather than over the lines.
    auto *side = new QCPLayoutGrid;
    plot->plotLayout()->addElement(1, 1, side);
    plot->axisRect()->insetLayout()->take(plot->legend);
    side->addElement(0, 0, plot->legend);
    side->addElement(1, 0, new QCPLayoutElement(plot));
    side->setRowStretchFactor(0, 0.001);
    // Room for the legend's frame at the window's right edge.
    side->setMargins(QMargins(0, 0, 3, 0));
    plot->plotLayout()->setColumnStretchFactor(1, 0.001);
    plot->legend->setVisible(true);
    QFont legendFont = plot->legend->font();
    legendFont.setPointSize(SmallFontPoints);
    plot->legend->setFont(legendFont);
    plot->legend->setIconSize(16, 8);
    plot->legend->setRowSpacing(0);

    QCPAxis *bottom = plot->xAxis;
    bottom->setTicker(QSharedPointer<QCPAxisTicker>(new TChartTimeTicker(FData, bottom)));
    bottom->setTickLabelRotation(90); // 270 degrees counter-clockwise
    bottom->setSubTicks(false);
    plot->yAxis->setLabel(ChartTexts::AxisInitial);

    plot->installEventFilter(this);
    plot->setMouseTracking(true);
    connect(plot, &QCustomPlot::mouseRelease, this, [this](QMouseEvent *event) {
        if (event->button() == Qt::LeftButton)
            chtProfileClick(event->position());
    });
    connect(plot, &QCustomPlot::mouseMove, this, [this](QMouseEvent *) { chtProfileMouseMove(); });
}

void TChartForm::InitSeries()
{
    const int n = FData.PointCount();
    // The channel lines join entries one profile period apart; the minutes
    // between them are positions on the time axis, not missing values, or a
    // profile kept every 15 minutes would draw no line at all. A longer pause
    // (entries missing) stays a gap.
    const QList<int> entries = ChartEntryPoints(FData);
    const double usualStep = ChartUsualStep(FData, entries);
    for (int s = 0; s < ChartSeriesCount; ++s) {
        QCPGraph *graph = chtProfile->addGraph();
        FSeries[s] = graph;
        QVector<QCPGraphData> points;
        if (s == 0) {
            points.resize(n);
            for (int i = 0; i < n; ++i) {
                points[i].key = FData.Keys[i];
                points[i].value = qQNaN();
            }
        } else {
            points.reserve(entries.size());
            for (int j = 0; j < entries.size(); ++j) {
                const int i = entries[j];
                if (j > 0 && FData.Keys[i] - FData.Keys[entries[j - 1]] > usualStep)
                    points.append(QCPGraphData(FData.Keys[entries[j - 1]] + 1, qQNaN()));
                points.append(QCPGraphData(FData.Keys[i], FData.Values[s][i]));
            }
        }
        graph->data()->set(points, true);
        // The graphs hold their own copy now.
        FData.Values[s] = {};
        graph->setPen(QPen(seriesColor(s), LineWidth));
        graph->setScatterStyle(QCPScatterStyle::ssNone);
        if (s == 0) {
            // Only gaps and labels: nothing to draw, and always on.
            graph->setLineStyle(QCPGraph::lsNone);
            graph->removeFromLegend();
            continue;
        }
        graph->setName(ChartBoxes()[s - 1].caption);
        graph->setVisible(false);
    }
    SyncSeriesWithBoxes();
}

void TChartForm::InitScrollBar()
{
    const int n = FData.PointCount();
    const int p = FPointsPerPage;
    if (p != 0 && n > p) {
        const QSignalBlocker block(scrlbrChart);
        scrlbrChart->setRange(0, n - p);
        scrlbrChart->setValue(0);
        scrlbrChart->setSingleStep(1);
        scrlbrChart->setPageStep(p);
        scrlbrChart->show();
    } else {
        scrlbrChart->hide();
    }
    ShowPage();
}

// Bottom axis for the scroll position, or the whole profile without paging.
void TChartForm::ShowPage()
{
    const int n = FData.PointCount();
    QCPAxis *bottom = chtProfile->xAxis;
    if (n == 0) {
        bottom->setRange(0, ChartPointsPerPage - 1);
    } else if (FPointsPerPage == 0) {
        // Smooth lines cost several times more over a whole profile, where
        // every pixel column holds many points anyway.
        chtProfile->setNotAntialiasedElements(QCP::aePlottables);
        const double first = FData.Keys.first();
        const double last = FData.Keys.last();
        bottom->setRange(first, last > first ? last : first + 1);
    } else {
        chtProfile->setNotAntialiasedElements(QCP::aeNone);
        const int from = scrlbrChart->isHidden() ? 0 : scrlbrChart->value();
        const int to = from + FPointsPerPage - 1;
        const double first = FData.Keys[from];
        // The last page keeps the width of a full one.
        bottom->setRange(first, to < n ? FData.Keys[to] : first + FPointsPerPage - 1);
    }
    chtProfile->replot(QCustomPlot::rpQueuedReplot);
}

void TChartForm::scrlbrChartChange(int)
{
    if (scrlbrChart->isHidden())
        return;
    ShowPage();
}

void TChartForm::chbAllDataClick()
{
    if (chbAllData->isChecked()) {
        scrlbrChart->hide();
        FPointsPerPage = 0;
        ShowPage();
    } else {
        FPointsPerPage = ChartPointsPerPage;
        InitScrollBar();
    }
}

void TChartForm::chbShowPointsClick()
{
    const QCPScatterStyle style = chbShowPoints->isChecked() ? QCPScatterStyle(QCPScatterStyle::ssDisc, PointSize)
                                                             : QCPScatterStyle(QCPScatterStyle::ssNone);
    for (QCPGraph *graph : FSeries)
        graph->setScatterStyle(style);
    chtProfile->replot(QCustomPlot::rpQueuedReplot);
}

void TChartForm::chbPPL1Click(QCheckBox *sender)
{
    const int index = int(std::find(FBoxes.begin(), FBoxes.end(), sender) - FBoxes.begin());
    if (index >= ChartBoxCount)
        return;
    std::array<bool, ChartBoxCount> ticked;
    for (int i = 0; i < ChartBoxCount; ++i)
        ticked[i] = FBoxes[i]->isChecked();
    const QString title = ApplyChartBoxClick(ticked, index);
    // setChecked raises no click, so the groups are settled here once.
    for (int i = 0; i < ChartBoxCount; ++i)
        FBoxes[i]->setChecked(ticked[i]);
    SyncSeriesWithBoxes();
    RescaleLeftAxis();
    if (!title.isEmpty())
        chtProfile->yAxis->setLabel(title);
    chtProfile->replot(QCustomPlot::rpQueuedReplot);
}

void TChartForm::SyncSeriesWithBoxes()
{
    // The legend lists every channel; the ones not shown are greyed.
    const QColor shown = palette().color(QPalette::WindowText);
    const QColor hidden = palette().color(QPalette::Disabled, QPalette::WindowText);
    for (int s = 1; s < ChartSeriesCount; ++s) {
        const bool on = FBoxes[s - 1]->isChecked();
        FSeries[s]->setVisible(on);
        if (QCPAbstractLegendItem *item = chtProfile->legend->itemWithPlottable(FSeries[s])) {
            if (auto *plottableItem = qobject_cast<QCPPlottableLegendItem *>(item))
                plottableItem->setTextColor(on ? shown : hidden);
        }
    }
}

bool TChartForm::GetActiveSeriesMinMax(double &low, double &high) const
{
    bool any = false;
    for (int s = 1; s < ChartSeriesCount; ++s) {
        if (!FSeries[s]->visible() || !chtProfile->legend->hasItemWithPlottable(FSeries[s]))
            continue;
        if (std::isnan(FData.Low[s]))
            continue;
        low = any ? std::min(low, FData.Low[s]) : FData.Low[s];
        high = any ? std::max(high, FData.High[s]) : FData.High[s];
        any = true;
    }
    return any;
}

void TChartForm::RescaleLeftAxis()
{
    int active = 0;
    for (QCPGraph *graph : FSeries)
        active += graph->visible() ? 1 : 0;
    if (active < 2)
        return;
    double low = 0, high = 0;
    if (!GetActiveSeriesMinMax(low, high))
        return; // only gaps: keep the last range
    double margin = (high - low) * 0.05;
    // A flat line still needs a range to be drawn in.
    if (margin <= 0)
        margin = 1;
    chtProfile->yAxis->setRange(low - margin, high + margin);
}

int TChartForm::PointUnderMouse(int series, const QPointF &pos) const
{
    const QCPGraph *graph = FSeries[series];
    const int n = graph->dataCount();
    if (n == 0)
        return -1;
    const double key = graph->keyAxis()->pixelToCoord(pos.x());
    auto keyAt = [graph](int i) { return graph->data()->at(i)->key; };
    // Nearest point of this series by X.
    int lo = 0, hi = n;
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (keyAt(mid) < key)
            lo = mid + 1;
        else
            hi = mid;
    }
    int nearest = lo;
    if (nearest == n || (nearest > 0 && key - keyAt(nearest - 1) < keyAt(nearest) - key))
        --nearest;
    auto pixel = [graph](int i) {
        return graph->coordsToPixels(graph->data()->at(i)->key, graph->data()->at(i)->value);
    };
    auto finite = [graph](int i) { return !std::isnan(graph->data()->at(i)->value); };
    if (!finite(nearest))
        return -1;
    const QPointF here = pixel(nearest);
    if (std::hypot(here.x() - pos.x(), here.y() - pos.y()) <= HitTolerance)
        return nearest;
    // On the line next to the point counts as on the point.
    for (int other : {nearest - 1, nearest + 1}) {
        if (other >= 0 && other < n && finite(other) && distanceToSegment(pos, here, pixel(other)) <= HitTolerance)
            return nearest;
    }
    return -1;
}

void TChartForm::chtProfileClick(const QPointF &pos)
{
    for (int s = 1; s < ChartSeriesCount; ++s) {
        const int point = PointUnderMouse(s, pos);
        if (point < 0) {
            lblPointInfo->hide();
            continue;
        }
        if (!FSeries[s]->visible())
            continue;
        const double value = FSeries[s]->data()->at(point)->value;
        // The time of the point found, which is the one the value belongs to.
        const int position = FData.PointAt(FSeries[s]->data()->at(point)->key);
        const QString text = ChartPointText(s, FSeries[s]->name(), value, FData.Label(position));
        lblPointInfo->setText(text);
        // Wrapped at spaces: as wide as its widest word, the designed width
        // at least.
        const QFontMetrics metrics(lblPointInfo->font());
        int widest = 0;
        for (const QString &word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            widest = std::max(widest, metrics.horizontalAdvance(word));
        const int width =
            std::max(PointInfoWidth, widest + 2 * lblPointInfo->margin() + 2 * lblPointInfo->frameWidth() + 4);
        lblPointInfo->setFixedWidth(width);
        lblPointInfo->resize(width, lblPointInfo->heightForWidth(width));
        int x = int(pos.x());
        int y = int(pos.y()) - PointInfoOffset - lblPointInfo->height();
        // Kept inside the chart so that the whole text can be read.
        x = std::clamp(x, 0, std::max(0, chtProfile->width() - lblPointInfo->width()));
        y = std::max(y, 0);
        lblPointInfo->move(x, y);
        lblPointInfo->show();
        lblPointInfo->raise();
        FLastHint = tickCount();
        return;
    }
}

void TChartForm::chtProfileMouseMove()
{
    if (tickCount() - FLastHint > PointInfoShowMs)
        lblPointInfo->hide();
}

void TChartForm::chtProfileMouseLeave()
{
    lblPointInfo->hide();
}

void TChartForm::tlbtnSavePngClick()
{
    SaveChartPngAs(this, chtProfile, FExportHooks);
}

void TChartForm::tlbtnSavePdfClick()
{
    SaveChartPdfAs(this, chtProfile, FExportHooks);
}

void TChartForm::tlbtnPrintClick()
{
    PrintChartWith(this, chtProfile, FExportHooks);
}

bool TChartForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == chtProfile && event->type() == QEvent::Leave)
        chtProfileMouseLeave();
    return QDialog::eventFilter(watched, event);
}
