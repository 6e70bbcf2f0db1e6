/*
 * Checks the scan command's own options and stores them: the address range, the speed and frame
 * lists, the allowance and the output format. Each parser returns nullopt when any part is bad.
 * ParseScanOptions turns the first failure into an error text and leaves the later options unread;
 * otherwise it writes the values into options.scan and returns an empty string.
 */
#include "cli/scanargs.h"

#include <QRegularExpression>

#include "app/linesettings.h"
#include "device/configconv.h"

namespace
{

// Accepts only 1 to 7 decimal digits, so signs, spaces and empty text fail, and toInt cannot
// overflow; "007" gives 7. The value must then lie within minimum..maximum inclusive.
std::optional<int> number(const QString &text, int minimum, int maximum)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,7}$"));
    if (!digits.match(text).hasMatch())
        return std::nullopt;
    const int v = text.toInt();
    if (v < minimum || v > maximum)
        return std::nullopt;
    return v;
}

} // namespace

std::optional<std::pair<int, int>> ParseAddressRange(const QString &text)
{
    // More than one dash is rejected. With no dash, first and last are the same part, so "17"
    // gives (17, 17); "20-5" fails because the first exceeds the last.
    const QStringList parts = text.split(QLatin1Char('-'));
    if (parts.size() > 2)
        return std::nullopt;
    const auto first = number(parts.first(), AddressMin, AddressMax);
    const auto last = number(parts.last(), AddressMin, AddressMax);
    if (!first || !last || *first > *last)
        return std::nullopt;
    return std::make_pair(*first, *last);
}

std::optional<QList<int>> ParseSpeedList(const QString &text)
{
    QList<int> speeds;
    for (const QString &part : text.split(QLatin1Char(','))) {
        const auto v = number(part, 1, 10000000);
        // A repeated speed fails the whole list: "9600,9600" gives nullopt, as does an empty part
        // from a trailing comma.
        if (!v || !LineSettings::IsSpeed(*v) || speeds.contains(*v))
            return std::nullopt;
        speeds << *v;
    }
    return speeds;
}

std::optional<QStringList> ParseFrameList(const QString &text)
{
    QStringList frames;
    for (const QString &part : text.split(QLatin1Char(','))) {
        // Frames are compared upper-cased, so "8e1" and "8E1" count as the same frame, and a list
        // naming both is rejected.
        const QString f = part.toUpper();
        if (!LineSettings::Frames.contains(f) || frames.contains(f))
            return std::nullopt;
        frames << f;
    }
    return frames;
}

QString ParseScanOptions(TCliOptions &o, const QMap<QString, QString> &given)
{
    // The scan chooses these itself, probe by probe.
    for (const char *name : {"--address", "--speed", "--frame", "--timeout", "--yes"})
        if (given.contains(QLatin1String(name)))
            return CliText::OptionNotForCommand.arg(QLatin1String(name), o.commandName);
    const auto value = [&](const char *name) { return given.value(QLatin1String(name)); };
    const auto bad = [&](const char *name) { return CliText::BadValue.arg(QLatin1String(name), value(name)); };
    // Speed and frame lists are refused on the Ethernet link.
    if (o.interface == itEthernet) {
        for (const char *name : {"--speeds", "--frames"})
            if (given.contains(QLatin1String(name)))
                return CliText::OptionNotForLink.arg(QLatin1String(name), QStringLiteral("--tcp"));
    }
    if (given.contains(QStringLiteral("--addresses"))) {
        const auto range = ParseAddressRange(value("--addresses"));
        if (!range)
            return bad("--addresses");
        o.scan.firstAddress = range->first;
        o.scan.lastAddress = range->second;
    }
    if (given.contains(QStringLiteral("--speeds"))) {
        const auto speeds = ParseSpeedList(value("--speeds"));
        if (!speeds)
            return bad("--speeds");
        o.scan.speeds = *speeds;
    }
    if (given.contains(QStringLiteral("--frames"))) {
        const auto frames = ParseFrameList(value("--frames"));
        if (!frames)
            return bad("--frames");
        o.scan.frames = *frames;
    }
    if (given.contains(QStringLiteral("--allowance"))) {
        const auto ms = number(value("--allowance"), 0, ScanPlan::MaxAllowanceMs);
        if (!ms)
            return bad("--allowance");
        o.scan.allowanceMs = *ms;
    }
    if (given.contains(QStringLiteral("--format"))) {
        const auto format = ParseOutputFormat(value("--format"));
        if (!format)
            return bad("--format");
        o.format = *format;
    }
    // --all takes no value: its presence alone sets the flag, and its absence clears it.
    o.scan.all = given.contains(QStringLiteral("--all"));
    return {};
}
