#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

#include "app/configreport.h"

class QPrinter;
class ISequencerHost;
class TConfigEditor;
class TMainForm;
class TSequencer;

// "Raport konfiguracji": the configuration on the form, with the device's
// identification and its last online readings when they were read, as a
// PDF file or on a printer.
class TReportCommands : public QObject
{
    Q_OBJECT
public:
    // Asks for the PDF's name, starting at a folder and a file name in it;
    // empty means cancelled.
    using TFileChooser = std::function<QString(const QString &start)>;
    // Sets the printer up (the print dialog); false means cancelled.
    using TPrinterSetup = std::function<bool(QPrinter &printer)>;

    TReportCommands(TMainForm *form, TSequencer *seq, TConfigEditor *editor, ISequencerHost *host);

    void setFileChooser(TFileChooser chooser) { FChooseFile = std::move(chooser); }
    void setPrinterSetup(TPrinterSetup setup) { FSetupPrinter = std::move(setup); }

    void btnReportPdfClick();
    void btnReportPrintClick();

    // The report of what the window holds now; empty when the form fails
    // its check (which has shown its message).
    std::optional<TConfigReport> CollectReport();

    // Where the PDF dialog starts: Konfiguracje, with the serial number and
    // the day in the name.
    QString startPath(const TConfigReport &report) const;

private:
    TMainForm *form;
    TSequencer *seq;
    TConfigEditor *editor;
    ISequencerHost *host;
    TFileChooser FChooseFile;
    TPrinterSetup FSetupPrinter;
    // End of the last online cycle; invalid while none has run.
    QDateTime FOnlineTime;
};

namespace ReportCommandsText
{
inline const QString SavePdf = QStringLiteral("Zapisz jako PDF...");
inline const QString Print = QStringLiteral("Drukuj...");
inline const QString FileNameSerialDate = QStringLiteral("raport-konfiguracji_%1_%2.pdf");
inline const QString FileNameDate = QStringLiteral("raport-konfiguracji_%1.pdf");
} // namespace ReportCommandsText
