// TModbusDevice against the controller simulator qzm-sim, over TCP and over a
// pseudo-terminal: every request kind, re-sends counted by the simulator,
// faulty replies, and the link going away.
#include <QtTest>

#include <QElapsedTimer>
#include <QSerialPort>
#include <QTcpServer>
#include <unistd.h>

#include "modbus/modbusdevice.h"
#include "modbus/serialportnames.h"
#include "modbus/serviceoptions.h"
#include "support/childprocess.h"

#include <memory>

using S = TMachineStates;

namespace
{

// COM number pinned by SerialPortNames to a chosen device path, so the serial rows reach the
// pseudo-terminal or a crafted path through the device's ordinary COM-number setting.
constexpr int kPinnedCom = 241;
constexpr quint16 kUnlock = TServiceConf::kDefaultUnlockValue;
// Upper bound in milliseconds for every QTRY wait and QSignalSpy::wait here; a row fails if its
// signal takes longer.
constexpr int kWait = 10000;

enum class Link { Tcp, Pty };

// One qzm-sim process; stopped (and its request count taken) on request.
class Sim
{
public:
    // Kills a simulator that is still running when a row ends or fails early. After stop or kill
    // the process is NotRunning and this does nothing.
    ~Sim()
    {
        if (FProcess.state() != QProcess::NotRunning) {
            FProcess.kill();
            FProcess.waitForFinished(5000);
        }
    }

    // Launches the simulator and reads its first stdout line, which must be "PTY <path>" or
    // "LISTEN <host:port>". The rest of that line becomes FEndpoint. Returns false if the process
    // does not start, prints no line within 10 s, or prints another tag.
    bool start(Link link, const QStringList &extra)
    {
        FLink = link;
        const QString program = qEnvironmentVariable("QZM_BIN_DIR") + QStringLiteral("/qzm-sim");
        QStringList args = extra;
        // With port 0 the system picks a free port, and the simulator reports which one on its
        // LISTEN line.
        if (link == Link::Pty)
            args << QStringLiteral("--pty");
        else
            args << QStringLiteral("--port") << QStringLiteral("0");
        EndWithTest(FProcess);
        FProcess.start(program, args);
        if (!FProcess.waitForStarted(10000))
            return false;
        // Loops until a whole line is buffered, because one readyRead may bring only part of it.
        while (!FProcess.canReadLine()) {
            if (!FProcess.waitForReadyRead(10000))
                return false;
        }
        const QString line = QString::fromUtf8(FProcess.readLine()).trimmed();
        const QString tag = link == Link::Pty ? QStringLiteral("PTY ") : QStringLiteral("LISTEN ");
        if (!line.startsWith(tag))
            return false;
        FEndpoint = line.mid(tag.size());
        return true;
    }

    // Points the device at this simulator. It must follow a successful start, since it parses
    // FEndpoint.
    void configure(TModbusDevice &dev) const
    {
        if (FLink == Link::Tcp) {
            const qsizetype colon = FEndpoint.lastIndexOf(QLatin1Char(':'));
            dev.setInterfaceType(TModbusInterface::mbiEthernet);
            dev.setEthIP(FEndpoint.left(colon));
            dev.setEthPort(quint16(FEndpoint.mid(colon + 1).toUInt()));
        } else {
            // The device opens serial ports by number, so the pty path is pinned to kPinnedCom and
            // the device is given that number.
            SerialPortNames::setPinnedPorts({{kPinnedCom, FEndpoint}});
            dev.setInterfaceType(TModbusInterface::mbiRS485);
            dev.setComNumber(kPinnedCom);
            dev.setComSpeed(115200);
        }
    }

    // Stops the simulator; the number of requests it received, or -1.
    int stop()
    {
        // terminate, not kill, gives the simulator the chance to print its request count to stderr
        // before it exits. The result is also -1 when it takes over 10 s or prints no count.
        FProcess.terminate();
        if (!FProcess.waitForFinished(10000))
            return -1;
        const QString err = QString::fromUtf8(FProcess.readAllStandardError());
        // A stderr line such as "stopped after 4 requests" yields 4.
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("stopped after (\\d+) requests")).match(err);
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    }

    // Ends the process abruptly with no count, so the link vanishes in the middle of a chain.
    void kill()
    {
        FProcess.kill();
        FProcess.waitForFinished(5000);
    }

private:
    QProcess FProcess;
    Link FLink = Link::Tcp;
    QString FEndpoint;
};

QString linkName(Link link)
{
    return link == Link::Tcp ? QStringLiteral("tcp") : QStringLiteral("pty");
}

} // namespace

// Lets Link be a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(Link)

class TestEngineSim : public QObject
{
    Q_OBJECT

    QTemporaryDir FDir;
    // Replaced for each row; held by unique_ptr so that cleanup can destroy the objects in a set
    // order.
    std::unique_ptr<Sim> sim;
    std::unique_ptr<TModbusDevice> dev;
    // Spies on OnError, OnConnect and OnDisconnect of the current dev; init recreates them
    // together with it.
    std::unique_ptr<QSignalSpy> errors, connects, disconnects;

    // Rewrites service.ini in the folder TServiceConf was pointed at. The file closes when ini
    // leaves scope, so the value is on disk before the next Connect reads it.
    void setServiceTimeout(int ms)
    {
        QFile ini(FDir.filePath(QStringLiteral("service.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write(QStringLiteral("[SERVICE]\r\nModbusTimeout=%1\r\n").arg(ms).toLatin1());
    }

    void startSim(Link link, QStringList extra = {})
    {
        sim = std::make_unique<Sim>();
        QVERIFY2(sim->start(link, extra), "qzm-sim did not start");
        sim->configure(*dev);
    }

    void connectDevice()
    {
        // Counting from the value before Connect means that a Connect on an already open link must
        // still emit a fresh OnConnect.
        const qsizetype before = connects->count();
        dev->Connect();
        QTRY_VERIFY_WITH_TIMEOUT(connects->count() > before, kWait);
        QVERIFY(dev->Connected());
    }

    // Returns the simulator's --write-log file as text, or an empty string when it was never
    // written.
    QString writeLog() const
    {
        QFile file(FDir.filePath(QStringLiteral("writes.log")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    void addLinkColumn() { QTest::addColumn<Link>("link"); }

private slots:
    // Skips the whole suite when QZM_BIN_DIR holds no qzm-sim. Otherwise the service configuration
    // is pointed at the temporary folder, so the service.ini each row writes is the one the device
    // reads.
    void initTestCase()
    {
        if (!QFile::exists(qEnvironmentVariable("QZM_BIN_DIR") + QStringLiteral("/qzm-sim")))
            QSKIP("qzm-sim is not built");
        QVERIFY(FDir.isValid());
        TServiceConf::SetFolder(FDir.path());
    }

    void init()
    {
        // Each row starts with a 2000 ms reply time-out; rows that need another value rewrite it
        // before connecting.
        setServiceTimeout(2000);
        dev = std::make_unique<TModbusDevice>();
        errors = std::make_unique<QSignalSpy>(dev.get(), &TModbusDevice::OnError);
        connects = std::make_unique<QSignalSpy>(dev.get(), &TModbusDevice::OnConnect);
        disconnects = std::make_unique<QSignalSpy>(dev.get(), &TModbusDevice::OnDisconnect);
    }

    void cleanup()
    {
        // The spies go first because they watch dev, and dev goes before sim so the device is torn
        // down while the simulator still runs. writes.log is removed so the next row's log starts
        // empty.
        errors.reset();
        connects.reset();
        disconnects.reset();
        dev.reset();
        sim.reset();
        QFile::remove(FDir.filePath(QStringLiteral("writes.log")));
    }

    // A link that cannot be opened or is refused says why, naming the link.
    void linkFailureCauses_data()
    {
        // kind picks the failure set up below: 0 a closed TCP port, 1 a missing path, 2 a busy
        // pty, 3 an unreadable file. code is the expected OnError code, and cause is a phrase the
        // cause text must contain.
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("cause");
        QTest::newRow("tcp: nobody listens") << 0 << 15 << "odrzuciło połączenie";
        QTest::newRow("serial: no such device") << 1 << 1 << "nie istnieje";
        QTest::newRow("serial: held by another program") << 2 << 1 << "jest zajęty";
        QTest::newRow("serial: no permission") << 3 << 1 << "grupy";
    }
    void linkFailureCauses()
    {
        QFETCH(int, kind);
        QFETCH(int, code);
        QFETCH(QString, cause);
        QString target;
        QSerialPort holder;
        QTemporaryFile forbidden;
        if (kind == 0) {
            // Listening on an ephemeral port and then closing it leaves a local port with nobody
            // behind it, so the connection is refused.
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost));
            const quint16 port = probe.serverPort();
            probe.close();
            dev->setInterfaceType(TModbusInterface::mbiEthernet);
            dev->setEthIP(QStringLiteral("127.0.0.1"));
            dev->setEthPort(port);
            target = QStringLiteral("127.0.0.1:%1").arg(port);
        } else {
            QString path = QStringLiteral("/dev/qzm-no-such-port");
            if (kind == 2) {
                // The simulator provides a real pty, and holder opens the path behind the pinned
                // number first, so the device finds it occupied.
                startSim(Link::Pty);
                path = SerialPortNames::deviceForNumber(kPinnedCom);
                holder.setPortName(path);
                QVERIFY(holder.open(QIODevice::ReadWrite));
            } else if (kind == 3) {
                // Root bypasses file permissions, so this row could not fail as intended.
                if (::geteuid() == 0)
                    QSKIP("root may open any device");
                QVERIFY(forbidden.open());
                // With an empty permission set the file exists but cannot be opened.
                QVERIFY(forbidden.setPermissions({}));
                path = forbidden.fileName();
            }
            // Overrides the pinning made by startSim; every serial row reaches its path through
            // kPinnedCom.
            SerialPortNames::setPinnedPorts({{kPinnedCom, path}});
            dev->setInterfaceType(TModbusInterface::mbiRS485);
            dev->setComNumber(kPinnedCom);
            // The cause must name the link, for example "COM 241 (/dev/qzm-no-such-port)".
            target = QStringLiteral("COM %1 (%2)").arg(kPinnedCom).arg(path);
        }
        dev->Connect();
        // Exactly one error and no OnConnect: a failed open must not also report a connection.
        QTRY_COMPARE_WITH_TIMEOUT(errors->count(), 1, kWait);
        QCOMPARE(errors->at(0).at(0).toInt(), code);
        QVERIFY2(dev->LastErrorCause().contains(cause) && dev->LastErrorCause().contains(target),
                 qPrintable(dev->LastErrorCause()));
        QCOMPARE(connects->count(), 0);
        // Clears the pinning so it does not carry over into later rows.
        SerialPortNames::setPinnedPorts({});
    }

    // On a serial line the next request waits for 3.5 characters of silence
    // after the last byte received: about 32 ms at 1200 b/s, the fixed
    // 1.75 ms above 19200 b/s. Measured on the paced pseudo-terminal (lower
    // bounds only: a loaded machine may only make it longer).
    void serialSilenceBeforeTheNextRequest_data()
    {
        QTest::addColumn<int>("baud");
        QTest::addColumn<qint64>("silenceUs");
        // 32084 µs is 3.5 characters of 11 bits at 1200 b/s: 38.5/1200 s = 32083.3 µs, rounded up.
        // The row passes parity N yet still expects the 11-bit figure.
        QTest::newRow("1200 b/s") << 1200 << qint64(32084);
        QTest::newRow("115200 b/s") << 115200 << qint64(1750);
    }
    void serialSilenceBeforeTheNextRequest()
    {
        QFETCH(int, baud);
        QFETCH(qint64, silenceUs);
        startSim(Link::Pty, {QStringLiteral("--baud"), QString::number(baud), QStringLiteral("--parity"),
                             QStringLiteral("N")});
        dev->setComSpeed(baud);
        connectDevice();
        QElapsedTimer clock;
        clock.start();
        qint64 lastReceivedNs = -1;
        QList<qint64> gapsNs;
        // traffic reports each frame with sent true or false. A gap runs from the last received
        // frame to the next sent one, and the first request has no gap before it.
        connect(dev.get(), &TModbusDevice::traffic, this, [&](const QByteArray &, bool sent) {
            if (!sent)
                lastReceivedNs = clock.nsecsElapsed();
            else if (lastReceivedNs >= 0)
                gapsNs << clock.nsecsElapsed() - lastReceivedNs;
        });
        int replies = 0;
        // Each reply starts the next read until 4 replies have arrived, which gives 4 requests and
        // 3 gaps.
        connect(dev.get(), &TModbusDevice::OnReadHoldingRegs, this, [&] {
            if (++replies < 4)
                dev->ReadHoldingRegs(1, 2);
        });
        dev->ReadHoldingRegs(1, 2);
        QTRY_COMPARE_WITH_TIMEOUT(replies, 4, kWait);
        QCOMPARE(gapsNs.size(), 3);
        // Compared in ns, so 1750 µs needs a gap of at least 1 750 000 ns. The failure message
        // shows the gap in µs.
        for (qint64 gap : gapsNs)
            QVERIFY2(gap >= silenceUs * 1000, qPrintable(QString::number(gap / 1000)));
    }

    void everyRequestKind_data()
    {
        addLinkColumn();
        QTest::addColumn<QString>("fault");
        // Each link runs once with whole replies and once with replies sent a byte at a time, so
        // the device must assemble split frames.
        for (Link link : {Link::Tcp, Link::Pty}) {
            QTest::addRow("%s", qPrintable(linkName(link))) << link << QString();
            QTest::addRow("%s, reply byte by byte", qPrintable(linkName(link))) << link << QStringLiteral("bytewise");
        }
    }
    void everyRequestKind()
    {
        QFETCH(Link, link);
        QFETCH(QString, fault);
        // The simulator logs each write it receives to writes.log, which is checked after
        // Disconnect.
        QStringList args{QStringLiteral("--write-log"), FDir.filePath(QStringLiteral("writes.log"))};
        if (!fault.isEmpty())
            args << QStringLiteral("--fault") << fault;
        startSim(link, args);
        connectDevice();

        QSignalSpy holding(dev.get(), &TModbusDevice::OnReadHoldingRegs);
        QSignalSpy input(dev.get(), &TModbusDevice::OnReadInputRegs);
        QSignalSpy single(dev.get(), &TModbusDevice::OnWriteSingleReg);
        QSignalSpy multi(dev.get(), &TModbusDevice::OnWriteMultiRegs);
        QSignalSpy coil(dev.get(), &TModbusDevice::OnWriteSingleCoil);
        QSignalSpy record(dev.get(), &TModbusDevice::OnReadFileRecord);

        // 27 registers come back as 54 bytes in the fourth signal argument, just as 9 input
        // registers come back as 18 bytes.
        dev->ReadHoldingRegs(1, 27);
        QVERIFY(holding.wait(kWait));
        const QByteArray config = holding[0][3].toByteArray();
        QCOMPARE(config.size(), 54);

        dev->ReadInputRegs(501, 9);
        QVERIFY(input.wait(kWait));
        QCOMPARE(input[0][3].toByteArray().size(), 18);

        // The unlock value is written first, and it appears as the log's first line.
        dev->WriteSingleReg(1, kUnlock);
        QVERIFY(single.wait(kWait));
        // Registers 24 to 27 written back as they were read.
        QList<quint16> display;
        QStringList displayText;
        for (int reg = 24; reg <= 27; ++reg) {
            // Byte offset of a 1-based register in the 54-byte block, read big-endian: register 24
            // is bytes 46 and 47.
            const int at = 2 * (reg - 1);
            display << quint16((quint8(config[at]) << 8) | quint8(config[at + 1]));
            displayText << QString::number(display.last());
        }
        dev->WriteMultiRegs(24, display);
        QVERIFY(multi.wait(kWait));
        dev->WriteSingleReg(17, 1);
        QVERIFY(single.wait(kWait));
        dev->WriteSingleCoil(3, true);
        QVERIFY(coil.wait(kWait));

        // The record arrives in the fifth signal argument; the test expects 82 bytes whose first
        // two bytes are 81 and 6.
        dev->ReadFileRecord(1, 5, 40);
        QVERIFY(record.wait(kWait));
        const QByteArray entry = record[0][4].toByteArray();
        QCOMPARE(entry.size(), 82);
        QCOMPARE(quint8(entry[0]), quint8(81));
        QCOMPARE(quint8(entry[1]), quint8(6));

        QCOMPARE(errors->count(), 0);
        dev->Disconnect();
        QTRY_COMPARE_WITH_TIMEOUT(disconnects->count(), 1, kWait);
        // One log line per write, in call order, and none for the reads. The multi-register line
        // lists the four values just read, joined by spaces.
        QCOMPARE(writeLog().split(QLatin1Char('\n'), Qt::SkipEmptyParts),
                 (QStringList{QStringLiteral("06 1 %1").arg(kUnlock), QStringLiteral("16 24 ") + displayText.join(' '),
                              QStringLiteral("06 17 1"), QStringLiteral("05 3 1")}));
    }

    // Transmissions counted by the simulator: 1 + MaxRepeat, and none for a
    // request made before the link was up.
    void resendsAfterTimeouts_data()
    {
        addLinkColumn();
        QTest::addColumn<int>("maxRepeat");
        for (Link link : {Link::Tcp, Link::Pty}) {
            QTest::addRow("%s, MaxRepeat 0", qPrintable(linkName(link))) << link << 0;
            QTest::addRow("%s, MaxRepeat 3", qPrintable(linkName(link))) << link << 3;
        }
    }
    void resendsAfterTimeouts()
    {
        QFETCH(Link, link);
        QFETCH(int, maxRepeat);
        // This must come before Connect, which reads the time-out; 150 ms keeps up to four
        // unanswered tries short.
        setServiceTimeout(150);
        // With drop:all the simulator answers nothing, so every try times out.
        startSim(link, {QStringLiteral("--fault"), QStringLiteral("drop:all")});
        dev->setMaxRepeat(quint16(maxRepeat));
        // Made before Connect, this request is not taken: the state stays msNone and the simulator
        // counts nothing for it.
        dev->ReadHoldingRegs(1, 27);
        QCOMPARE(dev->GetState(), S::msNone);
        connectDevice();
        dev->ReadHoldingRegs(1, 27);
        QTRY_COMPARE_WITH_TIMEOUT(errors->count(), 1, kWait);
        // Code 4 once the tries run out. The device is then idle again, and the simulator's count
        // is 1 + MaxRepeat, for example 4 for MaxRepeat 3.
        QCOMPARE(errors->at(0).at(0).toInt(), 4);
        QCOMPARE(dev->GetState(), S::msIdle);
        QCOMPARE(sim->stop(), maxRepeat + 1);
    }

    void faultyReplies_data()
    {
        addLinkColumn();
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("write");
        QTest::addColumn<int>("code");
        for (Link link : {Link::Tcp, Link::Pty}) {
            // Row names need a char pointer; name keeps the Latin-1 bytes alive while the rows are
            // added.
            const QByteArray name = linkName(link).toLatin1();
            // A damaged or foreign reply is re-sent: it is reported when every try gets one.
            QTest::addRow("%s, crc on read", name.data()) << link << "crc:1-4" << false << 7;
            QTest::addRow("%s, crc on write", name.data()) << link << "crc:1-4" << true << 5;
            QTest::addRow("%s, unit on read", name.data()) << link << "unit:1-4" << false << 9;
            QTest::addRow("%s, unit on write", name.data()) << link << "unit:1-4" << true << 9;
            // Each exception number expects its own code, and exception 4 expects different codes
            // for a read and for a write.
            QTest::addRow("%s, exception 1", name.data()) << link << "exception:1:1" << false << 20;
            QTest::addRow("%s, exception 2", name.data()) << link << "exception:2:1" << false << 21;
            QTest::addRow("%s, exception 3", name.data()) << link << "exception:3:1" << true << 22;
            QTest::addRow("%s, exception 4 on read", name.data()) << link << "exception:4:1" << false << 23;
            QTest::addRow("%s, exception 4 on write", name.data()) << link << "exception:4:1" << true << 30;
        }
        // For TCP only: the simulator closes the connection, which ends the link rather than just
        // one request.
        QTest::addRow("tcp, connection closed") << Link::Tcp << "close:1" << false << 16;
    }
    void faultyReplies()
    {
        QFETCH(Link, link);
        QFETCH(QString, fault);
        QFETCH(bool, write);
        QFETCH(int, code);
        startSim(link, {QStringLiteral("--fault"), fault});
        connectDevice();
        if (write)
            dev->WriteSingleReg(1, kUnlock);
        else
            dev->ReadHoldingRegs(1, 27);
        QTRY_COMPARE_WITH_TIMEOUT(errors->count(), 1, kWait);
        QCOMPARE(errors->at(0).at(0).toInt(), code);

        // Rows expecting code 16 stop here, since no further request can go out on the closed
        // link.
        if (code == 16) {
            // The link is gone: closed, with OnDisconnect after the error.
            QTRY_COMPARE_WITH_TIMEOUT(disconnects->count(), 1, kWait);
            QVERIFY(!dev->Connected());
            return;
        }
        QCOMPARE(dev->GetState(), S::msIdle);
        // Only the first request's tries were spoilt: the link goes on.
        QSignalSpy holding(dev.get(), &TModbusDevice::OnReadHoldingRegs);
        // holding is created after the error, so it sees only this read; errors staying at 1 shows
        // that no late error follows.
        dev->ReadHoldingRegs(1, 27);
        QVERIFY(holding.wait(kWait));
        QCOMPARE(errors->count(), 1);
    }

    // One damaged or foreign reply costs one re-send, not the request.
    void damagedReplyIsSentAgain_data()
    {
        addLinkColumn();
        QTest::addColumn<QString>("fault");
        for (Link link : {Link::Tcp, Link::Pty}) {
            QTest::addRow("%s, crc", qPrintable(linkName(link))) << link << "crc:1";
            QTest::addRow("%s, unit", qPrintable(linkName(link))) << link << "unit:1";
        }
    }
    void damagedReplyIsSentAgain()
    {
        QFETCH(Link, link);
        QFETCH(QString, fault);
        startSim(link, {QStringLiteral("--fault"), fault});
        connectDevice();
        QSignalSpy holding(dev.get(), &TModbusDevice::OnReadHoldingRegs);
        dev->ReadHoldingRegs(1, 27);
        QVERIFY(holding.wait(kWait));
        QCOMPARE(holding[0][3].toByteArray().size(), 54);
        QCOMPARE(errors->count(), 0);
        // One spoilt reply plus the successful re-send makes the simulator count 2 requests.
        QCOMPARE(sim->stop(), 2);
    }

    void disconnectDuringInit_data()
    {
        addLinkColumn();
        QTest::newRow("tcp") << Link::Tcp;
        QTest::newRow("pty") << Link::Pty;
    }
    void disconnectDuringInit()
    {
        QFETCH(Link, link);
        startSim(link);
        // Disconnect runs inside the OnConnect emission, so the link closes as soon as it is up.
        // once is kept so this hook can be removed before reconnecting.
        auto once = connect(dev.get(), &TModbusDevice::OnConnect, dev.get(), &TModbusDevice::Disconnect);
        dev->Connect();
        QTRY_COMPARE_WITH_TIMEOUT(disconnects->count(), 1, kWait);
        QVERIFY(!dev->Connected());
        // After this Disconnect the state is msNone, not msIdle.
        QCOMPARE(dev->GetState(), S::msNone);
        disconnect(once);

        // The channel was really closed: the simulator serves a new connection.
        connectDevice();
        QSignalSpy holding(dev.get(), &TModbusDevice::OnReadHoldingRegs);
        dev->ReadHoldingRegs(1, 1);
        QVERIFY(holding.wait(kWait));
        QCOMPARE(errors->count(), 0);
    }

    void forceDisconnectThenConnect_data()
    {
        addLinkColumn();
        QTest::newRow("tcp") << Link::Tcp;
        QTest::newRow("pty") << Link::Pty;
    }
    void forceDisconnectThenConnect()
    {
        QFETCH(Link, link);
        startSim(link);
        connectDevice();
        QSignalSpy holding(dev.get(), &TModbusDevice::OnReadHoldingRegs);
        dev->ReadHoldingRegs(1, 27);
        QVERIFY(holding.wait(kWait));
        // ForceDisconnect takes effect at once: Connected and the state are checked with no wait,
        // and no OnDisconnect is emitted, so disconnects stays 0.
        dev->ForceDisconnect();
        QVERIFY(!dev->Connected());
        QCOMPARE(dev->GetState(), S::msNone);

        connectDevice();
        dev->ReadHoldingRegs(1, 27);
        // holding already holds the first reply, so wait returns only on a new one.
        QVERIFY(holding.wait(kWait));
        QCOMPARE(disconnects->count(), 0);
        QCOMPARE(errors->count(), 0);
    }

    void connectOnOpenTcpLinkReportsIt()
    {
        startSim(Link::Tcp);
        connectDevice();
        // A second Connect on an open TCP link keeps it up and emits OnConnect again, and a read
        // on it still works.
        connectDevice();
        QCOMPARE(connects->count(), 2);
        QSignalSpy holding(dev.get(), &TModbusDevice::OnReadHoldingRegs);
        dev->ReadHoldingRegs(17, 1);
        QVERIFY(holding.wait(kWait));
    }

    // The reply time-out comes from service.ini at every Connect, whatever
    // Timeout was set to in between.
    void timeoutFromServiceIniAtConnect()
    {
        // The fault makes replies late enough that the 100 ms time-out fails and the 5000 ms one
        // succeeds.
        startSim(Link::Tcp, {QStringLiteral("--fault"), QStringLiteral("delay:400")});
        // MaxRepeat 0 allows a single try, so one time-out is enough to report the error.
        dev->setMaxRepeat(0);
        setServiceTimeout(100);
        connectDevice();
        QCOMPARE(dev->Timeout(), quint32(100));
        dev->ReadHoldingRegs(1, 27);
        QTRY_COMPARE_WITH_TIMEOUT(errors->count(), 1, kWait);
        QCOMPARE(errors->at(0).at(0).toInt(), 4);
        dev->Disconnect();
        QTRY_COMPARE_WITH_TIMEOUT(disconnects->count(), 1, kWait);

        setServiceTimeout(5000);
        // This value is set after service.ini is written, but Connect replaces it with the 5000 ms
        // from the file.
        dev->setTimeout(50);
        connectDevice();
        QCOMPARE(dev->Timeout(), quint32(5000));
        QSignalSpy holding(dev.get(), &TModbusDevice::OnReadHoldingRegs);
        dev->ReadHoldingRegs(1, 27);
        QVERIFY(holding.wait(kWait));
        // Still the one error from the first connection.
        QCOMPARE(errors->count(), 1);
    }

    // The device vanishes in the middle of a chain (cable pulled, process
    // killed): one error, a closed link, nothing more.
    void linkLostMidChain_data()
    {
        addLinkColumn();
        QTest::addColumn<int>("code");
        // The expected code differs by link: 16 on TCP and 15 on the pty.
        QTest::newRow("tcp") << Link::Tcp << 16;
        QTest::newRow("pty") << Link::Pty << 15;
    }
    void linkLostMidChain()
    {
        QFETCH(Link, link);
        QFETCH(int, code);
        startSim(link);
        connectDevice();
        int replies = 0;
        connect(dev.get(), &TModbusDevice::OnReadInputRegs, this, [&] {
            // The fifth reply kills the simulator, and the chain still issues the next read, which
            // meets the dead link.
            if (++replies == 5)
                sim->kill();
            dev->ReadInputRegs(1, 77);
        });
        dev->ReadInputRegs(1, 77);
        QTRY_COMPARE_WITH_TIMEOUT(errors->count(), 1, kWait);
        QCOMPARE(errors->at(0).at(0).toInt(), code);
        QTRY_VERIFY_WITH_TIMEOUT(!dev->Connected(), kWait);
        // The state returns to msNone, so the device is not left waiting on a pending request.
        QTRY_COMPARE_WITH_TIMEOUT(dev->GetState(), S::msNone, kWait);
        // Nothing further arrives.
        QTest::qWait(300);
        // After a 300 ms pause, late errors or repeated disconnects would show up; disconnects may
        // be 0 or 1.
        QCOMPARE(errors->count(), 1);
        QVERIFY(disconnects->count() <= 1);
    }
};

QTEST_GUILESS_MAIN(TestEngineSim)
#include "tst_enginesim.moc"
