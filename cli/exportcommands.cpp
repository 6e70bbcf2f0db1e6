/*
 * Carries out the commands that produce files: convert-profile and the report of a .qzm file work
 * only on local files, while ExportDownloadedProfile and SaveDeviceReport write what a sequencer
 * run has read. Each failure writes a message through io.err and returns ceUsage; success returns
 * ceOk. Profile exports pass through exportProfile, which sorts a copy and writes the workbook
 * under a TDeferredSignals guard before the CSV file. Both kinds of report are assembled into a
 * TConfigReport and written by saveReport.
 */
#include "cli/exportcommands.h"

#include <QFileInfo>
#include <QLocale>

#include "app/configreport.h"
#include "app/sequencer.h"
#include "cli/deferredsignals.h"
#include "device/configconv.h"
#include "device/configfile.h"
#include "profile/profileexport.h"
#include "profile/profilefile.h"
#include "profile/profiletexts.h"

namespace
{

// Two lines, each ending in a newline: what failed, then the reason the library gave.
QString message(const QString &failed, const QString &reason)
{
    return failed + QLatin1Char('\n') + reason + QLatin1Char('\n');
}

// The separator asked for, or the system's.
QChar csvDecimal(const TCliOptions &o)
{
    return o.decimal.isNull() ? DefaultCsvDecimal(QLocale::system()) : o.decimal;
}

int exportProfile(const QList<TProfile> &unsorted, const QString &xlsx, const QString &csv, QChar decimal, TCliIo &io)
{
    // As the table window shows it: oldest first.
    QList<TProfile> profile = unsorted;
    // The sort works on a copy, so the caller's list keeps its order.
    SortProfile(profile);
    QString reason;
    if (!xlsx.isEmpty()) {
        // An interruption stops the workbook and ends the program at the
        // end of this block, with nothing of it left behind.
        TDeferredSignals interruption;
        // TDeferredSignals::pending is passed as a function the export can call; when a signal
        // stopped it, no error is printed and the guard's destructor at the end of the block
        // raises the signal.
        if (!ExportProfileXlsx(xlsx, profile, &reason, TDeferredSignals::pending) && !interruption.pending()) {
            io.err(message(ProfileTexts::XlsxExportFailed, reason));
            return ceUsage;
        }
    }
    // The CSV file is written only after the workbook succeeded, so a CSV failure leaves the
    // workbook in place.
    if (!csv.isEmpty() && !ExportProfileCsv(csv, profile, decimal, &reason)) {
        io.err(message(ProfileTexts::CsvExportFailed, reason));
        return ceUsage;
    }
    return ceOk;
}

int saveReport(const QString &fileName, const TConfigReport &report, TCliIo &io)
{
    QString reason;
    if (!SaveConfigReportPdf(fileName, report, &reason)) {
        io.err(message(ConfigReportText::SaveFailed, reason));
        return ceUsage;
    }
    return ceOk;
}

// The same file under two names (or one name twice), whether it exists yet or not.
bool sameFile(const QString &a, const QString &b)
{
    // Files that both exist are compared after resolving links and dots; otherwise only the
    // absolute paths are compared as text.
    const QFileInfo x(a), y(b);
    if (x.exists() && y.exists())
        return x.canonicalFilePath() == y.canonicalFilePath();
    return x.absoluteFilePath() == y.absoluteFilePath();
}

int convertProfile(const TCliOptions &o, TCliIo &io)
{
    // Writing the output over the input would leave neither.
    for (const QString &output : {o.xlsxFile, o.csvFile}) {
        // Checked before anything is read, so a clash writes nothing.
        if (!output.isEmpty() && sameFile(output, o.inputFile)) {
            io.err(CliText::OutputIsInput.arg(output) + QLatin1Char('\n'));
            return ceUsage;
        }
    }
    // A missing path and a folder both fail here with the same load message.
    if (!QFileInfo(o.inputFile).isFile()) {
        io.err(ProfileTexts::LoadFailed + QLatin1Char('\n'));
        return ceUsage;
    }
    TProfileLoadProblem problem;
    const auto data = ReadProfileFile(o.inputFile, &problem);
    if (!data) {
        io.err(ProfileLoadMessage(problem) + QLatin1Char('\n'));
        return ceUsage;
    }
    // A profile read without problems but with no entries is still refused, and no output file is
    // created.
    if (data->entries.isEmpty()) {
        io.err(ProfileTexts::NoEntries.arg(o.inputFile) + QLatin1Char('\n'));
        return ceUsage;
    }
    return exportProfile(data->entries, o.xlsxFile, o.csvFile, csvDecimal(o), io);
}

int fileReport(const TCliOptions &o, TCliIo &io)
{
    // Value-initialized so that fields the file does not set are zero rather than indeterminate.
    TConfig cfg{};
    TOutputStates states{};
    QString error;
    if (!LoadConfigFile(o.inputFile, cfg, states, &error)) {
        io.err(error + QLatin1Char('\n'));
        return ceUsage;
    }
    // The file as the window would show it in that firmware's presentation.
    const int fwIndex = FwVersionIndex(o.fwVersion);
    const TConfigFormValues form = ConfigToFormValues(cfg, states, fwIndex);
    TConfigReport report;
    report.config = cfg;
    // The options come from the form values the file converts to, whereas the device report fixes
    // the first one to true.
    report.options = {form.tgEntry, fwIndex};
    SetReportIdentification(report, cfg.Special);
    report.source = ConfigReportText::FromFile.arg(QFileInfo(o.inputFile).fileName());
    report.created = QDateTime::currentDateTime();
    return saveReport(o.outputFile, report, io);
}

} // namespace

// The arguments are parsed again before any application object exists; a parse error gives false,
// so a plain core application is created, and both file and device reports ask for fonts.
bool CliCommandNeedsFonts(const QStringList &arguments)
{
    const TCliParse parsed = ParseCliArguments(arguments);
    return parsed.options && parsed.options->command == TCliCommand::ccReport;
}

bool IsFileCommand(const TCliOptions &options)
{
    // The same split as in ParseFileCommand: a report counts as a file command only when it names
    // an input file.
    return options.command == TCliCommand::ccConvertProfile ||
           (options.command == TCliCommand::ccReport && !options.inputFile.isEmpty());
}

int RunFileCommand(const TCliOptions &options, TCliIo &io)
{
    // Expects IsFileCommand to be true; any other command falls to fileReport.
    return options.command == TCliCommand::ccConvertProfile ? convertProfile(options, io) : fileReport(options, io);
}

int ExportDownloadedProfile(const TCliOptions &options, TCliIo &io, const QList<TProfile> &profile)
{
    return exportProfile(profile, options.xlsxFile, options.csvFile, csvDecimal(options), io);
}

int SaveDeviceReport(const TCliOptions &options, TCliIo &io, const TSequencer &seq, const QDateTime &onlineTime)
{
    TConfigReport report;
    report.config = seq.DeviceCfg;
    report.options = {true, FwVersionIndex(seq.FFwVersionStr)};
    SetReportIdentification(report, seq.Online);
    report.online = seq.Online;
    report.onlineTime = onlineTime;
    // The source names the link: "TCP host:port" for Ethernet, otherwise the serial port name as
    // given.
    const QString link = options.interface == itEthernet
                             ? QStringLiteral("TCP %1:%2").arg(options.tcpHost).arg(options.tcpPort)
                             : options.port;
    report.source = ConfigReportText::FromDevice.arg(link);
    report.created = QDateTime::currentDateTime();
    return saveReport(options.outputFile, report, io);
}
