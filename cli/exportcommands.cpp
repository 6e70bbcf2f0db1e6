#include "cli/exportcommands.h"

#include <QFileInfo>
#include <QLocale>

#include "app/configreport.h"
#include "app/sequencer.h"
#include "device/configconv.h"
#include "device/configfile.h"
#include "profile/profileexport.h"
#include "profile/profilefile.h"
#include "profile/profiletexts.h"

namespace
{

const QString DecimalComma = QStringLiteral("--decimal-comma");
const QString DecimalPoint = QStringLiteral("--decimal-point");

QString message(const QString &failed, const QString &reason)
{
    return failed + QLatin1Char('\n') + reason + QLatin1Char('\n');
}

bool hasExtension(const QString &fileName, const QString &extension)
{
    return QFileInfo(fileName).suffix().compare(extension, Qt::CaseInsensitive) == 0;
}

// The separator asked for, or the system's.
QChar csvDecimal(const TCliOptions &o)
{
    return o.decimal.isNull() ? DefaultCsvDecimal(QLocale::system()) : o.decimal;
}

QString parseDecimal(TCliOptions &o, const QMap<QString, QString> &options)
{
    const bool comma = options.contains(DecimalComma);
    const bool point = options.contains(DecimalPoint);
    if (comma && point)
        return CliExportText::TwoDecimals;
    if (comma || point)
        o.decimal = comma ? QLatin1Char(',') : QLatin1Char('.');
    return {};
}

int exportProfile(const QList<TProfile> &unsorted, const QString &xlsx, const QString &csv, QChar decimal, TCliIo &io)
{
    // As the table window shows it: oldest first.
    QList<TProfile> profile = unsorted;
    SortProfile(profile);
    QString reason;
    if (!xlsx.isEmpty() && !ExportProfileXlsx(xlsx, profile, &reason)) {
        io.err(message(ProfileTexts::XlsxExportFailed, reason));
        return ceUsage;
    }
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

int convertProfile(const TCliOptions &o, TCliIo &io)
{
    QList<TProfile> profile;
    QDateTime last;
    bool withMultiplier = false;
    if (!QFileInfo(o.inputFile).isFile() || !LoadProfile(o.inputFile, profile, last, withMultiplier)) {
        io.err(ProfileTexts::LoadFailed + QLatin1Char('\n'));
        return ceUsage;
    }
    return exportProfile(profile, o.xlsxFile, o.csvFile, csvDecimal(o), io);
}

int fileReport(const TCliOptions &o, TCliIo &io)
{
    TConfig cfg{};
    TOutputStates states{};
    if (!QFileInfo(o.inputFile).isFile() || !LoadConfigFile(o.inputFile, cfg, states)) {
        io.err(ConfigFileText::LoadFailed + QLatin1Char('\n'));
        return ceUsage;
    }
    // The file as the window would show it in that firmware's presentation.
    const int fwIndex = FwVersionIndex(o.fwVersion);
    const TConfigFormValues form = ConfigToFormValues(cfg, states, fwIndex);
    TConfigReport report;
    report.config = cfg;
    report.options = {form.tgEntry, fwIndex};
    SetReportIdentification(report, cfg.Special);
    report.source = ConfigReportText::FromFile.arg(QFileInfo(o.inputFile).fileName());
    report.created = QDateTime::currentDateTime();
    return saveReport(o.outputFile, report, io);
}

} // namespace

std::optional<TCliParse> ParseFileCommand(const TCliOptions &base, const QMap<QString, QString> &options,
                                          const QStringList &arguments)
{
    const bool convert = base.command == TCliCommand::ccConvertProfile;
    const bool fileReport = base.command == TCliCommand::ccReport && !arguments.isEmpty();
    if (!convert && !fileReport)
        return std::nullopt;
    TCliParse result;
    const auto fail = [&result](const QString &error) {
        result.error = error;
        return result;
    };
    for (const char *link : {"--tcp", "--usb", "--rs485", "--address", "--speed", "--frame", "--timeout"})
        if (options.contains(QLatin1String(link)))
            return fail(CliText::OptionNotForCommand.arg(QLatin1String(link), base.commandName));
    TCliOptions o = base;
    const QString name = base.commandName;
    if (convert) {
        if (arguments.size() < 2)
            return fail(CliText::MissingArgument.arg(name, arguments.isEmpty() ? QStringLiteral("WEJŚCIE.pro")
                                                                               : QStringLiteral("WYJŚCIE")));
        if (arguments.size() > 2)
            return fail(CliText::ExtraArgument.arg(arguments.at(2)));
        o.inputFile = arguments.at(0);
        const QString target = arguments.at(1);
        if (hasExtension(target, ProfileTexts::XlsxExtension))
            o.xlsxFile = target;
        else if (hasExtension(target, ProfileTexts::CsvExtension))
            o.csvFile = target;
        else
            return fail(CliExportText::BadTarget.arg(target));
        const QString error = parseDecimal(o, options);
        if (!error.isEmpty())
            return fail(error);
        if (!o.decimal.isNull() && o.csvFile.isEmpty())
            return fail(CliExportText::DecimalWithoutCsv);
    } else {
        if (arguments.size() > 1)
            return fail(CliText::ExtraArgument.arg(arguments.at(1)));
        o.inputFile = arguments.at(0);
        const QString error = ParseExportOptions(o, options);
        if (!error.isEmpty())
            return fail(error);
    }
    result.options = o;
    return result;
}

QString ParseExportOptions(TCliOptions &o, const QMap<QString, QString> &options)
{
    const auto value = [&options](const char *name) { return options.value(QLatin1String(name)); };
    if (o.command == TCliCommand::ccReport) {
        if (!options.contains(QStringLiteral("--output")) || value("--output").isEmpty())
            return CliText::MissingArgument.arg(o.commandName, QStringLiteral("-o PLIK.pdf"));
        o.outputFile = value("--output");
        if (options.contains(QStringLiteral("--fw"))) {
            if (!FwVersions.contains(value("--fw")))
                return CliText::BadValue.arg(QStringLiteral("--fw"), value("--fw"));
            o.fwVersion = value("--fw");
        }
        return {};
    }
    // read-profile
    for (const char *name : {"--xlsx", "--csv"})
        if (options.contains(QLatin1String(name)) && value(name).isEmpty())
            return CliText::BadValue.arg(QLatin1String(name), value(name));
    o.xlsxFile = value("--xlsx");
    o.csvFile = value("--csv");
    const QString error = parseDecimal(o, options);
    if (!error.isEmpty())
        return error;
    if (!o.decimal.isNull() && o.csvFile.isEmpty())
        return CliExportText::DecimalWithoutCsv;
    if (o.outputFile.isEmpty() && o.xlsxFile.isEmpty() && o.csvFile.isEmpty())
        return CliExportText::NoProfileOutput;
    return {};
}

bool CliCommandNeedsFonts(const QStringList &arguments)
{
    const TCliParse parsed = ParseCliArguments(arguments);
    return parsed.options && parsed.options->command == TCliCommand::ccReport;
}

bool IsFileCommand(const TCliOptions &options)
{
    return options.command == TCliCommand::ccConvertProfile ||
           (options.command == TCliCommand::ccReport && !options.inputFile.isEmpty());
}

int RunFileCommand(const TCliOptions &options, TCliIo &io)
{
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
    const QString link = options.interface == itEthernet
                             ? QStringLiteral("TCP %1:%2").arg(options.tcpHost).arg(options.tcpPort)
                             : options.port;
    report.source = ConfigReportText::FromDevice.arg(link);
    report.created = QDateTime::currentDateTime();
    return saveReport(options.outputFile, report, io);
}
