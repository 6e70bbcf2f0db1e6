// qzm-cli's argument parser fed any argument list: it gives either options
// or a reason, every option it accepts lies in its range, and the options
// written back as a command line parse to the same options.
//
// Input: the arguments, UTF-8, separated by NUL bytes.

#include "fuzzcheck.h"

#include "app/linesettings.h"
#include "cli/cliargs.h"
#include "device/configconv.h"
#include "profile/profilestepper.h"

#include <algorithm>

namespace
{

// Commands on files alone: no connection.
bool isFileCommand(const TCliOptions &o)
{
    // A report counts as file-only just when it was given an input file; without one it reads from
    // a device.
    return o.command == TCliCommand::ccConvertProfile || (o.command == TCliCommand::ccReport && !o.inputFile.isEmpty());
}

// Asserts what every accepted option set must hold: a named command, a link that fits the command,
// each numeric field in its range, and the per-command rules on which files and flags may be set.
void checkRanges(const TCliOptions &o)
{
    FUZZ_CHECK(o.command != TCliCommand::ccNone && !o.commandName.isEmpty());
    if (isFileCommand(o)) {
        // File commands carry no host or port, so toArguments can leave the link out and still
        // reparse to equal options.
        FUZZ_CHECK(o.tcpHost.isEmpty() && o.port.isEmpty());
    } else if (o.interface == itEthernet) {
        FUZZ_CHECK(!o.tcpHost.isEmpty() && !o.tcpHost.contains(u' '));
        // Port 0 and anything above 65535 must already be refused by the parser.
        FUZZ_CHECK(o.tcpPort >= 1 && o.tcpPort <= 65535);
    } else {
        // Comparing with trimmed() means a serial port name such as " COM1" with surrounding
        // blanks must never be accepted.
        FUZZ_CHECK(!o.port.isEmpty() && o.port == o.port.trimmed());
    }
    FUZZ_CHECK(o.address >= AddressMin && o.address <= AddressMax);
    FUZZ_CHECK(std::find(std::begin(CliSpeeds), std::end(CliSpeeds), o.speed) != std::end(CliSpeeds));
    FUZZ_CHECK(CliFrames.contains(o.frame));
    // The timeout is optional; when present it lies between 1 ms and 600000 ms.
    FUZZ_CHECK(!o.timeoutMs || (*o.timeoutMs >= 1 && *o.timeoutMs <= 600000));
    FUZZ_CHECK(o.count >= 1 && o.intervalMs >= 0);
    FUZZ_CHECK(o.cycles >= 0 && o.cycles <= ProfileMaxCyclesBack);
    // Each mask holds one bit per output, so a valid mask stays below 1 << OutputCount; if
    // OutputCount were 4, masks up to 15 would pass.
    FUZZ_CHECK(o.workTimeMask < (1u << OutputCount) && o.onMask < (1u << OutputCount));
    FUZZ_CHECK(o.outputIndex >= 0 && o.outputIndex < OutputCount);
    FUZZ_CHECK(o.workMode == 0 || o.workMode == 1);
    FUZZ_CHECK(FwVersions.contains(o.fwVersion));
    // Summer time is only set together with the clock, and setting the clock needs either "now" or
    // a valid time.
    FUZZ_CHECK(!o.summerTime || o.setClock);
    FUZZ_CHECK(!o.setClock || o.setNow || o.setTime.isValid());
    // Only a write backs up; only write-config takes the backup options.
    FUZZ_CHECK(o.command == TCliCommand::ccWriteConfig || (!o.dryRun && !o.noBackup && o.backupDir.isEmpty()));
    switch (o.command) {
    case TCliCommand::ccReadConfig:
    case TCliCommand::ccReport:
        FUZZ_CHECK(!o.outputFile.isEmpty());
        break;
    case TCliCommand::ccReadProfile:
        // A file to add the new entries to, alone, or at least one file to write.
        if (!o.appendFile.isEmpty())
            FUZZ_CHECK(o.outputFile.isEmpty() && o.xlsxFile.isEmpty() && o.csvFile.isEmpty() && o.cycles == 0);
        else
            FUZZ_CHECK(!o.outputFile.isEmpty() || !o.xlsxFile.isEmpty() || !o.csvFile.isEmpty());
        // A decimal separator only matters for CSV, so it may be set only when a CSV file is
        // named.
        FUZZ_CHECK(o.decimal.isNull() || !o.csvFile.isEmpty());
        break;
    case TCliCommand::ccConvertProfile:
        // The two emptiness tests differ exactly when one target is named: conversion writes XLSX
        // or CSV, never both and never neither.
        FUZZ_CHECK(!o.inputFile.isEmpty() && o.xlsxFile.isEmpty() != o.csvFile.isEmpty());
        FUZZ_CHECK(o.decimal.isNull() || !o.csvFile.isEmpty());
        break;
    case TCliCommand::ccWriteConfig:
    case TCliCommand::ccDiff:
        FUZZ_CHECK(!o.inputFile.isEmpty());
        break;
    case TCliCommand::ccClearCounters:
        // At least one counter kind must be chosen, and the clear needs --yes given in advance.
        FUZZ_CHECK(o.workTimeMask || o.onMask || o.energy);
        FUZZ_CHECK(o.yes);
        break;
    case TCliCommand::ccAutoConfig:
    case TCliCommand::ccFactorySettings:
    case TCliCommand::ccReset:
        // The window asks first; a script has to say yes in advance.
        FUZZ_CHECK(o.yes);
        break;
    case TCliCommand::ccScan:
        // The scan range is ordered and within the address bounds; a single address has first
        // equal to last.
        FUZZ_CHECK(o.scan.firstAddress >= AddressMin && o.scan.firstAddress <= o.scan.lastAddress &&
                   o.scan.lastAddress <= AddressMax);
        FUZZ_CHECK(o.scan.allowanceMs >= 0 && o.scan.allowanceMs <= ScanPlan::MaxAllowanceMs);
        for (const int speed : o.scan.speeds)
            FUZZ_CHECK(o.scan.speeds.count(speed) == 1 && LineSettings::IsSpeed(speed));
        for (const QString &frame : o.scan.frames)
            FUZZ_CHECK(o.scan.frames.count(frame) == 1 && CliFrames.contains(frame));
        // Over TCP there is no line, so the scan has no speeds or frames to try.
        FUZZ_CHECK(o.interface != itEthernet || (o.scan.speeds.isEmpty() && o.scan.frames.isEmpty()));
        FUZZ_CHECK(!o.yes && !o.timeoutMs);
        break;
    default:
        break;
    }
}

// Turns a bit mask into comma-separated output numbers counted from 1, bit 0 being output 1: bits
// 0b101 give "1,3". The parser has to read this back as the same mask.
QString mask(quint16 bits)
{
    QStringList items;
    for (int n = 1; n <= OutputCount; ++n)
        if (bits & (1u << (n - 1)))
            items << QString::number(n);
    return items.join(u',');
}

// The options as a command line, every value as its own argument.
QStringList toArguments(const TCliOptions &o)
{
    // The port list takes no link and no option.
    if (o.command == TCliCommand::ccPorts)
        return {o.commandName};
    // a gathers the options; the command name and its positional values are appended after "--" at
    // the end.
    QStringList a;
    const bool scan = o.command == TCliCommand::ccScan;
    if (isFileCommand(o)) {
        // no connection
    } else if (scan) {
        // The scan chooses address, speed and frame itself.
        if (o.interface == itEthernet)
            a << QStringLiteral("--tcp")
              << (o.tcpHost.contains(u':') ? u'[' + o.tcpHost + u']' : o.tcpHost) + u':' + QString::number(o.tcpPort);
        else
            a << (o.interface == itUSB ? QStringLiteral("--usb") : QStringLiteral("--rs485")) << o.port;
    } else if (o.interface == itEthernet) {
        // A host containing ':' (an IPv6 address) is bracketed so the port separator stays
        // unambiguous: host ::1 with port 502 becomes "[::1]:502".
        const QString host = o.tcpHost.contains(u':') ? u'[' + o.tcpHost + u']' : o.tcpHost;
        a << QStringLiteral("--tcp") << host + u':' + QString::number(o.tcpPort);
        // Over TCP the address is written but speed and frame are not.
        a << QStringLiteral("--address") << QString::number(o.address);
    } else if (o.interface == itUSB) {
        // USB writes only the port, so checkSame expects the reparse to reproduce address, speed
        // and frame without them being given.
        a << QStringLiteral("--usb") << o.port;
    } else {
        // RS-485 writes every line setting explicitly.
        a << QStringLiteral("--rs485") << o.port << QStringLiteral("--address") << QString::number(o.address)
          << QStringLiteral("--speed") << QString::number(o.speed) << QStringLiteral("--frame") << o.frame;
    }
    if (o.timeoutMs)
        a << QStringLiteral("--timeout") << QString::number(*o.timeoutMs);
    // Any non-null decimal other than ',' is written as --decimal-point.
    if (!o.decimal.isNull())
        a << (o.decimal == u',' ? QStringLiteral("--decimal-comma") : QStringLiteral("--decimal-point"));
    if (o.yes)
        a << QStringLiteral("--yes");
    // The command name always comes first among the positional values.
    QStringList positional{o.commandName};
    switch (o.command) {
    case TCliCommand::ccReadConfig:
        a << QStringLiteral("--output") << o.outputFile;
        if (!o.mergeFile.isEmpty())
            a << QStringLiteral("--merge") << o.mergeFile;
        break;
    case TCliCommand::ccReadProfile:
        // With --append nothing else is written for read-profile, matching the rule in
        // checkRanges, so the other file options are skipped.
        if (!o.appendFile.isEmpty()) {
            a << QStringLiteral("--append") << o.appendFile;
            break;
        }
        if (!o.outputFile.isEmpty())
            a << QStringLiteral("--output") << o.outputFile;
        if (!o.xlsxFile.isEmpty())
            a << QStringLiteral("--xlsx") << o.xlsxFile;
        if (!o.csvFile.isEmpty())
            a << QStringLiteral("--csv") << o.csvFile;
        if (o.cycles)
            a << QStringLiteral("--cycles") << QString::number(o.cycles);
        break;
    case TCliCommand::ccWriteConfig:
        if (o.dryRun)
            a << QStringLiteral("--dry-run");
        if (o.noBackup)
            a << QStringLiteral("--no-backup");
        if (!o.backupDir.isEmpty())
            a << QStringLiteral("--backup-dir") << o.backupDir;
        // Write-config continues into the diff case so it also gets its input file as a positional
        // value.
        [[fallthrough]];
    case TCliCommand::ccDiff:
        positional << o.inputFile;
        break;
    case TCliCommand::ccOnline: {
        // The array is indexed by int(o.format), so its order has to follow the format
        // enumerators.
        const char *formats[] = {"text", "csv", "json"};
        a << QStringLiteral("--count") << QString::number(o.count) << QStringLiteral("--interval")
          << QString::number(o.intervalMs) << QStringLiteral("--format") << QString::fromLatin1(formats[int(o.format)]);
        break;
    }
    case TCliCommand::ccClock:
        if (o.setClock)
            a << QStringLiteral("--set")
              << (o.setNow ? QStringLiteral("now") : o.setTime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        if (o.summerTime)
            a << QStringLiteral("--summer-time") << (*o.summerTime ? QStringLiteral("on") : QStringLiteral("off"));
        break;
    case TCliCommand::ccClearCounters:
        if (o.workTimeMask)
            a << QStringLiteral("--work-time") << mask(o.workTimeMask);
        if (o.onMask)
            a << QStringLiteral("--switch-ons") << mask(o.onMask);
        if (o.energy)
            a << QStringLiteral("--energy");
        break;
    case TCliCommand::ccConvertProfile:
        // Exactly one of xlsxFile and csvFile is set, so the non-empty one becomes the second
        // positional value.
        positional << o.inputFile << (o.xlsxFile.isEmpty() ? o.csvFile : o.xlsxFile);
        break;
    case TCliCommand::ccReport:
        a << QStringLiteral("--output") << o.outputFile << QStringLiteral("--fw") << o.fwVersion;
        if (!o.inputFile.isEmpty())
            positional << o.inputFile;
        break;
    case TCliCommand::ccScan: {
        const char *formats[] = {"text", "csv", "json"};
        // The range is written as one argument: addresses 1 to 10 become "1-10".
        a << QStringLiteral("--addresses")
          << QStringLiteral("%1-%2").arg(o.scan.firstAddress).arg(o.scan.lastAddress) << QStringLiteral("--allowance")
          << QString::number(o.scan.allowanceMs) << QStringLiteral("--format")
          << QString::fromLatin1(formats[int(o.format)]);
        QStringList speeds;
        for (const int speed : o.scan.speeds)
            speeds << QString::number(speed);
        // An empty speed list writes no --speeds option at all, so the reparse also ends with an
        // empty list.
        if (!speeds.isEmpty())
            a << QStringLiteral("--speeds") << speeds.join(u',');
        if (!o.scan.frames.isEmpty())
            a << QStringLiteral("--frames") << o.scan.frames.join(u',');
        if (o.scan.all)
            a << QStringLiteral("--all");
        break;
    }
    case TCliCommand::ccWorkMode:
        // workMode 1 is written as "manual" and 0 as "auto"; checkRanges allows only these two
        // values.
        positional << (o.workMode ? QStringLiteral("manual") : QStringLiteral("auto"));
        break;
    case TCliCommand::ccOutput:
        // outputIndex counts from 0 while the command line counts from 1: index 0 is written as
        // "1".
        positional << QString::number(o.outputIndex + 1) << (o.outputOn ? QStringLiteral("on") : QStringLiteral("off"));
        break;
    default:
        break;
    }
    // After "--" a file name that starts with '-' is still a file name.
    return a << QStringLiteral("--") << positional;
}

// Compares every field toArguments can write; help and version are not compared because those
// parses return before the round trip.
void checkSame(const TCliOptions &a, const TCliOptions &b)
{
    FUZZ_CHECK(a.command == b.command && a.commandName == b.commandName);
    FUZZ_CHECK(a.interface == b.interface && a.tcpHost == b.tcpHost && a.tcpPort == b.tcpPort && a.port == b.port);
    FUZZ_CHECK(a.address == b.address && a.speed == b.speed && a.frame == b.frame && a.timeoutMs == b.timeoutMs);
    FUZZ_CHECK(a.yes == b.yes);
    FUZZ_CHECK(a.outputFile == b.outputFile && a.inputFile == b.inputFile && a.mergeFile == b.mergeFile);
    FUZZ_CHECK(a.appendFile == b.appendFile);
    FUZZ_CHECK(a.fwVersion == b.fwVersion);
    FUZZ_CHECK(a.dryRun == b.dryRun && a.noBackup == b.noBackup && a.backupDir == b.backupDir);
    FUZZ_CHECK(a.count == b.count && a.intervalMs == b.intervalMs && a.format == b.format);
    FUZZ_CHECK(a.setClock == b.setClock && a.setNow == b.setNow && a.setTime == b.setTime);
    FUZZ_CHECK(a.summerTime == b.summerTime);
    FUZZ_CHECK(a.cycles == b.cycles);
    FUZZ_CHECK(a.xlsxFile == b.xlsxFile && a.csvFile == b.csvFile && a.decimal == b.decimal);
    FUZZ_CHECK(a.workTimeMask == b.workTimeMask && a.onMask == b.onMask && a.energy == b.energy);
    FUZZ_CHECK(a.workMode == b.workMode && a.outputIndex == b.outputIndex && a.outputOn == b.outputOn);
    FUZZ_CHECK(a.scan.firstAddress == b.scan.firstAddress && a.scan.lastAddress == b.scan.lastAddress);
    FUZZ_CHECK(a.scan.speeds == b.scan.speeds && a.scan.frames == b.scan.frames);
    FUZZ_CHECK(a.scan.allowanceMs == b.scan.allowanceMs && a.scan.all == b.scan.all);
}

} // namespace

// Parses the NUL-separated arguments, checks the ranges of what was accepted, then writes the
// options back as a command line and requires the reparse to give equal options.
QZM_FUZZ_TARGET(cliargs)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QStringList args;
    // Empty input gives no arguments at all, rather than the single empty argument that split
    // would return.
    if (!bytes.isEmpty())
        for (const QByteArray &part : bytes.split('\0'))
            args << QString::fromUtf8(part);

    const TCliParse parse = ParseCliArguments(args);
    // A parse yields options or a non-empty error, never both and never neither.
    FUZZ_CHECK(parse.options.has_value() != !parse.error.isEmpty());
    // Refusals, help and version have no option set to check or write back, so the target stops
    // here.
    if (!parse.options || parse.options->help || parse.options->version)
        return 0;
    const TCliOptions &o = *parse.options;
    checkRanges(o);

    // A host with brackets of its own has no command line that names it.
    if (o.tcpHost.contains(u'[') || o.tcpHost.contains(u']'))
        return 0;
    const QStringList again = toArguments(o);
    // A value that reads "-h" once trimmed asks for help wherever it stands.
    if (again.contains(QStringLiteral("-h")) || again.contains(QStringLiteral("--help")))
        return 0;
    // The rebuilt command line must always parse; checkSame then compares it field by field.
    const TCliParse reparsed = ParseCliArguments(again);
    FUZZ_CHECK(reparsed.options.has_value());
    checkSame(o, *reparsed.options);
    return 0;
}
