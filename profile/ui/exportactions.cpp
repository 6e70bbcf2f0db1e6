/*
 * Carries out the profile windows' export and print buttons through the hooks in TExportHooks.
 * Every save goes through saveAs: chooseFile names a file, a missing extension is added, the
 * writer runs under a wait cursor, and then a failure goes to showError with the writer's reason
 * while a success goes to saved. Printing goes through print: a landscape, high-resolution printer
 * is handed to setupPrinter and drawn on only when that returns true. DefaultExportHooks fills the
 * hooks with Qt's file and print dialogs and a critical message box.
 */
#include "profile/ui/exportactions.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPageLayout>
#include <QPrintDialog>
#include <QPrinter>

#include "profile/profileexport.h"
#include "profile/profileprint.h"
#include "profile/profiletexts.h"
#include "profile/ui/chartexport.h"

namespace
{

// A typed name without the extension gets it.
QString withExtension(const QString &name, const QString &extension)
{
    // QFileInfo takes the text after the last dot of the name. So "report" becomes "report.csv",
    // while "report.old" is kept as it stands, even for a CSV save.
    return QFileInfo(name).suffix().isEmpty() ? name + u'.' + extension : name;
}

void withBusyCursor(const std::function<void()> &work)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Runs in this thread and blocks until the write returns, so the wait cursor covers the whole
    // write.
    work();
    QApplication::restoreOverrideCursor();
}

void report(const TExportHooks &hooks, const QString &failed, const QString &reason)
{
    // Without a showError hook a failure passes silently. The text is the failure caption, a line
    // break, then the writer's reason.
    if (hooks.showError)
        hooks.showError(failed + u'\n' + reason);
}

// Asks for a file and writes it; `write` says why it could not.
void saveAs(QWidget *parent, const TExportHooks &hooks, const QStringList &filters, int filter,
            const QString &extension, const QString &failed,
            const std::function<bool(const QString &name, int filter, QString *reason)> &write)
{
    // chooseFile may overwrite filter with the index picked in the dialog. The writer gets that
    // index, which is how the CSV export learns its decimal sign.
    const QString chosen = hooks.chooseFile(parent, filters, filter, extension);
    // An empty name means cancelled: nothing is written and no hook is called.
    if (chosen.isEmpty())
        return;
    bool ok = false;
    QString reason;
    const QString name = withExtension(chosen, extension);
    // ok and reason are captured by reference, so the lambda's results reach the checks below.
    withBusyCursor([&] { ok = write(name, filter, &reason); });
    if (!ok)
        report(hooks, failed, reason);
    else if (hooks.saved)
        hooks.saved(name);
}

bool print(QWidget *parent, const TExportHooks &hooks, const std::function<void(QPrinter &)> &draw)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(QPageLayout::Landscape);
    // A false from setupPrinter means cancelled, so nothing is drawn and the result is false.
    if (!hooks.setupPrinter(parent, printer))
        return false;
    withBusyCursor([&] { draw(printer); });
    return true;
}

} // namespace

TExportHooks DefaultExportHooks(TExportStart start)
{
    TExportHooks hooks;
    hooks.chooseFile = [start](QWidget *parent, const QStringList &filters, int &filter, const QString &extension) {
        // start, when given, supplies the folder and file name the dialog opens at for this
        // extension.
        QFileDialog dialog(parent, QString(), start ? start(extension) : QString());
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setNameFilters(filters);
        // QStringList::value gives an empty string for an index out of range, so a bad filter
        // index preselects nothing.
        dialog.selectNameFilter(filters.value(filter));
        dialog.setDefaultSuffix(extension);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return QString();
        // indexOf gives -1 for a filter not in the list, which std::max turns into 0.
        filter = std::max(0, int(filters.indexOf(dialog.selectedNameFilter())));
        return dialog.selectedFiles().constFirst();
    };
    hooks.setupPrinter = [](QWidget *parent, QPrinter &printer) {
        QPrintDialog dialog(&printer, parent);
        return dialog.exec() == QDialog::Accepted;
    };
    hooks.showError = [](const QString &text) {
        // The box goes over whichever window is active, not over the parent passed to the export.
        QMessageBox::critical(QApplication::activeWindow(), QApplication::applicationDisplayName(), text);
    };
    return hooks;
}

void ExportProfileXlsxAs(QWidget *parent, const QList<TProfile> &profile, const TExportHooks &hooks)
{
    saveAs(parent, hooks, {ProfileTexts::XlsxFilter}, 0, ProfileTexts::XlsxExtension, ProfileTexts::XlsxExportFailed,
           [&profile](const QString &name, int, QString *reason) { return ExportProfileXlsx(name, profile, reason); });
}

void ExportProfileCsvAs(QWidget *parent, const QList<TProfile> &profile, const TExportHooks &hooks)
{
    const QStringList filters = {ExportText::CsvComma, ExportText::CsvPoint};
    // Index 0 is the comma filter and 1 the point filter, the same order the writer maps back
    // below. With a decimal comma from DefaultCsvDecimal, the comma filter is the one preselected.
    const int first = DefaultCsvDecimal() == u',' ? 0 : 1;
    saveAs(parent, hooks, filters, first, ProfileTexts::CsvExtension, ProfileTexts::CsvExportFailed,
           [&profile](const QString &name, int filter, QString *reason) {
               // Filter 0 writes a decimal comma; any other index writes a decimal point.
               return ExportProfileCsv(name, profile, filter == 0 ? u',' : u'.', reason);
           });
}

void PrintProfileTableWith(QWidget *parent, const QList<TProfile> &profile, const TExportHooks &hooks)
{
    print(parent, hooks, [&profile](QPrinter &printer) { PrintProfileTable(profile, &printer); });
}

void SaveChartPngAs(QWidget *parent, QCustomPlot *plot, const TExportHooks &hooks)
{
    saveAs(parent, hooks, {ChartExportText::PngFilter}, 0, QStringLiteral("png"), ChartExportText::SaveFailed,
           [plot](const QString &name, int, QString *reason) { return SaveChartPng(plot, name, reason); });
}

void SaveChartPdfAs(QWidget *parent, QCustomPlot *plot, const TExportHooks &hooks)
{
    saveAs(parent, hooks, {ChartExportText::PdfFilter}, 0, QStringLiteral("pdf"), ChartExportText::SaveFailed,
           [plot](const QString &name, int, QString *reason) { return SaveChartPdf(plot, name, reason); });
}

void PrintChartWith(QWidget *parent, QCustomPlot *plot, const TExportHooks &hooks)
{
    print(parent, hooks, [plot](QPrinter &printer) { PrintChart(plot, &printer); });
}
