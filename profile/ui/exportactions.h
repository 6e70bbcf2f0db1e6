#pragma once

// What the profile windows' export and print buttons do: ask for a file (or
// a printer), write it, and say why when it cannot be written. The dialogs
// and the message box are hooks, so that the main window puts its own
// message box in and tests answer without a dialog.

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

#include "profile/profileentry.h"

class QCustomPlot;
class QPrinter;
class QWidget;

struct TExportHooks {
    // Asks for a file to save: the filters, the one chosen first (set to the
    // one chosen), the default extension; an empty name means cancelled.
    std::function<QString(QWidget *parent, const QStringList &filters, int &filter, const QString &extension)>
        chooseFile;
    // Sets the printer up (the print dialog); false means cancelled.
    std::function<bool(QWidget *parent, QPrinter &printer)> setupPrinter;
    std::function<void(const QString &text)> showError;
    // A file was written (to remember its folder); may be empty.
    std::function<void(const QString &fileName)> saved;
};

// Where the file dialog starts for an extension: a folder and a default
// file name in it.
using TExportStart = std::function<QString(const QString &extension)>;

// Qt's file and print dialogs and an error box over the window; the file
// dialog starts at `start` when one is given.
TExportHooks DefaultExportHooks(TExportStart start = {});

void ExportProfileXlsxAs(QWidget *parent, const QList<TProfile> &profile, const TExportHooks &hooks);
// The CSV dialog offers the decimal comma and the decimal point as two
// filters, the locale's own first chosen.
void ExportProfileCsvAs(QWidget *parent, const QList<TProfile> &profile, const TExportHooks &hooks);
void PrintProfileTableWith(QWidget *parent, const QList<TProfile> &profile, const TExportHooks &hooks);

void SaveChartPngAs(QWidget *parent, QCustomPlot *plot, const TExportHooks &hooks);
void SaveChartPdfAs(QWidget *parent, QCustomPlot *plot, const TExportHooks &hooks);
void PrintChartWith(QWidget *parent, QCustomPlot *plot, const TExportHooks &hooks);

namespace ExportText
{
inline const QString ExportXlsx = QStringLiteral("Eksport do Excela...");
inline const QString ExportCsv = QStringLiteral("Eksport do CSV...");
inline const QString Print = QStringLiteral("Drukuj...");
inline const QString CsvComma = QStringLiteral("CSV, przecinek dziesiętny (*.csv)");
inline const QString CsvPoint = QStringLiteral("CSV, kropka dziesiętna (*.csv)");
} // namespace ExportText
