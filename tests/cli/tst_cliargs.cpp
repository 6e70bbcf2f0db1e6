// The command line parser as a table: argument lists in, a summary of the
// options or the exact usage message out.

#include <QtTest>

#include "app/sequencertexts.h"
#include "cli/cliargs.h"

namespace
{

// Maps the link type to the word used in summaries; itEthernet, and any value not matched by a
// case, falls through to "tcp".
QString interfaceName(TInterfaceType i)
{
    switch (i) {
    case itUSB:
        return QStringLiteral("usb");
    case itRS485:
        return QStringLiteral("rs485");
    case itEthernet:
        break;
    }
    return QStringLiteral("tcp");
}

// What the parse decided, in one line a table row can name.
QString describe(const TCliOptions &o)
{
    if (o.help)
        return QStringLiteral("help");
    if (o.version)
        return QStringLiteral("version");
    if (o.command == TCliCommand::ccPorts)
        return QStringLiteral("ports");
    // The command's own name is printed, not the enum, so a row shows the spelling the parser
    // stored.
    QStringList s = {o.commandName, interfaceName(o.interface)};
    // TCP prints host:port and serial links print the port name; with an IPv6 host this gives
    // "::1:1502" because brackets are not added back.
    if (o.interface == itEthernet)
        s << QStringLiteral("%1:%2").arg(o.tcpHost).arg(o.tcpPort);
    else
        s << QStringLiteral("port=%1").arg(o.port);
    s << QStringLiteral("addr=%1").arg(o.address);
    // Speed and frame belong only to RS-485, e.g. "19200/8N1" when neither option is given.
    if (o.interface == itRS485)
        s << QStringLiteral("%1/%2").arg(o.speed).arg(o.frame);
    // timeoutMs is optional and is printed only when set, so the parser's default timeout never
    // shows up.
    if (o.timeoutMs)
        s << QStringLiteral("timeout=%1").arg(*o.timeoutMs);
    if (o.yes)
        s << QStringLiteral("yes");
    switch (o.command) {
    case TCliCommand::ccReadConfig:
        s << QStringLiteral("out=%1 merge=%2").arg(o.outputFile, o.mergeFile);
        break;
    case TCliCommand::ccWriteConfig:
    case TCliCommand::ccDiff:
        s << QStringLiteral("in=%1").arg(o.inputFile);
        if (o.dryRun)
            s << QStringLiteral("dry-run");
        if (o.noBackup)
            s << QStringLiteral("no-backup");
        if (!o.backupDir.isEmpty())
            s << QStringLiteral("backup=%1").arg(o.backupDir);
        break;
    case TCliCommand::ccOnline:
        // The format enum is printed as its integer: 0 for the default, 1 for csv in the rows
        // below.
        s << QStringLiteral("count=%1 interval=%2 format=%3").arg(o.count).arg(o.intervalMs).arg(int(o.format));
        break;
    case TCliCommand::ccClock:
        // Three cases: no --set prints "read", "--set now" prints "set=now", and an explicit time
        // is printed in ISO form with a 'T', e.g. "2024-07-01T12:34:56".
        s << (o.setClock
                  ? (o.setNow ? QStringLiteral("set=now") : QStringLiteral("set=") + o.setTime.toString(Qt::ISODate))
                  : QStringLiteral("read"));
        // summerTime is optional; "off" is printed as 0.
        if (o.summerTime)
            s << QStringLiteral("summer=%1").arg(*o.summerTime);
        break;
    case TCliCommand::ccReadProfile:
        s << QStringLiteral("out=%1 cycles=%2").arg(o.outputFile).arg(o.cycles);
        if (!o.appendFile.isEmpty())
            s << QStringLiteral("append=%1").arg(o.appendFile);
        if (!o.resumeFile.isEmpty())
            s << QStringLiteral("resume=%1").arg(o.resumeFile);
        break;
    case TCliCommand::ccClearCounters:
        // The masks are printed as integers, so a row can check which bits the output list set.
        s << QStringLiteral("wt=%1 on=%2 energy=%3").arg(o.workTimeMask).arg(o.onMask).arg(o.energy);
        break;
    case TCliCommand::ccWorkMode:
        s << QStringLiteral("mode=%1").arg(o.workMode);
        break;
    case TCliCommand::ccOutput:
        s << QStringLiteral("output=%1 on=%2").arg(o.outputIndex).arg(o.outputOn);
        break;
    // Commands with no extra fields, such as info and reset, add nothing here.
    default:
        break;
    }
    return s.join(QLatin1Char(' '));
}

// An empty line gives an empty list, not one empty argument, so the "nothing" row reaches the
// parser with no arguments at all. An empty part between bars, as in "--usb||info", still gives an
// empty argument.
QStringList split(const char *line)
{
    const QString text = QString::fromUtf8(line);
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('|'));
}

} // namespace

// Table-driven tests of ParseCliArguments and CliUsageText; each *_data slot fills a table and the
// matching slot runs once per row.
class TestCliArgs : public QObject
{
    Q_OBJECT

private slots:
    // Each row holds an argument line and the exact summary that describe must produce.
    void validLines_data()
    {
        // Arguments are separated by '|' so that one may hold spaces.
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("summary");
        // Without ":port" the TCP port defaults to 502 and the address to 1.
        QTest::newRow("tcp default port") << "--tcp|10.0.0.7|info"
                                          << "info tcp 10.0.0.7:502 addr=1";
        // "--tcp=value" gives the value inline, and host:port is split at the last colon.
        QTest::newRow("tcp port, address, inline value") << "--tcp=sim.local:1502|--address|12|read-config|-o|a.qzm"
                                                         << "read-config tcp sim.local:1502 addr=12 out=a.qzm merge=";
        // Brackets let an IPv6 host hold colons; they are stripped and the port after them is
        // used.
        QTest::newRow("ipv6 in brackets") << "--tcp|[::1]:1502|info"
                                          << "info tcp ::1:1502 addr=1";
        // Options may follow the command, and -o and --merge end up as out and merge.
        QTest::newRow("options after the command")
            << "read-config|--merge|old.qzm|--tcp|h|-o|new.qzm|--timeout|250"
            << "read-config tcp h:502 addr=1 timeout=250 out=new.qzm merge=old.qzm";
        // The space in "COM 3" survives because arguments are split at '|', not at spaces.
        QTest::newRow("usb with a COM name") << "--usb|COM 3|info"
                                             << "info usb port=COM 3 addr=1";
        QTest::newRow("rs485 defaults") << "--rs485|/dev/ttyUSB0|info"
                                        << "info rs485 port=/dev/ttyUSB0 addr=1 19200/8N1";
        // The address may reach 247, and the frame "8e1" is stored in upper case as 8E1.
        QTest::newRow("rs485 full") << "--rs485|3|--address|247|--speed|9600|--frame|8e1|clock"
                                    << "clock rs485 port=3 addr=247 9600/8E1 read";
        QTest::newRow("write-config") << "--tcp|h|write-config|cfg.qzm"
                                      << "write-config tcp h:502 addr=1 in=cfg.qzm";
        QTest::newRow("write-config backup options")
            << "--tcp|h|write-config|--dry-run|--no-backup|--backup-dir|/tmp/k|cfg.qzm"
            << "write-config tcp h:502 addr=1 in=cfg.qzm dry-run no-backup backup=/tmp/k";
        QTest::newRow("diff") << "--usb|3|diff|cfg.qzm"
                              << "diff usb port=3 addr=1 in=cfg.qzm";
        QTest::newRow("online defaults") << "--tcp|h|online"
                                         << "online tcp h:502 addr=1 count=1 interval=0 format=0";
        QTest::newRow("online csv") << "--tcp|h|online|--count|10|--interval|500|--format|csv"
                                    << "online tcp h:502 addr=1 count=10 interval=500 format=1";
        QTest::newRow("clock set") << "--tcp|h|clock|--set|2024-07-01 12:34:56|--summer-time|off"
                                   << "clock tcp h:502 addr=1 set=2024-07-01T12:34:56 summer=0";
        QTest::newRow("clock set now") << "--tcp|h|clock|--set|now"
                                       << "clock tcp h:502 addr=1 set=now";
        QTest::newRow("profile back") << "--tcp|h|read-profile|--cycles|96|-o|p.pro"
                                      << "read-profile tcp h:502 addr=1 out=p.pro cycles=96";
        // A resume keeps cycles at 0, which later rows show is the default.
        QTest::newRow("profile resumed") << "--tcp|h|read-profile|--resume|p_czesciowy.pro|-o|p.pro"
                                         << "read-profile tcp h:502 addr=1 out=p.pro cycles=0 resume=p_czesciowy.pro";
        // --append takes the place of -o, so out stays empty.
        QTest::newRow("new entries merged anyway") << "--tcp|h|read-profile|--append|p.pro|--yes"
                                                   << "read-profile tcp h:502 addr=1 yes out= cycles=0 append=p.pro";
        // Output numbers are 1-based bits: 1, 3 and 12 set bits 0, 2 and 11, so 1 + 4 + 2048 =
        // 2053. "all" sets the twelve low bits, 4095. -y is the short form of --yes and may come
        // before the command.
        QTest::newRow("counters") << "--tcp|h|-y|clear-counters|--work-time|1,3,12|--switch-ons|all|--energy"
                                  << "clear-counters tcp h:502 addr=1 yes wt=2053 on=4095 energy=1";
        // A range counts each number in it: 2-4 and 7 set bits 1, 2, 3 and 6, so 2 + 4 + 8 + 64 =
        // 78.
        QTest::newRow("counters range") << "--tcp|h|--yes|clear-counters|--work-time|2-4,7"
                                        << "clear-counters tcp h:502 addr=1 yes wt=78 on=0 energy=0";
        // "manual" is stored as work mode 1.
        QTest::newRow("work mode") << "--tcp|h|work-mode|manual"
                                   << "work-mode tcp h:502 addr=1 mode=1";
        // Output 12 is stored as index 11, so outputIndex is 0-based.
        QTest::newRow("output") << "--tcp|h|output|12|off"
                                << "output tcp h:502 addr=1 output=11 on=0";
        QTest::newRow("reset confirmed") << "--tcp|h|reset|--yes"
                                         << "reset tcp h:502 addr=1 yes";
        // --help is accepted even with an unknown option in the same line.
        QTest::newRow("help wins over mistakes") << "--bogus|info|--help"
                                                 << "help";
        QTest::newRow("version") << "--version"
                                 << "version";
        // ports needs no link, and describe returns before printing one.
        QTest::newRow("ports without a link") << "ports"
                                              << "ports";
    }
    // QVERIFY2 shows the parser's error text when a valid line is rejected, which is more useful
    // than a bare failure.
    void validLines()
    {
        QFETCH(QString, line);
        QFETCH(QString, summary);
        const TCliParse p = ParseCliArguments(split(line.toUtf8().constData()));
        QVERIFY2(p.options.has_value(), qPrintable(p.error));
        QCOMPARE(describe(*p.options), summary);
    }

    // Each row holds an argument line and the exact error string expected, so any change to the
    // wording of a message must be made here too.
    void usageErrors_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("error");
        QTest::newRow("nothing") << ""
                                 << "Brak polecenia (--help wyświetla pomoc)";
        QTest::newRow("unknown command") << "--tcp|h|format"
                                         << "Nieznane polecenie: format";
        QTest::newRow("unknown option") << "--tcp|h|info|--verbose"
                                        << "Nieznana opcja: --verbose";
        QTest::newRow("missing value") << "info|--tcp"
                                       << "Brak wartości opcji --tcp";
        QTest::newRow("no link") << "info"
                                 << "Podaj połączenie: --tcp, --usb lub --rs485";
        QTest::newRow("two links") << "--tcp|h|--usb|3|info"
                                   << "Podaj tylko jedno połączenie: --tcp, --usb lub --rs485";
        QTest::newRow("repeated") << "--tcp|h|--tcp|g|info"
                                  << "Opcja --tcp podana więcej niż raz";
        // The address must lie in 1..247; both ends just outside the range are tested.
        QTest::newRow("address 0") << "--tcp|h|--address|0|info"
                                   << "Nieprawidłowa wartość opcji --address: 0";
        QTest::newRow("address 248") << "--tcp|h|--address|248|info"
                                     << "Nieprawidłowa wartość opcji --address: 248";
        // --address is rejected with --usb but accepted with --rs485 and --tcp in the rows above.
        QTest::newRow("address with usb") << "--usb|3|--address|2|info"
                                          << "Opcja --address nie dotyczy połączenia --usb";
        QTest::newRow("speed with tcp") << "--tcp|h|--speed|9600|info"
                                        << "Opcja --speed nie dotyczy połączenia --tcp";
        QTest::newRow("speed not in list") << "--rs485|3|--speed|38400|info"
                                           << "Nieprawidłowa wartość opcji --speed: 38400";
        QTest::newRow("frame") << "--rs485|3|--frame|7N1|info"
                               << "Nieprawidłowa wartość opcji --frame: 7N1";
        // 70000 is above 65535, the largest TCP port; the message repeats the whole value given.
        QTest::newRow("tcp port") << "--tcp|h:70000|info"
                                  << "Nieprawidłowa wartość opcji --tcp: h:70000";
        QTest::newRow("tcp empty port") << "--tcp|h:|info"
                                        << "Nieprawidłowa wartość opcji --tcp: h:";
        QTest::newRow("empty port") << "--usb||info"
                                    << "Nieprawidłowa wartość opcji --usb: ";
        QTest::newRow("timeout 0") << "--tcp|h|--timeout|0|info"
                                   << "Nieprawidłowa wartość opcji --timeout: 0";
        // The timeout must be written as plain digits: "1e3" is refused even though it names a
        // number.
        QTest::newRow("timeout text") << "--tcp|h|--timeout|1e3|info"
                                      << "Nieprawidłowa wartość opcji --timeout: 1e3";
        QTest::newRow("option of another command") << "--tcp|h|info|--count|3"
                                                   << "Opcja --count nie dotyczy polecenia info";
        QTest::newRow("read-config without -o") << "--tcp|h|read-config"
                                                << "Polecenie read-config wymaga argumentu -o PLIK";
        QTest::newRow("write-config without file") << "--tcp|h|write-config"
                                                   << "Polecenie write-config wymaga argumentu PLIK";
        QTest::newRow("diff without file") << "--tcp|h|diff"
                                           << "Polecenie diff wymaga argumentu PLIK";
        QTest::newRow("diff is no write") << "--tcp|h|diff|a.qzm|--dry-run"
                                          << "Opcja --dry-run nie dotyczy polecenia diff";
        // An empty inline value after '=' is refused, not taken as "no folder".
        QTest::newRow("empty backup folder") << "--tcp|h|write-config|a.qzm|--backup-dir="
                                             << "Nieprawidłowa wartość opcji --backup-dir: ";
        QTest::newRow("extra argument") << "--tcp|h|info|now"
                                        << "Zbędny argument: now";
        QTest::newRow("fw unknown") << "report|a.qzm|-o|r.pdf|--fw|2.0.0"
                                    << "Nieprawidłowa wartość opcji --fw: 2.0.0";
        // The device's own firmware decides; a file is written as it is.
        QTest::newRow("fw of a write") << "--tcp|h|write-config|a.qzm|--fw|1.0.0"
                                       << "Opcja --fw nie dotyczy polecenia write-config";
        QTest::newRow("count 0") << "--tcp|h|online|--count|0"
                                 << "Nieprawidłowa wartość opcji --count: 0";
        QTest::newRow("format") << "--tcp|h|online|--format|xml"
                                << "Nieprawidłowa wartość opcji --format: xml";
        // The date must exist; 30 February is refused.
        QTest::newRow("clock bad time") << "--tcp|h|clock|--set|2024-02-30 10:00:00"
                                        << "Nieprawidłowa wartość opcji --set: 2024-02-30 10:00:00";
        QTest::newRow("summer time alone") << "--tcp|h|clock|--summer-time|on"
                                           << "Opcja --summer-time wymaga opcji --set";
        // The number of cycles has an upper limit, and 38545 is above it.
        QTest::newRow("cycles beyond the ring") << "--tcp|h|read-profile|-o|p.pro|--cycles|38545"
                                                << "Nieprawidłowa wartość opcji --cycles: 38545";
        // Both rows expect the same message, so one check covers every option that --append does
        // not combine with.
        QTest::newRow("append with an output") << "--tcp|h|read-profile|--append|a.pro|-o|p.pro"
                                               << "read-profile --append nie łączy się z -o, --xlsx, --csv, --resume ani z --cycles";
        QTest::newRow("append and resume") << "--tcp|h|read-profile|--append|a.pro|--resume|b.pro"
                                           << "read-profile --append nie łączy się z -o, --xlsx, --csv, --resume ani z --cycles";
        QTest::newRow("resume part of the ring") << "--tcp|h|read-profile|--resume|a.pro|--cycles|5"
                                                 << "read-profile --resume czyta profil do końca: bez --cycles";
        QTest::newRow("counters nothing") << "--tcp|h|--yes|clear-counters"
                                          << "Wybierz liczniki do skasowania: --work-time, --switch-ons lub --energy";
        QTest::newRow("counters output 13") << "--tcp|h|--yes|clear-counters|--work-time|1,13"
                                            << "Nieprawidłowa wartość opcji --work-time: 1,13";
        QTest::newRow("work mode") << "--tcp|h|work-mode|ręczny"
                                   << "Nieprawidłowy argument polecenia work-mode: ręczny";
        QTest::newRow("output 0") << "--tcp|h|output|0|on"
                                  << "Nieprawidłowy argument polecenia output: 0";
        QTest::newRow("output state") << "--tcp|h|output|1|yes"
                                      << "Nieprawidłowy argument polecenia output: yes";
        // A flag takes no value, even in the inline "--flag=value" form.
        QTest::newRow("flag with value") << "--tcp|h|--yes=1|reset"
                                         << "Nieprawidłowa wartość opcji --yes: 1";
        QTest::newRow("ports takes no link") << "--tcp|h|ports"
                                             << "Opcja --tcp nie dotyczy polecenia ports";
        QTest::newRow("ports takes no argument") << "ports|COM 3"
                                                 << "Zbędny argument: COM 3";
    }
    // Only the error text is checked, so these rows also pin which check runs first when a line
    // breaks more than one rule.
    void usageErrors()
    {
        QFETCH(QString, line);
        QFETCH(QString, error);
        const TCliParse p = ParseCliArguments(split(line.toUtf8().constData()));
        QVERIFY(!p.options.has_value());
        QCOMPARE(p.error, error);
    }

    // The commands the window confirms run only with --yes; the message is
    // the window's own question.
    void confirmedCommandsNeedYes_data()
    {
        // command may hold '|' so that extra arguments can follow the command word.
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("question");
        QTest::newRow("autoconfig") << "autoconfig" << SeqText::AskAutoConfig;
        QTest::newRow("factory-settings") << "factory-settings" << SeqText::AskFactorySettings;
        QTest::newRow("reset") << "reset" << SeqText::AskReset;
        // --energy is added so that the counter selection is valid and the only thing missing is
        // --yes; without it the run with --yes would stop on the missing selection instead.
        QTest::newRow("clear-counters") << "clear-counters|--energy" << SeqText::AskDeleteCounters;
    }
    void confirmedCommandsNeedYes()
    {
        QFETCH(QString, command);
        QFETCH(QString, question);
        // A TCP link is put in front of every row so the link check passes before the confirmation
        // is checked.
        const QStringList args = QStringList{QStringLiteral("--tcp"), QStringLiteral("h")} + command.split('|');
        const TCliParse p = ParseCliArguments(args);
        QVERIFY(!p.options.has_value());
        // The window's question must open the message and be followed by a newline; anything after
        // it is not checked.
        QVERIFY(p.error.startsWith(question + QLatin1Char('\n')));
        // Adding only --yes to the same arguments must make the parse succeed, showing the
        // question was the sole cause of the failure.
        QVERIFY(ParseCliArguments(args + QStringList{QStringLiteral("--yes")}).options.has_value());
    }

    void helpListsEveryCommand()
    {
        // Checks only that each word appears somewhere in the text, so a word found inside a
        // longer one also passes.
        const QString help = CliUsageText();
        for (const char *word : {"read-config",    "write-config", "online",           "clock",
                                 "read-profile",   "autoconfig",   "factory-settings", "reset",
                                 "clear-counters", "work-mode",    "output",           "info",
                                 "--tcp",          "--usb",        "--rs485",          "--timeout",
                                 "--merge",        "--yes",        "--summer-time",    "--cycles",
                                 "diff",           "--dry-run",    "--no-backup",      "--backup-dir",
                                 "ports"})
            QVERIFY2(help.contains(QLatin1String(word)), word);
    }
};

// Runs the test object under a QCoreApplication without a GUI; the moc include below is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestCliArgs)
#include "tst_cliargs.moc"
