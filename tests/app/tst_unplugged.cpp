// The link disappearing under a running chain: the simulator's process
// killed (its pseudo-terminal or its socket goes with it) or the TCP peer
// resetting the connection. Each ends in exactly one error message and a
// closed link with the window idle; an operation while the device is gone
// fails once and cleanly; once the device is back the next operation works.

#include <QtTest>

#include "app/sequencer.h"
#include "modbus/modbusdevice.h"
#include "modbus/serialportnames.h"
#include "modbus/serviceoptions.h"
#include "support/simprocess.h"
#include "support/tcpproxy.h"
#include "support/testhost.h"

namespace
{

constexpr int kTimeoutMs = 250;
// The serial port the tests pin to the simulator's pseudo-terminal.
constexpr int kComNumber = 40;

enum class Loss { SerialKilled, TcpKilled, TcpReset };

// Messages of a lost link: the channel reported an error, or it closed.
const QStringList kLinkLost = {QStringLiteral("Błąd systemowy (kod: 15)!"),
                               QStringLiteral("Utracono połączenie (kod: 16)!")};

} // namespace

class TestUnplugged : public QObject
{
    Q_OBJECT

    QTemporaryDir options;
    SimProcess sim;
    TcpResetProxy *proxy = nullptr;
    TModbusDevice *device = nullptr;
    TestHost *host = nullptr;
    TSequencer *seq = nullptr;
    int ended = 0;

    // Starts (or restarts) the simulator and points the connection panel at it.
    bool deviceBack(Loss loss)
    {
        if (!sim.start({}, loss == Loss::SerialKilled))
            return false;
        if (loss == Loss::SerialKilled) {
            SerialPortNames::setPinnedPorts({{kComNumber, sim.ptyPath}});
            host->settings.interface = itUSB;
            host->settings.comNumber = kComNumber;
            return true;
        }
        host->settings.interface = itEthernet;
        host->settings.ethIP = QStringLiteral("127.0.0.1");
        host->settings.modbusAddress = 1;
        host->settings.ethPort = sim.port;
        if (loss == Loss::TcpReset) {
            delete proxy;
            proxy = new TcpResetProxy;
            if (!proxy->listen(quint16(sim.port)))
                return false;
            host->settings.ethPort = proxy->port();
        }
        return true;
    }

    // Waits for the operation to end and for anything that would follow late.
    bool waitIdle(int before)
    {
        QDeadlineTimer deadline(20000);
        while (ended <= before && !deadline.hasExpired())
            QTest::qWait(5);
        QTest::qWait(2 * kTimeoutMs);
        return ended > before && seq->isIdle();
    }

    void checkIdle()
    {
        QVERIFY(seq->isIdle());
        QVERIFY(!device->Connected());
        QCOMPARE(device->GetState(), TMachineStates::msNone);
        QCOMPARE(host->status5.value(host->status5.size() - 1), QStringLiteral("Port zamknięty."));
        QCOMPARE(device->MaxRepeat(), quint16(3));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(options.isValid());
        QFile ini(options.filePath(QStringLiteral("service.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write(QStringLiteral("[SERVICE]\r\nModbusTimeout=%1\r\n").arg(kTimeoutMs).toLatin1());
        ini.close();
        TServiceConf::SetFolder(options.path());
    }
    void cleanupTestCase()
    {
        TServiceConf::SetFolder(QString());
        SerialPortNames::setPinnedPorts({});
    }
    void init()
    {
        device = new TModbusDevice;
        host = new TestHost;
        seq = new TSequencer(device, host);
        ended = 0;
        connect(seq, &TSequencer::operationEnded, this, [this] { ++ended; });
    }
    void cleanup()
    {
        delete seq;
        delete host;
        delete device;
        delete proxy;
        proxy = nullptr;
        sim.stop();
    }

    void linkLostMidChain_data()
    {
        QTest::addColumn<Loss>("loss");
        QTest::newRow("serial: simulator killed") << Loss::SerialKilled;
        QTest::newRow("tcp: simulator killed") << Loss::TcpKilled;
        QTest::newRow("tcp: peer resets") << Loss::TcpReset;
    }
    void linkLostMidChain()
    {
        QFETCH(Loss, loss);
        QVERIFY(deviceBack(loss));

        // The online cycle runs until the link goes, in its second cycle.
        int replies = 0;
        connect(device, &TModbusDevice::OnReadInputRegs, this, [&] {
            if (++replies != 9)
                return;
            if (loss == Loss::TcpReset)
                proxy->resetNow();
            else
                sim.process.kill();
        });
        int before = ended;
        QVERIFY(seq->toggleOnline());
        QVERIFY(waitIdle(before));
        // The message, then the cause the link gave.
        QVERIFY2(host->errors.size() == 1 && kLinkLost.contains(host->errors.first().section(u'\n', 0, 0)) &&
                     host->errors.first().section(u'\n', 1).startsWith(QStringLiteral("Przyczyna: ")),
                 qPrintable(host->errors.join(u'|')));
        qInfo("link lost: %s", qPrintable(host->errors.first()));
        QCOMPARE(host->cycles, 1);
        QVERIFY(!host->running);
        checkIdle();

        // While the device is gone an operation fails once, and cleanly.
        if (loss != Loss::TcpReset) {
            sim.stop();
            host->errors.clear();
            before = ended;
            QVERIFY(seq->readConfig());
            QVERIFY(waitIdle(before));
            QCOMPARE(host->errors.size(), 1);
            qInfo("device gone: %s", qPrintable(host->errors.first()));
            QCOMPARE(ended, before + 1);
            checkIdle();
        }

        // Back again: the next operation works.
        if (loss != Loss::TcpReset)
            QVERIFY(deviceBack(loss));
        host->errors.clear();
        before = ended;
        QVERIFY(seq->readConfig());
        QVERIFY(waitIdle(before));
        QVERIFY2(host->errors.isEmpty(), qPrintable(host->errors.join(u'|')));
        QCOMPARE(host->configShown, 1);
        QCOMPARE(seq->DeviceCfg.Control.RatedVoltage, quint16(400));
        checkIdle();
    }
};

QTEST_GUILESS_MAIN(TestUnplugged)
#include "tst_unplugged.moc"
