/*
 * Turns the words of a command line into a checked TCliOptions record or a single error message.
 * tokenize first splits the words into options, keyed by their long names with their values, and
 * positional words. It rejects unknown, repeated or wrongly valued options. ParseCliArguments then
 * handles help and version and looks the first positional word up in a static command table. It
 * checks every option against that command and hands file commands to ParseFileCommand; other
 * commands must name exactly one link, whose settings, positional arguments and command options
 * are then validated. Every failure clears the options and sets the error, so a caller gets one or
 * the other; CliUsageText holds the matching help text.
 */
#include "cli/cliargs.h"

#include <QMap>
#include <QRegularExpression>

#include <algorithm>

#include "app/sequencertexts.h"
#include "cli/exportargs.h"
#include "cli/scanargs.h"
#include "device/configconv.h"
#include "device/configfile.h"
#include "profile/profilestepper.h"

namespace
{

// Options of every command: the link, the time-out and the confirmation.
const QStringList LinkOptions = {QStringLiteral("--tcp"), QStringLiteral("--usb"), QStringLiteral("--rs485")};
// Options accepted by every command except ports, which refuses all options; the per-command lists
// in the table add to these.
const QStringList CommonOptions = {QStringLiteral("--tcp"),     QStringLiteral("--usb"),   QStringLiteral("--rs485"),
                                   QStringLiteral("--address"), QStringLiteral("--speed"), QStringLiteral("--frame"),
                                   QStringLiteral("--timeout"), QStringLiteral("--yes")};
// Options that consume a value, given either inline after "=" or as the next word; tokenize
// rejects any name found neither here nor in FlagOptions.
const QStringList ValueOptions = {
    QStringLiteral("--tcp"),        QStringLiteral("--usb"),       QStringLiteral("--rs485"),
    QStringLiteral("--address"),    QStringLiteral("--speed"),     QStringLiteral("--frame"),
    QStringLiteral("--timeout"),    QStringLiteral("--output"),    QStringLiteral("--merge"),
    QStringLiteral("--fw"),         QStringLiteral("--count"),     QStringLiteral("--interval"),
    QStringLiteral("--format"),     QStringLiteral("--set"),       QStringLiteral("--summer-time"),
    QStringLiteral("--cycles"),     QStringLiteral("--work-time"), QStringLiteral("--switch-ons"),
    QStringLiteral("--backup-dir"), QStringLiteral("--append"),    QStringLiteral("--xlsx"),
    QStringLiteral("--csv"),        QStringLiteral("--resume"),    QStringLiteral("--addresses"),
    QStringLiteral("--speeds"),     QStringLiteral("--frames"),    QStringLiteral("--allowance")};
// Options that take no value; an inline "=value" on any of them is a BadValue error. --help and
// --version are here so that tokenize accepts them wherever they appear.
const QStringList FlagOptions = {QStringLiteral("--yes"),           QStringLiteral("--energy"),
                                 QStringLiteral("--help"),          QStringLiteral("--version"),
                                 QStringLiteral("--dry-run"),       QStringLiteral("--no-backup"),
                                 QStringLiteral("--decimal-comma"), QStringLiteral("--decimal-point"),
                                 QStringLiteral("--all")};

// One row of the command table; name must equal the first positional word exactly, and the length
// of positional is the exact number of further words the command requires.
struct TCommandDef {
    const char *name;
    TCliCommand command;
    QStringList options;    // besides CommonOptions
    QStringList positional; // names of the arguments, for messages
    QString question;       // the window's confirmation; needs --yes when set
};

// Built once, on the first call, as a function-local static and never changed afterwards, so the
// pointers handed out by findCommand stay valid for the whole run.
const QList<TCommandDef> &commands()
{
    using C = TCliCommand;
    static const QList<TCommandDef> list = {
        {"read-config", C::ccReadConfig, {QStringLiteral("--output"), QStringLiteral("--merge")}, {}, {}},
        {"write-config",
         C::ccWriteConfig,
         {QStringLiteral("--dry-run"), QStringLiteral("--no-backup"), QStringLiteral("--backup-dir")},
         {QStringLiteral("PLIK")},
         {}},
        {"diff", C::ccDiff, {}, {QStringLiteral("PLIK")}, {}},
        {"online",
         C::ccOnline,
         {QStringLiteral("--count"), QStringLiteral("--interval"), QStringLiteral("--format")},
         {},
         {}},
        {"clock", C::ccClock, {QStringLiteral("--set"), QStringLiteral("--summer-time")}, {}, {}},
        {"read-profile",
         C::ccReadProfile,
         {QStringLiteral("--output"), QStringLiteral("--cycles"), QStringLiteral("--append"), QStringLiteral("--resume"),
          QStringLiteral("--xlsx"), QStringLiteral("--csv"), QStringLiteral("--decimal-comma"),
          QStringLiteral("--decimal-point")},
         {},
         {}},
        {"autoconfig", C::ccAutoConfig, {}, {}, SeqText::AskAutoConfig},
        {"factory-settings", C::ccFactorySettings, {}, {}, SeqText::AskFactorySettings},
        {"reset", C::ccReset, {}, {}, SeqText::AskReset},
        {"clear-counters",
         C::ccClearCounters,
         {QStringLiteral("--work-time"), QStringLiteral("--switch-ons"), QStringLiteral("--energy")},
         {},
         SeqText::AskDeleteCounters},
        {"work-mode", C::ccWorkMode, {}, {QStringLiteral("auto|manual")}, {}},
        {"output", C::ccOutput, {}, {QStringLiteral("N"), QStringLiteral("on|off")}, {}},
        {"info", C::ccInfo, {}, {}, {}},
        {"convert-profile",
         C::ccConvertProfile,
         {QStringLiteral("--decimal-comma"), QStringLiteral("--decimal-point")},
         {QStringLiteral("WEJŚCIE.pro"), QStringLiteral("WYJŚCIE")},
         {}},
        {"report", C::ccReport, {QStringLiteral("--output"), QStringLiteral("--fw")}, {}, {}},
        {"ports", C::ccPorts, {}, {}, {}},
        {"scan",
         C::ccScan,
         {QStringLiteral("--addresses"), QStringLiteral("--speeds"), QStringLiteral("--frames"),
          QStringLiteral("--allowance"), QStringLiteral("--all"), QStringLiteral("--format")},
         {},
         {}},
    };
    return list;
}

// Linear search by exact, case-sensitive name; any unknown or empty name gives nullptr.
const TCommandDef *findCommand(const QString &name)
{
    for (const TCommandDef &c : commands())
        if (name == QLatin1String(c.name))
            return &c;
    return nullptr;
}

// Only these three short forms exist; any other single-dash word such as "-x" passes through
// unchanged and tokenize then reports it as unknown.
QString canonicalName(const QString &name)
{
    if (name == QLatin1String("-o"))
        return QStringLiteral("--output");
    if (name == QLatin1String("-h"))
        return QStringLiteral("--help");
    if (name == QLatin1String("-y"))
        return QStringLiteral("--yes");
    return name;
}

// Whole decimal number within the range; nothing else (no sign for a
// positive range, no spaces, no "0x").
std::optional<int> parseInt(const QString &text, int minimum, int maximum)
{
    // The pattern allows at most ten digits and an optional minus sign, so toLongLong cannot
    // overflow. The range test runs in 64 bits before narrowing to int. For example "4294967296"
    // matches but fails the range, while "+5", " 5" and "0x10" fail the pattern; "007" is accepted
    // as 7.
    static const QRegularExpression digits(QStringLiteral("^-?[0-9]{1,10}$"));
    if (!digits.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qlonglong v = text.toLongLong(&ok);
    if (!ok || v < minimum || v > maximum)
        return std::nullopt;
    return int(v);
}

// Case-sensitive: "ON" or "Off" give nullopt and therefore a bad-value or bad-argument error.
std::optional<bool> parseOnOff(const QString &text)
{
    if (text == QLatin1String("on"))
        return true;
    if (text == QLatin1String("off"))
        return false;
    return std::nullopt;
}

struct TRawOption {
    QString name;
    QString value;
};

// Options are keyed by canonical name, so "-o" and "--output" count as the same option when
// duplicates are checked. When error is set, tokenizing stopped at that word and the rest is
// incomplete.
struct TTokens {
    QMap<QString, QString> options; // canonical name -> value ("" for flags)
    QStringList positional;
    QString error;
};

TTokens tokenize(const QStringList &args)
{
    TTokens t;
    bool onlyPositional = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        // Plain words, a lone "-" and every word after "--" become positional, so a file name
        // starting with "-" can still be passed after "--".
        if (onlyPositional || !arg.startsWith(QLatin1Char('-')) || arg == QLatin1String("-")) {
            t.positional << arg;
            continue;
        }
        // The "--" separator itself is dropped and is never stored.
        if (arg == QLatin1String("--")) {
            onlyPositional = true;
            continue;
        }
        QString name = arg;
        QString value;
        bool inlineValue = false;
        // Only long options split at the first "=": "--tcp=host:502" gives name "--tcp" and value
        // "host:502". eq is always greater than zero here, since the word starts with "--".
        // "--output=" gives an empty inline value, which the command checks reject later.
        if (arg.startsWith(QLatin1String("--"))) {
            const qsizetype eq = arg.indexOf(QLatin1Char('='));
            if (eq > 0) {
                name = arg.left(eq);
                value = arg.mid(eq + 1);
                inlineValue = true;
            }
        }
        // Short forms are canonicalized only after splitting, and they are never split, so "-o=x"
        // stays whole and is reported as unknown.
        name = canonicalName(name);
        const bool takesValue = ValueOptions.contains(name);
        if (!takesValue && !FlagOptions.contains(name)) {
            t.error = CliText::UnknownOption.arg(arg);
            return t;
        }
        // A separate value is the next word whatever it looks like: "--output -y" takes "-y" as
        // the file name.
        if (takesValue && !inlineValue) {
            if (i + 1 >= args.size()) {
                t.error = CliText::MissingValue.arg(name);
                return t;
            }
            value = args[++i];
        } else if (!takesValue && inlineValue) {
            t.error = CliText::BadValue.arg(name, value);
            return t;
        }
        // Any repetition is an error, including the mixed pair "-y --yes".
        if (t.options.contains(name)) {
            t.error = CliText::RepeatedOption.arg(name);
            return t;
        }
        t.options.insert(name, value);
    }
    return t;
}

// HOST, HOST:PORT, [IPv6]:PORT or a bare IPv6 address.
bool parseTcp(const QString &text, QString &host, int &port)
{
    // Examples: "[::1]:502" gives host "::1" and port 502. "::1" has more than one colon, so it
    // stays a whole host with no port. "host:" and "host:0" fail. With no port given, port is left
    // untouched, so the caller's default stands.
    QString h = text;
    QString p;
    // Bracketed form: the host is whatever lies between "[" and the first "]"; anything after "]"
    // must be ":PORT" with a non-empty port.
    if (h.startsWith(QLatin1Char('['))) {
        const qsizetype close = h.indexOf(QLatin1Char(']'));
        if (close < 0)
            return false;
        const QString rest = h.mid(close + 1);
        // "[]" leaves an empty host, which the check below rejects.
        h = h.mid(1, close - 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(QLatin1Char(':')))
                return false;
            p = rest.mid(1);
            if (p.isEmpty())
                return false;
        }
    } else if (h.count(QLatin1Char(':')) == 1) {
        p = h.section(QLatin1Char(':'), 1);
        h = h.section(QLatin1Char(':'), 0, 0);
        if (p.isEmpty())
            return false;
    }
    // Only emptiness and spaces are checked; other characters in the host are passed on as given.
    if (h.isEmpty() || h.contains(QLatin1Char(' ')))
        return false;
    if (!p.isEmpty()) {
        const auto n = parseInt(p, 1, 65535);
        if (!n)
            return false;
        port = *n;
    }
    host = h;
    return true;
}

} // namespace

// Exact, lowercase names only; anything else gives nullopt, which the callers turn into a
// bad-value error.
std::optional<TOnlineFormat> ParseOutputFormat(const QString &text)
{
    if (text == QLatin1String("text"))
        return TOnlineFormat::ofText;
    if (text == QLatin1String("csv"))
        return TOnlineFormat::ofCsv;
    if (text == QLatin1String("json"))
        return TOnlineFormat::ofJson;
    return std::nullopt;
}

// Builds a bit mask with bit n-1 for output n. For example, "1,3,5-8" sets bits 0, 2 and 4..7,
// giving 1+4+16+32+64+128 = 245. "all" sets the low OutputCount bits. Empty text or a trailing
// comma leaves an empty part, which fails the pattern; overlapping or repeated items are simply
// combined with OR.
std::optional<quint16> ParseOutputList(const QString &text)
{
    if (text == QLatin1String("all"))
        return quint16((1u << OutputCount) - 1);
    static const QRegularExpression item(QStringLiteral("^([0-9]{1,2})(?:-([0-9]{1,2}))?$"));
    quint16 mask = 0;
    const QStringList parts = text.split(QLatin1Char(','));
    for (const QString &part : parts) {
        const auto m = item.match(part);
        if (!m.hasMatch())
            return std::nullopt;
        const int first = m.captured(1).toInt();
        const int last = m.captured(2).isEmpty() ? first : m.captured(2).toInt();
        // Rejects output 0, numbers above OutputCount and reversed ranges such as "8-5".
        if (first < 1 || last > OutputCount || first > last)
            return std::nullopt;
        for (int n = first; n <= last; ++n)
            mask |= quint16(1u << (n - 1));
    }
    return mask;
}

// Returns either options, with error empty, or an error, with options reset. Option order on the
// line does not matter, and options may come before or after the command word.
TCliParse ParseCliArguments(const QStringList &arguments)
{
    TCliParse result;
    // result is captured by reference, so anything already stored in it is discarded before a copy
    // is returned as the failed parse.
    const auto fail = [&result](const QString &error) {
        result.options.reset();
        result.error = error;
        return result;
    };

    // The raw arguments are also searched for help, because tokenize stops at its first error, and
    // a --help after that error would otherwise never reach t.options. This also means "--output
    // --help" shows help.
    const TTokens t = tokenize(arguments);
    // Help wins over anything else on the line, even a mistake.
    if (arguments.contains(QLatin1String("--help")) || arguments.contains(QLatin1String("-h")) ||
        t.options.contains(QStringLiteral("--help"))) {
        TCliOptions o;
        o.help = true;
        result.options = o;
        return result;
    }
    if (!t.error.isEmpty())
        return fail(t.error);
    TCliOptions o;
    // Version is honoured only after tokenizing succeeded; any command or other options on the
    // line are then ignored.
    if (t.options.contains(QStringLiteral("--version"))) {
        o.version = true;
        result.options = o;
        return result;
    }

    if (t.positional.isEmpty())
        return fail(CliText::NoCommand);
    // The command must be the first positional word; the remaining positional words are its
    // arguments.
    const TCommandDef *def = findCommand(t.positional.first());
    if (!def)
        return fail(CliText::UnknownCommand.arg(t.positional.first()));
    o.command = def->command;
    o.commandName = QString::fromLatin1(def->name);
    const QStringList args = t.positional.mid(1);

    // The port list needs no link and takes nothing.
    if (o.command == TCliCommand::ccPorts) {
        // ports refuses every option, --yes included. The one reported is the alphabetically
        // first, because QMap iterates in key order.
        if (!t.options.isEmpty())
            return fail(CliText::OptionNotForCommand.arg(t.options.cbegin().key(), o.commandName));
        if (!args.isEmpty())
            return fail(CliText::ExtraArgument.arg(args.first()));
        result.options = o;
        return result;
    }

    // Runs before ParseFileCommand, so file commands cannot take foreign options either; link
    // options pass here because they are in CommonOptions.
    for (auto it = t.options.cbegin(); it != t.options.cend(); ++it) {
        if (!CommonOptions.contains(it.key()) && !def->options.contains(it.key()))
            return fail(CliText::OptionNotForCommand.arg(it.key(), o.commandName));
    }
    // Both helpers look up canonical long names; value gives an empty string for flags and for
    // absent options.
    const auto has = [&t](const char *name) { return t.options.contains(QString::fromLatin1(name)); };
    const auto value = [&t](const char *name) { return t.options.value(QString::fromLatin1(name)); };
    // The message names the option and repeats the value exactly as given.
    const auto badValue = [&](const char *name) {
        return fail(CliText::BadValue.arg(QLatin1String(name), value(name)));
    };

    // Commands on files alone take no connection.
    if (const auto fileCommand = ParseFileCommand(o, t.options, args))
        return fileCommand->options ? *fileCommand : fail(fileCommand->error);

    // --- connection ---
    int links = 0;
    QString link;
    // Counts the link options present; exactly one must remain, and link keeps its name for the
    // messages below.
    for (const QString &l : LinkOptions) {
        if (t.options.contains(l)) {
            ++links;
            link = l;
        }
    }
    if (links == 0)
        return fail(CliText::NoConnection);
    if (links > 1)
        return fail(CliText::TwoConnections);
    // On success the host is stored; the port is overwritten only when the text carries one.
    if (link == QLatin1String("--tcp")) {
        o.interface = itEthernet;
        if (!parseTcp(value("--tcp"), o.tcpHost, o.tcpPort))
            return badValue("--tcp");
    } else {
        // Anything other than --tcp is --usb or --rs485 by elimination. The port name is trimmed,
        // so a port made only of spaces is rejected while inner spaces, as in "COM 3", are kept.
        o.interface = link == QLatin1String("--usb") ? itUSB : itRS485;
        o.port = t.options.value(link).trimmed();
        if (o.port.isEmpty())
            return fail(CliText::BadValue.arg(link, t.options.value(link)));
    }
    // USB always talks to address 1 at 115200 b/s without parity.
    for (const char *name : {"--address", "--speed", "--frame"}) {
        // --address is allowed for TCP and RS-485, while --speed and --frame are allowed only for
        // RS-485; for example "--usb COM3 --address 2" fails with OptionNotForLink.
        const bool allowed = qstrcmp(name, "--address") == 0 ? o.interface != itUSB : o.interface == itRS485;
        if (has(name) && !allowed)
            return fail(CliText::OptionNotForLink.arg(QLatin1String(name), link));
    }
    if (has("--address")) {
        // Range limits come from AddressMin and AddressMax; a value outside them is a bad value,
        // not a clamp.
        const auto n = parseInt(value("--address"), AddressMin, AddressMax);
        if (!n)
            return badValue("--address");
        o.address = *n;
    }
    if (has("--speed")) {
        // The wide integer range only screens the text; the number must then equal one entry of
        // CliSpeeds exactly, so "19200" passes and "19201" does not.
        const auto n = parseInt(value("--speed"), 1, 10000000);
        if (!n || std::find(std::begin(CliSpeeds), std::end(CliSpeeds), *n) == std::end(CliSpeeds))
            return badValue("--speed");
        o.speed = *n;
    }
    if (has("--frame")) {
        // Frame names are case-insensitive: "8n1" is accepted and stored as "8N1".
        const QString f = value("--frame").toUpper();
        if (!CliFrames.contains(f))
            return badValue("--frame");
        o.frame = f;
    }
    if (has("--timeout")) {
        // Time-out in milliseconds, from 1 up to 600000 (ten minutes).
        const auto n = parseInt(value("--timeout"), 1, 600000);
        if (!n)
            return badValue("--timeout");
        o.timeoutMs = *n;
    }
    o.yes = has("--yes");

    // --- positional arguments of the command ---
    if (args.size() < def->positional.size())
        return fail(CliText::MissingArgument.arg(o.commandName, def->positional.at(args.size())));
    // Argument counts must match the table exactly; a missing one is named from the table, so
    // "output 3" reports the missing "on|off".
    if (args.size() > def->positional.size())
        return fail(CliText::ExtraArgument.arg(args.at(def->positional.size())));
    // Reports the command name together with the offending word.
    const auto badArgument = [&](const QString &a) { return fail(CliText::BadArgument.arg(o.commandName, a)); };

    switch (o.command) {
    case TCliCommand::ccReadProfile:
        // New entries go into the file named, which is read and replaced.
        if (has("--append")) {
            // --append excludes every other read-profile option except the common ones, such as
            // --yes; the break skips export and --cycles parsing altogether.
            o.appendFile = value("--append");
            if (o.appendFile.isEmpty())
                return badValue("--append");
            if (has("--output") || has("--cycles") || has("--resume") || has("--xlsx") || has("--csv") ||
                has("--decimal-comma") || has("--decimal-point"))
                return fail(CliText::AppendAlone);
            break;
        }
        // The rest of a download that ended early, after its partial file.
        if (has("--resume")) {
            // Resuming always fetches the whole remainder, so --cycles is refused, while --output
            // and the export options may still follow.
            o.resumeFile = value("--resume");
            if (o.resumeFile.isEmpty())
                return badValue("--resume");
            if (has("--cycles"))
                return fail(CliText::ResumeWhole);
        }
        // read-profile without --append continues into the report branch, so both commands share
        // export and --cycles parsing. --cycles is not in report's option list, so for report
        // has("--cycles") is always false here.
        [[fallthrough]];
    case TCliCommand::ccReport:
        // Only read-profile takes --output here; for report it is left to ParseExportOptions.
        if (o.command == TCliCommand::ccReadProfile && has("--output")) {
            o.outputFile = value("--output");
            if (o.outputFile.isEmpty())
                return badValue("--output");
        }
        // Any non-empty string from ParseExportOptions is the error to return.
        if (const QString error = ParseExportOptions(o, t.options); !error.isEmpty())
            return fail(error);
        if (has("--cycles")) {
            // Cycles counted back from the newest, from 1 up to ProfileMaxCyclesBack.
            const auto n = parseInt(value("--cycles"), 1, ProfileMaxCyclesBack);
            if (!n)
                return badValue("--cycles");
            o.cycles = *n;
        }
        break;
    case TCliCommand::ccReadConfig:
        // read-config needs an output file; without one the missing argument is reported as "-o
        // PLIK".
        if (!has("--output"))
            return fail(CliText::MissingArgument.arg(o.commandName, QStringLiteral("-o PLIK")));
        o.outputFile = value("--output");
        if (o.outputFile.isEmpty())
            return badValue("--output");
        // The output name is checked against the configuration file extension; any error is
        // reported under the short name "-o".
        if (const QString error = TakeOutputName(o.outputFile, ConfigFileText::Extension, QStringLiteral("-o"));
            !error.isEmpty())
            return fail(error);
        if (has("--merge")) {
            o.mergeFile = value("--merge");
            if (o.mergeFile.isEmpty())
                return badValue("--merge");
        }
        break;
    // args.at(0) is safe because the count check above required exactly one argument. diff's
    // option list lacks the write options, so for diff dryRun and noBackup stay false and
    // backupDir stays empty.
    case TCliCommand::ccWriteConfig:
    case TCliCommand::ccDiff:
        o.inputFile = args.at(0);
        if (o.inputFile.isEmpty())
            return badArgument(o.inputFile);
        o.dryRun = has("--dry-run");
        o.noBackup = has("--no-backup");
        if (has("--backup-dir")) {
            o.backupDir = value("--backup-dir");
            if (o.backupDir.isEmpty())
                return badValue("--backup-dir");
        }
        break;
    case TCliCommand::ccOnline:
        if (has("--count")) {
            // Count from 1 to 100000000 cycles; interval from 0 up to 86400000 ms (one day), and 0
            // is allowed.
            const auto n = parseInt(value("--count"), 1, 100000000);
            if (!n)
                return badValue("--count");
            o.count = *n;
        }
        if (has("--interval")) {
            const auto n = parseInt(value("--interval"), 0, 86400000);
            if (!n)
                return badValue("--interval");
            o.intervalMs = *n;
        }
        if (has("--format")) {
            const auto format = ParseOutputFormat(value("--format"));
            if (!format)
                return badValue("--format");
            o.format = *format;
        }
        break;
    case TCliCommand::ccScan:
        // Scan options are checked by ParseScanOptions; a non-empty string is its error.
        if (const QString error = ParseScanOptions(o, t.options); !error.isEmpty())
            return fail(error);
        break;
    case TCliCommand::ccClock:
        // --set takes "now" or a time in exactly the form "yyyy-MM-dd HH:mm:ss". That form
        // contains a space, so it must reach the program as one quoted word. Impossible values,
        // such as month 13, fail isValid.
        if (has("--set")) {
            o.setClock = true;
            const QString s = value("--set");
            if (s == QLatin1String("now")) {
                o.setNow = true;
            } else {
                o.setTime = QDateTime::fromString(s, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
                if (!o.setTime.isValid())
                    return badValue("--set");
            }
        }
        if (has("--summer-time")) {
            // Since all options were collected first, this rule holds whatever order --set and
            // --summer-time appear in.
            if (!o.setClock)
                return fail(CliText::SummerTimeNeedsSet);
            // summerTime is optional, so it stays empty when the option is absent; only "on" or
            // "off" fill it.
            o.summerTime = parseOnOff(value("--summer-time"));
            if (!o.summerTime)
                return badValue("--summer-time");
        }
        break;
    case TCliCommand::ccClearCounters:
        if (has("--work-time")) {
            const auto m = ParseOutputList(value("--work-time"));
            if (!m)
                return badValue("--work-time");
            o.workTimeMask = *m;
        }
        if (has("--switch-ons")) {
            const auto m = ParseOutputList(value("--switch-ons"));
            if (!m)
                return badValue("--switch-ons");
            o.onMask = *m;
        }
        o.energy = has("--energy");
        // A list that parses always sets at least one bit, so this fails only when none of the
        // three options was given.
        if (!o.workTimeMask && !o.onMask && !o.energy)
            return fail(CliText::NothingToClear);
        break;
    case TCliCommand::ccWorkMode:
        // Auto maps to 0 and manual to 1; any other word, including "Auto", is a bad argument.
        if (args.at(0) == QLatin1String("auto"))
            o.workMode = 0;
        else if (args.at(0) == QLatin1String("manual"))
            o.workMode = 1;
        else
            return badArgument(args.at(0));
        break;
    case TCliCommand::ccOutput: {
        // The output number is one-based on the command line and stored zero-based: "output 3 on"
        // gives outputIndex 2 and outputOn true.
        const auto n = parseInt(args.at(0), 1, OutputCount);
        if (!n)
            return badArgument(args.at(0));
        o.outputIndex = *n - 1;
        const auto on = parseOnOff(args.at(1));
        if (!on)
            return badArgument(args.at(1));
        o.outputOn = *on;
        break;
    }
    // Commands such as info, reset or autoconfig need nothing beyond the checks already made.
    default:
        break;
    }

    // The window asks before these; a script must say yes in advance.
    if (!def->question.isEmpty() && !o.yes)
        return fail(def->question + QLatin1Char('\n') + CliText::NeedsYes.arg(o.commandName));

    // Reached only when every check passed, the --yes confirmation included, so error stays empty.
    result.options = o;
    return result;
}

// Fixed help text that is not generated from the command table, so a command or option added there
// must also be described here by hand.
QString CliUsageText()
{
    return QStringLiteral(
        "Użycie: qzm-cli POŁĄCZENIE [OPCJE] POLECENIE [ARGUMENTY]\n"
        "\n"
        "Połączenie (wymagane, poza convert-profile i raportem z pliku):\n"
        "  --tcp HOST[:PORT]       ramki RTU przez TCP (domyślnie port 502)\n"
        "      --address N         adres MODBUS 1..247 (domyślnie 1)\n"
        "  --usb PORT              port USB urządzenia (adres 1, 115200 b/s, bez parzystości)\n"
        "  --rs485 PORT            linia RS-485\n"
        "      --address N         adres MODBUS 1..247 (domyślnie 1)\n"
        "      --speed B           1200, 4800, 9600, 19200, 56000 lub 115200 (domyślnie 19200)\n"
        "      --frame RAMKA       8N1, 8E1, 8O1, 8M1 lub 8S1 (domyślnie 8N1)\n"
        "  PORT to \"COM 3\", \"3\" albo ścieżka urządzenia (np. /dev/ttyUSB0).\n"
        "  --timeout MS            czas oczekiwania na odpowiedź (zamiast ModbusTimeout z service.ini)\n"
        "\n"
        "Polecenia:\n"
        "  read-config -o PLIK [--merge PLIK2]\n"
        "                          odczyt konfiguracji do pliku .qzm (238 bajtów); flagi wyjść\n"
        "                          z PLIK2, gdy podany, inaczej zerowe\n"
        "  write-config PLIK [--dry-run] [--no-backup] [--backup-dir FOLDER]\n"
        "                          zapis pliku .qzm do urządzenia dokładnie tak, jak go zapisano\n"
        "                          (kopia przywraca urządzenie); każda wartość sprawdzona z zakresem\n"
        "                          urządzenia przed zapisem, lista zmienianych pól; przedtem kopia\n"
        "                          konfiguracji urządzenia w Kopie/NUMER_SERYJNY/ w folderze\n"
        "                          dokumentów, jak w oknie\n"
        "      --dry-run           tylko lista zmian: bez kopii i bez zapisu\n"
        "      --no-backup         zapis bez kopii\n"
        "      --backup-dir FOLDER kopia w FOLDER/NUMER_SERYJNY/ zamiast w Kopie\n"
        "  diff PLIK               pola, którymi konfiguracja urządzenia różni się od pliku .qzm;\n"
        "                          nic nie zapisuje\n"
        "  online [--count N] [--interval MS] [--format text|csv|json]\n"
        "                          N cykli odczytu online (domyślnie 1), MS między początkami\n"
        "                          cykli; json: jeden obiekt w wierszu na cykl\n"
        "  clock [--set now|\"RRRR-MM-DD gg:mm:ss\"] [--summer-time on|off]\n"
        "                          odczyt lub ustawienie zegara; bez --summer-time ustawienie\n"
        "                          zachowuje obsługę czasu letniego urządzenia\n"
        "  read-profile [-o PLIK] [--xlsx PLIK] [--csv PLIK [--decimal-comma|--decimal-point]]\n"
        "               [--cycles N]\n"
        "                          odczyt profilu (cały lub N cykli wstecz) do pliku .pro, do Excela\n"
        "                          lub do CSV (separator dziesiętny wg ustawień systemu, gdy nie podany)\n"
        "                          Odczyt przerwany w połowie zapisuje odczytane wpisy w pliku\n"
        "                          częściowym obok pliku wyniku (nazwa_czesciowy.pro); kod wyjścia 1\n"
        "  read-profile --append PLIK [--yes]\n"
        "                          tylko wpisy nowsze od najnowszego w pliku .pro, dopisane do niego\n"
        "                          (plik zmieniony tylko po udanym odczycie); gdy plik pochodzi\n"
        "                          z innego urządzenia albo nie zgadza się z jego wpisami, nic nie\n"
        "                          zmienia, chyba że podano --yes\n"
        "  read-profile --resume PLIK_CZESCIOWY [-o PLIK] [--xlsx PLIK] [--csv PLIK]\n"
        "                          dokończenie przerwanego odczytu: wpisy nowsze od pliku częściowego\n"
        "                          i starsze od jego najstarszego; cały profil w PLIK (domyślnie nazwa\n"
        "                          pliku częściowego bez _czesciowy)\n"
        "  convert-profile WEJŚCIE.pro WYJŚCIE.xlsx|WYJŚCIE.csv [--decimal-comma|--decimal-point]\n"
        "                          zamiana pliku profilu na Excela lub CSV (bez połączenia)\n"
        "  report [PLIK.qzm [--fw WERSJA]] -o RAPORT.pdf\n"
        "                          raport konfiguracji z pliku (bez połączenia) lub z urządzenia\n"
        "                          (z identyfikacją i odczytem online)\n"
        "  autoconfig --yes        autokonfiguracja\n"
        "  factory-settings --yes  przywrócenie ustawień fabrycznych\n"
        "  reset --yes             reset urządzenia\n"
        "  clear-counters --yes [--work-time LISTA|all] [--switch-ons LISTA|all] [--energy]\n"
        "                          kasowanie liczników; LISTA np. 1,3,5-8\n"
        "  work-mode auto|manual   tryb pracy wyjść\n"
        "  output N on|off         załączenie lub wyłączenie wyjścia N (1..12); w trybie\n"
        "                          automatycznym urządzenie przechodzi w tryb ręczny\n"
        "  info                    numer seryjny, wersja, data produkcji, ostatnia synchronizacja\n"
        "  ports                   porty szeregowe jak na liście okna: numer, urządzenie, opis,\n"
        "                          numer seryjny i czy ten użytkownik może je otworzyć\n"
        "                          (bez połączenia)\n"
        "  scan [--addresses 1-247] [--speeds LISTA] [--frames LISTA] [--allowance MS] [--all]\n"
        "       [--format text|csv|json]\n"
        "                          szukanie urządzenia: odczyt identyfikacji (nigdy zapis) pod każdym\n"
        "                          adresem z zakresu, przy każdej prędkości i ramce (--rs485, --usb:\n"
        "                          najpierw 19200 b/s 8N1 i adres 1, potem pozostałe ramki przy\n"
        "                          19200, potem inne prędkości; --tcp: tylko adresy); LISTA np.\n"
        "                          9600,19200 lub 8N1,8E1; MS: zapas na początek odpowiedzi ponad\n"
        "                          czas ramek (domyślnie 20); bez --all koniec przy pierwszym\n"
        "                          znalezionym; inne urządzenie nadrzędne na linii przerywa szukanie\n"
        "\n"
        "Inne opcje:\n"
        "  -y, --yes               potwierdzenie poleceń, o które pyta okno programu\n"
        "  -h, --help              ta pomoc\n"
        "  --version               wersja programu\n"
        "\n"
        "Plik wynikowy bez rozszerzenia dostaje właściwe (.qzm, .pro, .xlsx, .csv, .pdf);\n"
        "rozszerzenie innego z tych rodzajów jest błędem użycia.\n"
        "Wyniki trafiają na standardowe wyjście, komunikaty na standardowe wyjście błędów.\n"
        "Kod wyjścia: 0 sukces, 1 błąd łącza lub urządzenia albo kopii przed zapisem,\n"
        "2 błąd użycia lub pliku, 3 wartość konfiguracji spoza zakresu urządzenia.\n");
}
