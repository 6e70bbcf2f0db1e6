// qzm-cli scan: its options, and the program against qzm-sim on a
// pseudo-terminal.

#include <QtTest>

#include "cli/cliargs.h"
#include "support/simprocess.h"

namespace
{

// Result of one qzm-cli run. exitCode keeps -1 when the program did not start or ran past the
// time-out, and RunCli sets it to -2 when the program ended other than normally.
struct CliRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// Starts qzm-cli from the directory named by the QZM_BIN_DIR environment variable. It allows 10 s
// to start and 120 s to finish. Output and errors are read only after the program has ended, and
// are decoded as UTF-8.
CliRun RunCli(const QStringList &args)
{
    CliRun r;
    QProcess p;
    p.start(qEnvironmentVariable("QZM_BIN_DIR") + QStringLiteral("/qzm-cli"), args);
    if (!p.waitForStarted(10000))
        return r;
    // Closes the program's standard input, so a read from it ends at once and cannot leave the
    // program waiting until the time-out.
    p.closeWriteChannel();
    if (!p.waitForFinished(120000)) {
        // A run past the time-out is killed and given a short wait to end. It returns with no
        // output and exit code -1, so the comparisons that follow fail.
        p.kill();
        p.waitForFinished(3000);
        return r;
    }
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    // A crash reports -2 instead of whatever exitCode() holds, so it can never pass as exit code 0
    // or 1.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    return r;
}

// The options as one line: addresses, speeds, frames, allowance, all, format.
QString Summary(const TCliOptions &o)
{
    QStringList speeds;
    for (const int s : o.scan.speeds)
        speeds << QString::number(s);
    // The two-string arg() fills %3 and %4 in one call. Empty lists print as "[]" and the format
    // prints as its integer. With no options given, this yields "1-247 [] [] 20 first 0".
    return QStringLiteral("%1-%2 [%3] [%4] %5 %6 %7")
        .arg(o.scan.firstAddress)
        .arg(o.scan.lastAddress)
        .arg(speeds.join(QLatin1Char(',')), o.scan.frames.join(QLatin1Char(',')))
        .arg(o.scan.allowanceMs)
        .arg(o.scan.all ? QStringLiteral("all") : QStringLiteral("first"))
        .arg(int(o.format));
}

} // namespace

class TestCliScan : public QObject
{
    Q_OBJECT
private slots:
    // Each row is one argument string and the text expected from it: the summary when parsing
    // gives options, otherwise the parser's error text.
    void options_data()
    {
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<QString>("expected"); // summary, or the error
        QTest::newRow("defaults") << "--rs485 3 scan" << "1-247 [] [] 20 first 0";
        QTest::newRow("everything")
            << "--usb /dev/ttyUSB0 scan --addresses 10-20 --speeds 9600,115200 --frames 8e1,8N1 --allowance 50 --all "
               "--format json"
            << "10-20 [9600,115200] [8E1,8N1] 50 all 2";
        QTest::newRow("one address") << "--tcp 10.0.0.5 scan --addresses 17 --format csv" << "17-17 [] [] 20 first 1";
        QTest::newRow("range backwards") << "--rs485 3 scan --addresses 20-10"
                                         << "Nieprawidłowa wartość opcji --addresses: 20-10";
        QTest::newRow("address 248") << "--rs485 3 scan --addresses 1-248"
                                     << "Nieprawidłowa wartość opcji --addresses: 1-248";
        QTest::newRow("speed not on the list") << "--rs485 3 scan --speeds 38400"
                                               << "Nieprawidłowa wartość opcji --speeds: 38400";
        // The same frame written in two cases counts as a repeat and is refused.
        QTest::newRow("frame twice") << "--rs485 3 scan --frames 8N1,8n1"
                                     << "Nieprawidłowa wartość opcji --frames: 8N1,8n1";
        QTest::newRow("speeds over TCP") << "--tcp 10.0.0.5 scan --speeds 9600"
                                         << "Opcja --speeds nie dotyczy połączenia --tcp";
        QTest::newRow("a single address option") << "--rs485 3 --address 5 scan"
                                                  << "Opcja --address nie dotyczy polecenia scan";
        QTest::newRow("time-out") << "--rs485 3 --timeout 100 scan" << "Opcja --timeout nie dotyczy polecenia scan";
        QTest::newRow("--all elsewhere") << "--rs485 3 info --all" << "Opcja --all nie dotyczy polecenia info";
        QTest::newRow("allowance too long") << "--rs485 3 scan --allowance 5001"
                                            << "Nieprawidłowa wartość opcji --allowance: 5001";
    }
    void options()
    {
        QFETCH(QString, arguments);
        QFETCH(QString, expected);
        // The arguments are split on single spaces, so no row may hold a value that contains a
        // space or two spaces in a row.
        const TCliParse parsed = ParseCliArguments(arguments.split(QLatin1Char(' ')));
        QCOMPARE(parsed.options ? Summary(*parsed.options) : parsed.error, expected);
    }

    // Both controllers of the bus, as CSV, and nothing written to them.
    void listsTheControllersOfABus()
    {
        SimProcess sim;
        // The simulated bus has units 4 and 9 at 19200 b/s with parity S.
        QVERIFY(sim.start({"--baud", "19200", "--parity", "S", "--unit", "4,9"}, true));
        // Scans addresses 2 to 10 at one speed with two frames. --all keeps the scan going after
        // the first find. Both units are expected under 8S1, the frame that matches the
        // simulator's parity.
        const CliRun r = RunCli({"--rs485", sim.ptyPath, "scan", "--addresses", "2-10", "--speeds", "19200",
                                 "--frames", "8N1,8S1", "--all", "--format", "csv"});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out, QStringLiteral("address,speed,frame,kind,serial,firmware,exception\n"
                                       "4,19200,8S1,controller,021-1234567,1.3.0,\n"
                                       "9,19200,8S1,controller,021-1234568,1.3.0,\n"));
        // Only the count of found devices goes to standard error, so standard output holds nothing
        // but the CSV.
        QCOMPARE(r.err, QStringLiteral("Wyszukiwanie zakończone, znalezione urządzenia: 2.\n"));
        // A scan only reads: the simulator must have logged no write.
        QCOMPARE(sim.writes(), QStringList());
    }

    void nothingFound()
    {
        SimProcess sim;
        // The only unit is 30, and the scan covers only addresses 1 to 3, so nothing answers.
        QVERIFY(sim.start({"--unit", "30"}));
        const CliRun r = RunCli({"--tcp", QStringLiteral("127.0.0.1:%1").arg(sim.port), "scan", "--addresses",
                                 "1-3"});
        // Finding nothing gives exit code 1. The text table's header is still printed on standard
        // output.
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.out, QStringLiteral("Adres  Prędkość [b/s]  Ramka  Numer seryjny  Wersja firmware\n"));
        // Only the start of the error text is compared, so text after the first sentence does not
        // matter.
        QVERIFY2(r.err.startsWith(QStringLiteral("Nie znaleziono urządzenia.")), qPrintable(r.err));
    }
};

QTEST_GUILESS_MAIN(TestCliScan)
#include "tst_cliscan.moc"
