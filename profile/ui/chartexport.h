#pragma once

// The chart as shown (its ticked series, its page or the whole profile) in
// a file or on paper, laid out as an A4 landscape page.

#include <QSize>
#include <QString>

class QCustomPlot;
class QPrinter;

// Layout size in pixels of 96 per inch: A4 landscape.
inline constexpr QSize ChartPageSize(1123, 794);
// Dots per inch of the PNG picture: fit for printing.
inline constexpr int ChartPngDpi = 300;
// Size of the PNG picture in pixels.
QSize ChartPngSize();

// Both go through QCustomPlot's own savePng/savePdf, then saved whole or not
// at all; *reason says why not.
bool SaveChartPng(QCustomPlot *plot, const QString &fileName, QString *reason = nullptr);
bool SaveChartPdf(QCustomPlot *plot, const QString &fileName, QString *reason = nullptr);
// Draws the chart on the printer's page, filling its printable area.
void PrintChart(QCustomPlot *plot, QPrinter *printer);

namespace ChartExportText
{
inline const QString SavePng = QStringLiteral("Zapisz wykres jako obraz PNG...");
inline const QString SavePdf = QStringLiteral("Zapisz wykres jako PDF...");
inline const QString Print = QStringLiteral("Drukuj wykres...");
inline const QString PrintCaption = QStringLiteral("Drukuj");
inline const QString PngFilter = QStringLiteral("Obraz PNG (*.png)");
inline const QString PdfFilter = QStringLiteral("Dokument PDF (*.pdf)");
inline const QString SaveFailed = QStringLiteral("Nie można zapisać wykresu!");
} // namespace ChartExportText
