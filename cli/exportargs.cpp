/*
 * Turns the option map and positional arguments into TCliOptions for the file commands and for the
 * exports and reports of the device commands, returning a usage error text instead of touching any
 * file. ParseFileCommand takes convert-profile and a report with a file argument, rejects
 * connection options for them and, for the report, hands the output options to ParseExportOptions.
 * ParseExportOptions checks -o, --fw, --xlsx, --csv and the decimal options. TakeOutputName
 * completes or checks each output name against OutputKinds. parseDecimal is shared by both paths,
 * so both apply the same decimal rules.
 */
#include "cli/exportargs.h"

#include <QFileInfo>

#include "app/configreport.h"
#include "device/configconv.h"
#include "device/configfile.h"
#include "profile/profiletexts.h"

namespace
{

// The kinds of file the program writes: a name with one of these extensions
// given for another kind is a mistake.
const QString *const OutputKinds[] = {&ProfileTexts::FileExtension, &ConfigFileText::Extension,
                                      &ProfileTexts::XlsxExtension, &ProfileTexts::CsvExtension,
                                      &ConfigReportText::PdfExtension};

// Keys as they appear in the option map; only their presence is tested, never their values.
const QString DecimalComma = QStringLiteral("--decimal-comma");
const QString DecimalPoint = QStringLiteral("--decimal-point");

// QFileInfo::suffix is the text after the last dot, compared without case, so "a.XLSX" has the
// xlsx extension and "a.tar.xlsx" too.
bool hasExtension(const QString &fileName, const QString &extension)
{
    return QFileInfo(fileName).suffix().compare(extension, Qt::CaseInsensitive) == 0;
}

// Returns an error only when both options are given; with exactly one it sets o.decimal, and with
// neither o.decimal is left as it came in.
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

} // namespace

// Only base.command and whether positional arguments exist choose the path: a report without
// arguments yields nullopt so the caller parses it as a report read from the device.
std::optional<TCliParse> ParseFileCommand(const TCliOptions &base, const QMap<QString, QString> &options,
                                          const QStringList &arguments)
{
    const bool convert = base.command == TCliCommand::ccConvertProfile;
    const bool fileReport = base.command == TCliCommand::ccReport && !arguments.isEmpty();
    if (!convert && !fileReport)
        return std::nullopt;
    TCliParse result;
    // Every failure returns before options are assigned, so a parse carrying an error has only
    // what TCliParse holds by default besides it.
    const auto fail = [&result](const QString &error) {
        result.error = error;
        return result;
    };
    // The first of these options present, in this order, is the one named in the error.
    for (const char *link : {"--tcp", "--usb", "--rs485", "--address", "--speed", "--frame", "--timeout"})
        if (options.contains(QLatin1String(link)))
            return fail(CliText::OptionNotForCommand.arg(QLatin1String(link), base.commandName));
    TCliOptions o = base;
    const QString name = base.commandName;
    if (convert) {
        // With no arguments the input is reported missing, with one the output.
        if (arguments.size() < 2)
            return fail(CliText::MissingArgument.arg(name, arguments.isEmpty() ? QStringLiteral("WEJŚCIE.pro")
                                                                               : QStringLiteral("WYJŚCIE")));
        if (arguments.size() > 2)
            return fail(CliText::ExtraArgument.arg(arguments.at(2)));
        o.inputFile = arguments.at(0);
        // An explicitly empty argument, such as "", is rejected here rather than left to fail on
        // opening.
        if (o.inputFile.isEmpty())
            return fail(CliText::BadArgument.arg(name, o.inputFile));
        const QString target = arguments.at(1);
        // The target's extension alone picks the format; unlike the -o style options, a name
        // without extension is not completed but rejected.
        if (hasExtension(target, ProfileTexts::XlsxExtension))
            o.xlsxFile = target;
        else if (hasExtension(target, ProfileTexts::CsvExtension))
            o.csvFile = target;
        else
            return fail(CliExportText::BadTarget.arg(target));
        const QString error = parseDecimal(o, options);
        if (!error.isEmpty())
            return fail(error);
        // The separator only affects CSV, so giving it with an .xlsx target is an error.
        if (!o.decimal.isNull() && o.csvFile.isEmpty())
            return fail(CliExportText::DecimalWithoutCsv);
    } else {
        // arguments is not empty on this path, because fileReport required it, so at(0) below is
        // in range.
        if (arguments.size() > 1)
            return fail(CliText::ExtraArgument.arg(arguments.at(1)));
        o.inputFile = arguments.at(0);
        if (o.inputFile.isEmpty())
            return fail(CliText::BadArgument.arg(name, o.inputFile));
        // The report of a file reuses the -o and --fw checks of the device report.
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
        // Both a missing -o and one given with an empty value produce the same error.
        if (!options.contains(QStringLiteral("--output")) || value("--output").isEmpty())
            return CliText::MissingArgument.arg(o.commandName, QStringLiteral("-o PLIK.pdf"));
        o.outputFile = value("--output");
        // For example "-o wynik" becomes "wynik.pdf", while "-o wynik.csv" is refused because .csv
        // belongs to another kind of output.
        if (const QString error = TakeOutputName(o.outputFile, ConfigReportText::PdfExtension, QStringLiteral("-o"));
            !error.isEmpty())
            return error;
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
    // QMap::value gives an empty string for an absent option, which leaves that output off.
    o.xlsxFile = value("--xlsx");
    o.csvFile = value("--csv");
    // The references let TakeOutputName complete the fields of o in place; o.outputFile is taken
    // as it already stands in o.
    const struct {
        QString &file;
        const QString &extension;
        const char *option;
    } outputs[] = {
        {o.outputFile, ProfileTexts::FileExtension, "-o"},
        {o.xlsxFile, ProfileTexts::XlsxExtension, "--xlsx"},
        {o.csvFile, ProfileTexts::CsvExtension, "--csv"},
    };
    // Only the outputs that were given are checked, and the first bad one stops the parse.
    for (const auto &output : outputs) {
        if (output.file.isEmpty())
            continue;
        if (const QString error = TakeOutputName(output.file, output.extension, QLatin1String(output.option));
            !error.isEmpty())
            return error;
    }
    const QString error = parseDecimal(o, options);
    if (!error.isEmpty())
        return error;
    if (!o.decimal.isNull() && o.csvFile.isEmpty())
        return CliExportText::DecimalWithoutCsv;
    // A resumed download completes the file its partial file was named after.
    if (o.outputFile.isEmpty() && o.xlsxFile.isEmpty() && o.csvFile.isEmpty() && o.resumeFile.isEmpty())
        return CliExportText::NoProfileOutput;
    return {};
}

// Traced: "dane" with xlsx becomes "dane.xlsx"; "dane." has an empty suffix too and becomes
// "dane.xlsx" without a second dot; "dane.txt" is kept as typed; "dane.pdf" for xlsx is an error.
QString TakeOutputName(QString &fileName, const QString &extension, const QString &option)
{
    const QString suffix = QFileInfo(fileName).suffix();
    if (suffix.isEmpty()) {
        if (!fileName.endsWith(QLatin1Char('.')))
            fileName += QLatin1Char('.');
        fileName += extension;
        return {};
    }
    // A suffix equal to the requested extension matches its own kind, which the exact comparison
    // with extension lets through; "dane.XLSX" for xlsx is thus accepted unchanged.
    for (const QString *kind : OutputKinds)
        if (suffix.compare(*kind, Qt::CaseInsensitive) == 0 && *kind != extension)
            return CliExportText::WrongExtension.arg(option, extension, fileName);
    return {};
}
