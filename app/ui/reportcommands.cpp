/*
 * Gathers a configuration report from the editor form and the sequencer, then writes it to a PDF
 * file or prints it, from a menu attached to the form's report button. Both paths go through
 * CollectReport, which checks the form, copies the device configuration, writes the form's values
 * over it, and takes the identification from the device once a firmware version is known or from
 * the configuration otherwise. Online readings are added only after a finished online cycle, whose
 * time the constructor records from the sequencer's success signal. The file and printer dialogs
 * are replaceable function objects.
 */
#include "app/ui/reportcommands.h"

#include <QDir>
#include <QFileDialog>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>

#include "app/machinestate.h"
#include "app/sequencer.h"
#include "app/sequencerhost.h"
#include "app/ui/configeditor.h"
#include "app/ui/mainform.h"
#include "app/ui/messagebox.h"
#include "app/ui/standarddialogs.h"
#include "device/configconv.h"
#include "device/configfile.h"
#include "ui_mainform.h"

namespace
{

QString linkText(const TConnectionSettings &c)
{
    if (c.interface == itEthernet)
        return QStringLiteral("TCP %1:%2").arg(c.ethIP).arg(c.ethPort);
    return QStringLiteral("COM %1").arg(c.comNumber);
}

} // namespace

TReportCommands::TReportCommands(TMainForm *form, TSequencer *seq, TConfigEditor *editor, ISequencerHost *host)
    : QObject(form), form(form), seq(seq), editor(editor), host(host)
{
    FChooseFile = [form](const QString &start) {
        QFileDialog dialog(form, QString(), start, ConfigReportText::PdfFilter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setDefaultSuffix(ConfigReportText::PdfExtension);
        PrepareFileDialog(dialog);
        // The first selected file is returned, or an empty name when cancelled.
        return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()
                   ? dialog.selectedFiles().constFirst()
                   : QString();
    };
    FSetupPrinter = [form](QPrinter &printer) {
        QPrintDialog dialog(&printer, form);
        return dialog.exec() == QDialog::Accepted;
    };
    // The readings of the report are those of the last finished cycle.
    connect(seq, &TSequencer::operationSucceeded, this, [this](TMachineState state) {
        // Only a successful msReadOnline6 step stamps the time; other states leave it unchanged.
        if (state == TMachineState::msReadOnline6)
            FOnlineTime = QDateTime::currentDateTime();
    });

    QPushButton *button = form->widgets()->btnReport;
    auto *menu = new QMenu(button);
    menu->addAction(ReportCommandsText::SavePdf, this, &TReportCommands::btnReportPdfClick);
    menu->addAction(ReportCommandsText::Print, this, &TReportCommands::btnReportPrintClick);
    button->setMenu(menu);
}

std::optional<TConfigReport> TReportCommands::CollectReport()
{
    if (!editor->CheckConfig())
        return std::nullopt;
    TConfigReport report;
    // The report starts from the device's configuration, and the form's values are written over
    // it.
    report.config = seq->DeviceCfg;
    editor->FormToConfig(report.config);
    report.options = {editor->tgSelected(), editor->fwIndex()};
    // The identification block is there once a device has been read.
    if (!seq->FFwVersionStr.isEmpty()) {
        SetReportIdentification(report, seq->Online);
        report.source = ConfigReportText::FromDevice.arg(linkText(host->connectionSettings()));
    } else {
        SetReportIdentification(report, report.config.Special);
        report.source = ConfigReportText::FromForm;
    }
    if (FOnlineTime.isValid()) {
        // The readings are the sequencer's record at collection time, stamped with the end of the
        // last online cycle.
        report.online = seq->Online;
        report.onlineTime = FOnlineTime;
    }
    report.created = QDateTime::currentDateTime();
    return report;
}

QString TReportCommands::startPath(const TConfigReport &report) const
{
    // Beside the configurations, named after the device and the day.
    const QString folder = QDir(form->DocumentsPath).filePath(ConfigFileText::Folder);
    // If the folder cannot be made, the dialog starts in the documents folder instead.
    QDir().mkpath(folder);
    const QString day = report.created.date().toString(QStringLiteral("yyyy-MM-dd"));
    // Serial "A1" gives "raport-konfiguracji_A1_" plus the day and ".pdf"; without a serial the
    // name has only the day.
    const QString name = report.serialNumber.isEmpty()
                             ? ReportCommandsText::FileNameDate.arg(day)
                             : ReportCommandsText::FileNameSerialDate.arg(report.serialNumber, day);
    return QDir(QDir(folder).exists() ? folder : form->DocumentsPath).filePath(name);
}

void TReportCommands::btnReportPdfClick()
{
    const std::optional<TConfigReport> report = CollectReport();
    if (!report)
        return;
    QString name = FChooseFile(startPath(*report));
    if (name.isEmpty())
        return;
    // The PDF extension is added only when the name has no suffix at all; a name with any other
    // suffix is kept.
    if (QFileInfo(name).suffix().isEmpty())
        name += u'.' + ConfigReportText::PdfExtension;
    // The busy cursor is restored before any error box appears.
    const Qt::CursorShape cursor = form->SetBusyCursor();
    QString reason;
    const bool saved = SaveConfigReportPdf(name, *report, &reason);
    form->RestoreCursor(cursor);
    if (!saved)
        ShowErrorBox(ConfigReportText::SaveFailed + u'\n' + reason);
}

void TReportCommands::btnReportPrintClick()
{
    const std::optional<TConfigReport> report = CollectReport();
    if (!report)
        return;
    QPrinter printer(QPrinter::HighResolution);
    // A4 is set before the print dialog, so the dialog opens with it.
    printer.setPageSize(QPageSize(QPageSize::A4));
    if (!FSetupPrinter(printer))
        return;
    const Qt::CursorShape cursor = form->SetBusyCursor();
    PrintConfigReport(*report, &printer);
    form->RestoreCursor(cursor);
}
