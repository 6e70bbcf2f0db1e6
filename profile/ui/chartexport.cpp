#include "profile/ui/chartexport.h"

#include "device/atomicsave.h"
#include "device/workfile.h"
#include "profile/ui/chartdata.h"

#include <QDir>
#include <QPrinter>

#include <cmath>
#include <functional>

#include <qcustomplot.h>

namespace
{

constexpr int ChartLayoutDpi = 96;
constexpr double PngScale = double(ChartPngDpi) / ChartLayoutDpi;
// Points of an A4 landscape page.
constexpr QSize PdfPageSize(842, 595);

// QCustomPlot writes to a name of its own; the file is then saved like every
// other.
bool saveThrough(const QString &fileName, QString *reason, const std::function<bool(const QString &)> &write)
{
    TWorkFile work;
    QByteArray written;
    if (!work.isValid() || !write(work.path()) || !work.read(written)) {
        if (reason)
            *reason = work.reason().isEmpty() ? SaveText::WriteError.arg(QDir::toNativeSeparators(fileName))
                                              : work.reason();
        return false;
    }
    return SaveFileAtomically(fileName, written, reason);
}

// The bottom axis chooses its time labels from the length the axis had at
// the last layout, and a drawing lays the plot out only after choosing them:
// a page drawn straight after the window would get the window's labels, too
// many for a page narrower than the window. One layout at the page's size
// first; the window gets its own back at its next repaint.
void layOutForPage(QCustomPlot *plot, int width, int height)
{
    plot->toPixmap(width, height);
}

void backToWindow(QCustomPlot *plot)
{
    plot->replot(QCustomPlot::rpQueuedReplot);
}

} // namespace

QSize ChartPngSize()
{
    return QSize(int(std::lround(ChartPageSize.width() * PngScale)),
                 int(std::lround(ChartPageSize.height() * PngScale)));
}

bool SaveChartPng(QCustomPlot *plot, const QString &fileName, QString *reason)
{
    layOutForPage(plot, ChartPageSize.width(), ChartPageSize.height());
    const bool saved = saveThrough(fileName, reason, [plot](const QString &name) {
        return plot->savePng(name, ChartPageSize.width(), ChartPageSize.height(), PngScale, -1, ChartPngDpi);
    });
    backToWindow(plot);
    return saved;
}

bool SaveChartPdf(QCustomPlot *plot, const QString &fileName, QString *reason)
{
    layOutForPage(plot, PdfPageSize.width(), PdfPageSize.height());
    const bool saved = saveThrough(fileName, reason, [plot](const QString &name) {
        return plot->savePdf(name, PdfPageSize.width(), PdfPageSize.height(), QCP::epAllowCosmetic, QString(),
                             ChartTexts::Title);
    });
    backToWindow(plot);
    return saved;
}

void PrintChart(QCustomPlot *plot, QPrinter *printer)
{
    // Coordinates of a screen's 96 dots per inch: the fonts keep their sizes
    // against the layout, and the output stays vector drawing.
    printer->setResolution(ChartLayoutDpi);
    QCPPainter painter(printer);
    if (!painter.isActive())
        return;
    painter.setMode(QCPPainter::pmVectorized);
    painter.setMode(QCPPainter::pmNoCaching);
    const QRect page = painter.viewport();
    layOutForPage(plot, page.width(), page.height());
    plot->toPainter(&painter, page.width(), page.height());
    backToWindow(plot);
}
