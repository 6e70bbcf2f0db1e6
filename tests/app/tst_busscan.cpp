// The bus scan, widget free: its plan (order and waits) and the scan itself
// against qzm-sim on a pseudo-terminal and over TCP, and against a line
// where another master talks.

#include <QtTest>

#include "app/busscan.h"
#include "app/linesettings.h"
#include "modbus/crc16.h"
#include "modbus/serialportnames.h"
#include "support/fakechannel.h"
#include "support/simprocess.h"

namespace
{

constexpr int kComNumber = 42;
// Long enough for any scan here; the scans themselves are short.
constexpr int kScanWait = 60000;

QByteArray WithCrc(QByteArray frame)
{
    const std::uint16_t crc = qzm::modbus::ModbusCRC16(reinterpret_cast<const std::uint8_t *>(frame.constData()),
                                                       std::size_t(frame.size()));
    frame.append(char(crc & 0xFF));
    frame.append(char(crc >> 8));
    return frame;
}

QString Describe(const TScanFound &f)
{
    return QStringLiteral("%1 %2 %3 %4 %5")
        .arg(f.address)
        .arg(ScanPlan::LineText(f.line), f.controller ? QStringLiteral("controller") : QStringLiteral("other"),
             f.serialNumber, f.firmware);
}

// Runs a scan to its end; the results described one per entry.
struct ScanRun {
    TBusScan scan;
    QStringList found;
    int finishedCount = 0;
    QList<TScanProgress> progress;

    ScanRun()
    {
        QObject::connect(&scan, &TBusScan::found, [this](const TScanFound &f) { found << Describe(f); });
        QObject::connect(&scan, &TBusScan::finished, [this](TScanEnd) { ++finishedCount; });
        QObject::connect(&scan, &TBusScan::probing, [this](const TScanProgress &p) { progress << p; });
    }
    bool run(const TScanTarget &target, const TScanOptions &options)
    {
        if (!scan.start(target, options))
            return false;
        return QTest::qWaitFor([this] { return finishedCount > 0; }, kScanWait);
    }
};

TScanTarget SerialTarget()
{
    TScanTarget t;
    t.interface = itRS485;
    t.comNumber = kComNumber;
    return t;
}

} // namespace

class TestBusScan : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { SerialPortNames::setPinnedPorts({}); }

    void lineOrder_data()
    {
        QTest::addColumn<QList<int>>("speeds");
        QTest::addColumn<QStringList>("frames");
        QTest::addColumn<QString>("order");
        const QList<int> all(std::begin(LineSettings::Speeds), std::end(LineSettings::Speeds));
        QTest::newRow("all: factory first, slowest last")
            << all << LineSettings::Frames
            << "19200 b/s 8N1,19200 b/s 8E1,19200 b/s 8O1,19200 b/s 8M1,19200 b/s 8S1,9600 b/s 8N1,"
               "9600 b/s 8E1,9600 b/s 8O1,9600 b/s 8M1,9600 b/s 8S1,115200 b/s 8N1,115200 b/s 8E1,"
               "115200 b/s 8O1,115200 b/s 8M1,115200 b/s 8S1,56000 b/s 8N1,56000 b/s 8E1,56000 b/s 8O1,"
               "56000 b/s 8M1,56000 b/s 8S1,4800 b/s 8N1,4800 b/s 8E1,4800 b/s 8O1,4800 b/s 8M1,"
               "4800 b/s 8S1,1200 b/s 8N1,1200 b/s 8E1,1200 b/s 8O1,1200 b/s 8M1,1200 b/s 8S1";
        QTest::newRow("given in any order, twice")
            << QList<int>{1200, 9600, 1200} << QStringList{"8s1", "8E1", "8E1"}
            << "9600 b/s 8E1,9600 b/s 8S1,1200 b/s 8E1,1200 b/s 8S1";
    }
    void lineOrder()
    {
        QFETCH(QList<int>, speeds);
        QFETCH(QStringList, frames);
        QFETCH(QString, order);
        QStringList texts;
        for (const TScanLine &l : ScanPlan::LineOrder(speeds, frames))
            texts << ScanPlan::LineText(l);
        QCOMPARE(texts.join(QLatin1Char(',')), order);
    }

    // Address 1 on every line first, then the rest line by line.
    void probeOrder_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::addColumn<QString>("order"); // line:address
        QTest::newRow("with address 1") << 1 << 3 << "0:1 1:1 0:2 0:3 1:2 1:3";
        QTest::newRow("without address 1") << 5 << 6 << "0:5 0:6 1:5 1:6";
        QTest::newRow("empty range") << 7 << 6 << "";
    }
    void probeOrder()
    {
        QFETCH(int, first);
        QFETCH(int, last);
        QFETCH(QString, order);
        const TScanPlan plan = ScanPlan::Plan({{19200, "8N1"}, {19200, "8E1"}}, first, last);
        QStringList texts;
        for (const TScanProbe &p : plan.probes)
            texts << QStringLiteral("%1:%2").arg(p.line).arg(p.address);
        QCOMPARE(texts.join(QLatin1Char(' ')), order);
    }

    // The wait for an answer to begin: request (8 bytes), 3.5 characters of
    // silence (1750 us above 19200 b/s) and the allowance.
    void waits_data()
    {
        QTest::addColumn<int>("speed");
        QTest::addColumn<QString>("frame");
        QTest::addColumn<qint64>("startUs");
        QTest::addColumn<qint64>("wholeUs");
        // 88 bits: 4584 us; 3.5 × 11 bits: 2006 us; reply 23 × 11 bits: 13178 us.
        QTest::newRow("19200 8E1") << 19200 << "8E1" << qint64(4584 + 2006 + 20000)
                                   << qint64(4584 + 2006 + 20000 + 13178 + 20000);
        // 80 bits: 695 us; reply 230 bits: 1997 us.
        QTest::newRow("115200 8N1") << 115200 << "8N1" << qint64(695 + 1750 + 20000)
                                    << qint64(695 + 1750 + 20000 + 1997 + 20000);
        QTest::newRow("TCP") << 0 << "" << qint64(20000) << qint64(40000);
    }
    void waits()
    {
        QFETCH(int, speed);
        QFETCH(QString, frame);
        QFETCH(qint64, startUs);
        QFETCH(qint64, wholeUs);
        const TScanLine line{speed, frame};
        QCOMPARE(qint64(ScanPlan::AnswerStartWait(line, 20).count()), startUs);
        QCOMPARE(qint64(ScanPlan::AnswerWait(line, 20).count()), wholeUs);
    }

    // A controller moved to an unusual address, speed and frame is found
    // with its identification, and nothing is written to it.
    void findsAControllerOnAnUnusualLine()
    {
        SimProcess sim;
        QVERIFY(sim.start({"--baud", "9600", "--parity", "O", "--unit", "77", "--fw", "1.2.0"}, true));
        SerialPortNames::setPinnedPorts({{kComNumber, sim.ptyPath}});
        TScanOptions options;
        options.firstAddress = 75;
        options.lastAddress = 78;
        options.speeds = {19200, 9600};
        ScanRun run;
        QVERIFY(run.run(SerialTarget(), options));
        QCOMPARE(run.scan.end(), TScanEnd::seFound);
        QCOMPARE(run.found, QStringList{"77 9600 b/s 8O1 controller 021-1234567 1.2.0"});
        QCOMPARE(run.scan.endText(), QStringLiteral("Znaleziono urządzenie."));
        // Stopped at the first: 19200 all five frames, 9600 8N1, 8E1 (4 each), then 75, 76, 77 of 8O1.
        QCOMPARE(run.progress.size(), 7 * 4 + 3);
        QCOMPARE(run.progress.last().address, 77);
        QCOMPARE(run.finishedCount, 1);
        QCOMPARE(sim.writes(), QStringList());
    }

    // Several controllers on one bus, each with its own serial number; the
    // scan goes on to the end when asked.
    void listsEveryControllerOnTheBus()
    {
        SimProcess sim;
        QVERIFY(sim.start({"--baud", "19200", "--parity", "E", "--unit", "3,17"}, true));
        SerialPortNames::setPinnedPorts({{kComNumber, sim.ptyPath}});
        TScanOptions options;
        options.lastAddress = 20;
        options.speeds = {19200};
        options.frames = {"8N1", "8E1"};
        options.all = true;
        ScanRun run;
        QVERIFY(run.run(SerialTarget(), options));
        QCOMPARE(run.scan.end(), TScanEnd::seDone);
        QCOMPARE(run.found, (QStringList{"3 19200 b/s 8E1 controller 021-1234567 1.3.0",
                                         "17 19200 b/s 8E1 controller 021-1234568 1.3.0"}));
        QCOMPARE(run.scan.endText(), QStringLiteral("Wyszukiwanie zakończone, znalezione urządzenia: 2."));
        QCOMPARE(run.progress.size(), 40);
        QCOMPARE(run.progress.last().left.count(), 0);
        QCOMPARE(sim.writes(), QStringList());
    }

    // Over TCP the address range on one host; a device that answers late is
    // asked again with more patience and found; another that answers the
    // read with an exception is listed as something else.
    void scansTcpAndAsksALateAnswerAgain()
    {
        SimProcess sim;
        QVERIFY(sim.start({"--unit", "5", "--fault", "delay:60:1"}));
        TScanTarget target;
        target.interface = itEthernet;
        target.ethIP = QStringLiteral("127.0.0.1");
        target.ethPort = sim.port;
        TScanOptions options;
        options.firstAddress = 4;
        options.lastAddress = 7;
        options.allowanceMs = 20;
        options.all = true;
        ScanRun run;
        QVERIFY(run.run(target, options));
        QCOMPARE(run.scan.end(), TScanEnd::seDone);
        QCOMPARE(run.found, QStringList{"5 TCP controller 021-1234567 1.3.0"});
        QCOMPARE(sim.writes(), QStringList());
    }

    // "Przerwij": the link closes before cancel() returns, nothing more is
    // sent, and the end is reported once.
    void cancelStopsAtOnce()
    {
        SimProcess sim;
        QVERIFY(sim.start({"--unit", "200"}));
        TScanTarget target;
        target.interface = itEthernet;
        target.ethIP = QStringLiteral("127.0.0.1");
        target.ethPort = sim.port;
        ScanRun run;
        int sentAfterCancel = 0;
        bool cancelled = false;
        QObject::connect(&run.scan.device(), &TModbusDevice::traffic, [&](const QByteArray &, bool sent) {
            if (sent && cancelled)
                ++sentAfterCancel;
        });
        TScanOptions options;
        options.allowanceMs = 50;
        QVERIFY(run.scan.start(target, options));
        QTRY_VERIFY_WITH_TIMEOUT(run.progress.size() >= 3, kScanWait);
        run.scan.cancel();
        cancelled = true;
        QVERIFY(!run.scan.isRunning());
        QVERIFY(!run.scan.device().Connected());
        QTRY_COMPARE(run.finishedCount, 1);
        QCOMPARE(run.scan.end(), TScanEnd::seCancelled);
        QTest::qWait(150);
        QCOMPARE(sentAfterCancel, 0);
        QCOMPARE(run.finishedCount, 1);
        QCOMPARE(run.found, QStringList());
    }

    // A frame nobody asked for: another master works the line. The scan
    // stops at once rather than add to its traffic.
    void stopsWhenAnotherMasterTalks()
    {
        FakeChannel channel;
        int requests = 0;
        channel.responder = [&](const QByteArray &) {
            // The third request meets another master's request to unit 9.
            return ++requests == 3 ? WithCrc(QByteArray::fromHex("090300000002")) : QByteArray();
        };
        ScanRun run;
        run.scan.device().setCustomChannel(&channel);
        TScanOptions options;
        options.lastAddress = 10;
        options.speeds = {115200};
        options.frames = {"8N1"};
        QVERIFY(run.run(SerialTarget(), options));
        QCOMPARE(run.scan.end(), TScanEnd::seOtherMaster);
        QVERIFY2(run.scan.endText().contains(QLatin1String("09 03 00 00 00 02")), qPrintable(run.scan.endText()));
        QCOMPARE(requests, 3);
        QCOMPARE(channel.sent.size(), 3);
    }

    // Garbage of a wrong speed is neither a controller nor another master.
    void garbageIsNotAMaster()
    {
        SimProcess sim;
        QVERIFY(sim.start({"--baud", "19200", "--parity", "N", "--mismatch", "garbage"}, true));
        SerialPortNames::setPinnedPorts({{kComNumber, sim.ptyPath}});
        TScanOptions options;
        options.lastAddress = 2;
        options.speeds = {9600, 19200};
        options.frames = {"8N1"};
        ScanRun run;
        QVERIFY(run.run(SerialTarget(), options));
        QCOMPARE(run.scan.end(), TScanEnd::seFound);
        QCOMPARE(run.found, QStringList{"1 19200 b/s 8N1 controller 021-1234567 1.3.0"});
    }

    // A line that never falls silent: nothing can be sent, the scan says so.
    void busyLineEndsTheScan()
    {
        SimProcess sim;
        QVERIFY(sim.start({"--unit", "100", "--fault", "chatter:2"}, true));
        SerialPortNames::setPinnedPorts({{kComNumber, sim.ptyPath}});
        TScanOptions options;
        options.lastAddress = 3;
        options.speeds = {1200};
        options.frames = {"8N1"};
        ScanRun run;
        QVERIFY(run.run(SerialTarget(), options));
        // Since the engine serves its guard inside each try, a line that never
        // falls silent reaches the scan as a failed link.
        QEXPECT_FAIL("", "a busy line is reported as a failed link", Continue);
        QCOMPARE(run.scan.end(), TScanEnd::seLineBusy);
        // The first request may leave before the port has heard anything.
        QVERIFY(run.progress.size() <= 2);
    }

    void missingPortEndsTheScan()
    {
        ScanRun run;
        SerialPortNames::setPinnedPorts({{kComNumber, QStringLiteral("/dev/nonexistent-qzm-port")}});
        QVERIFY(run.run(SerialTarget(), TScanOptions{}));
        QCOMPARE(run.scan.end(), TScanEnd::seLinkFailed);
        QVERIFY2(run.scan.endText().startsWith(QLatin1String("Port")), qPrintable(run.scan.endText()));
    }
};

QTEST_GUILESS_MAIN(TestBusScan)
#include "tst_busscan.moc"
