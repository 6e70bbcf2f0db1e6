// Every device operation against every fault qzm-sim can inject (and a TCP
// reset), end to end through the sequencer and the engine. The fault hits one request in the
// middle of the chain; each cell checks the message (or none while a
// restarting device confirms its command) with its cause, that the window is idle again with "Port zamknięty.", controls
// unlocked, MaxRepeat 3 and the link closed, that the operation ended once
// with at most one error, and that what was stored before the fault is
// still there. Replies byte by byte and delays under the time-out succeed.

#include <QtTest>

#include <cstring>
#include <functional>

#include "app/sequencer.h"
#include "modbus/modbusdevice.h"
#include "modbus/serialportnames.h"
#include "modbus/serviceoptions.h"
#include "profile/profileentry.h"
#include "support/profiledump.h"
#include "support/simprocess.h"
#include "support/tcpproxy.h"
#include "support/testhost.h"

namespace
{

// Reply time-out of the whole test, from service.ini.
constexpr int kTimeoutMs = 250;

const QString kPortClosed = QStringLiteral("Port zamknięty.");

QString message(int code)
{
    static const QHash<int, QString> texts = {
        {4, QStringLiteral("Brak danych (kod: 4)!")},
        {5, QStringLiteral("Brak odpowiedzi (kod: 5)!")},
        {7, QStringLiteral("Nieprawidłowa suma kontrolna (kod: 7)!")},
        {9, QStringLiteral("Nieprawidłowy identyfikator urządzenia (kod: 9)!")},
        {15, QStringLiteral("Błąd systemowy (kod: 15)!")},
        {16, QStringLiteral("Utracono połączenie (kod: 16)!")},
        {20, QStringLiteral("Nieobsługiwany kod funkcji (kod: 20)!")},
        {21, QStringLiteral("Nieprawidłowy numer rejestru kod: (21)!")},
        {22, QStringLiteral("Nieprawidłowy adres początkowy lub końcowy (kod: 22)!")},
        {23, QStringLiteral("Błąd odczytu (kod: 23)!")},
        {30, QStringLiteral("Błąd zapisu (kod: 30)!")},
    };
    return texts.value(code);
}

// The messages' first lines; a second line, when there is one, gives the cause.
QStringList firstLines(const QStringList &messages)
{
    QStringList lines;
    for (const QString &m : messages)
        lines << m.section(u'\n', 0, 0);
    return lines;
}

QString causeLine(const QStringList &messages)
{
    return messages.value(0).section(u'\n', 1, 1);
}

QString unlockText()
{
    return QString::number(TServiceConf::UnlockValue());
}

// A configuration the simulator accepts, different from its factory one.
TConfig formConfig()
{
    TConfig c{};
    c.Control = {300, 958, 150, 20, 230};
    c.DateTime = {2020, 1, 2, 3, 4, 5, 1};
    c.Connection = {1, 3, 0};
    c.Mode = 1;
    c.Language = 1;
    c.Display = {1, 5, 60};
    for (int i = 0; i < OutputCount; ++i)
        c.Outputs[i] = {3, 60, 20, 20, 10, qint16(-10 * (i + 1))};
    return c;
}

TOnline seededOnline()
{
    TOnline o;
    auto *bytes = reinterpret_cast<unsigned char *>(&o);
    for (std::size_t i = 0; i < sizeof o; ++i)
        bytes[i] = static_cast<unsigned char>(0xA5 ^ i);
    return o;
}

QList<TProfile> seededProfile()
{
    TProfile e{};
    e.DateTime = (20u << 24) | (5u << 18) | (5u << 12) | (5u << 6) | 5u;
    e.Status = 0xBEEF;
    return {e, e, e};
}

template <class T> bool same(const T &a, const T &b)
{
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

bool sameProfile(const QList<TProfile> &a, const QList<TProfile> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (!same(a[i], b[i]))
            return false;
    return true;
}

// What was there when the operation started.
struct Before {
    TConfig cfg;
    TOnline online;
    QList<TProfile> profile;
};

struct Operation;

// What one cell sees after the operation has ended.
struct Outcome {
    TSequencer *seq;
    TestHost *host;
    const Before &before;
    QStringList writes; // the simulator's write log
    bool succeeded;
};

struct Operation {
    const char *name;
    int faultAt; // request of the chain that the fault hits
    bool write;  // that request is a write
    bool silent; // errors there show no message
    QStringList simArgs;
    std::function<bool(TSequencer *, TestHost *)> start;
    // What must hold afterwards (also what the fault must not have undone).
    std::function<void(const Outcome &)> check;
};

enum class Expect { Success, Error };

struct Fault {
    const char *name;
    QString faultArg; // --fault argument; %1 is the request number; empty: the proxy resets
    Expect expect;
    int readCode = 0;
    int writeCode = 0;
};

QList<Fault> faults()
{
    const QString all = QStringLiteral("%1-1000000");
    return {
        {"drop", QStringLiteral("drop:") + all, Expect::Error, 4, 4},
        // A damaged or foreign reply is re-sent: reported when every try gets one.
        {"crc", QStringLiteral("crc:") + all, Expect::Error, 7, 5},
        {"unit id", QStringLiteral("unit:") + all, Expect::Error, 9, 9},
        // Later than every try with its guard (4 x 2 x the time-out).
        {"delay past the time-out", QStringLiteral("delay:%2:").arg(12 * kTimeoutMs) + all, Expect::Error, 4, 4},
        {"delay under the time-out", QStringLiteral("delay:%2").arg(kTimeoutMs / 5), Expect::Success},
        {"byte by byte", QStringLiteral("bytewise"), Expect::Success},
        {"exception 1", QStringLiteral("exception:1:%1"), Expect::Error, 20, 20},
        {"exception 2", QStringLiteral("exception:2:%1"), Expect::Error, 21, 21},
        {"exception 3", QStringLiteral("exception:3:%1"), Expect::Error, 22, 22},
        {"exception 4", QStringLiteral("exception:4:%1"), Expect::Error, 23, 30},
        // Not reported: the wait starts again, every re-send gets the same.
        {"exception 9 (unknown)", QStringLiteral("exception:9:") + all, Expect::Error, 4, 4},
        {"connection closed", QStringLiteral("close:%1"), Expect::Error, 16, 16},
        {"connection reset", QString(), Expect::Error, 16, 16},
    };
}

QList<Operation> operations()
{
    QList<Operation> ops;

    ops.append({"configuration read",
                2,
                false,
                false,
                {},
                [](TSequencer *s, TestHost *) { return s->readConfig(); },
                [](const Outcome &o) {
                    QVERIFY(o.writes.isEmpty());
                    QVERIFY(sameProfile(o.seq->Profile, o.before.profile));
                    // Registers 1..27 came before the fault.
                    QCOMPARE(o.seq->DeviceCfg.Control.RatedVoltage, quint16(400));
                    if (o.succeeded) {
                        QCOMPARE(o.host->configShown, 1);
                        QCOMPARE(o.seq->DeviceCfg.Outputs[0].Mode, quint16(7));
                    } else {
                        // The outputs were not read; the form is not refreshed from half a read.
                        QVERIFY(same(o.seq->DeviceCfg.Outputs, o.before.cfg.Outputs));
                        QCOMPARE(o.host->configShown, 0);
                    }
                }});

    const auto writeStart = [](TSequencer *s, TestHost *h) {
        h->form = formConfig();
        h->useForm = true;
        h->tg = true;
        return s->writeConfig();
    };
    // `confirmed`: blocks the device confirmed before the fault; `parts`:
    // what the message says the device has and has not.
    const auto writeCheck = [](int confirmed, const QString &parts) {
        return [confirmed, parts](const Outcome &o) {
            QVERIFY(sameProfile(o.seq->Profile, o.before.profile));
            // The record holds the form, as it did before the chain.
            TConfig expected = formConfig();
            if (confirmed >= 0 || o.succeeded)
                expected.UnlockWrite = TServiceConf::UnlockValue();
            QVERIFY(same(o.seq->DeviceCfg, expected));
            QCOMPARE(o.seq->Online.SN, quint32(1234567));
            QVERIFY2(o.writes.size() >= qMax(confirmed, 0), qPrintable(o.writes.join(u'|')));
            if (confirmed > 0)
                QCOMPARE(o.writes.first(), QStringLiteral("16 1 %1 300").arg(unlockText()));
            if (o.succeeded) {
                QCOMPARE(o.writes.size(), 16);
                return;
            }
            if (confirmed < 0) { // failed while reading the device: nothing was sent
                QVERIFY(o.writes.isEmpty());
                return;
            }
            // Never silent: which parts the device has, and the backup taken
            // before the first write, named where it lies.
            QCOMPARE(o.host->errors.size(), 1);
            const QStringList lines = o.host->errors.first().split(u'\n');
            QVERIFY2(lines.contains(parts), qPrintable(o.host->errors.first()));
            QVERIFY(!o.seq->FBackupPath.isEmpty() && QFile::exists(o.seq->FBackupPath));
            QVERIFY2(lines.contains(QStringLiteral("Kopia konfiguracji sprzed zapisu: ") +
                                    QDir::toNativeSeparators(o.seq->FBackupPath)),
                     qPrintable(o.host->errors.first()));
        };
    };
    // The identification and the device's configuration (read for the backup
    // and the list of changes) come first: a fault there writes nothing.
    ops.append({"configuration write, device read first", 2, false, false, {}, writeStart, writeCheck(-1, {})});
    ops.append({"configuration write, first block",
                4,
                true,
                false,
                {},
                writeStart,
                writeCheck(0, QStringLiteral("Do urządzenia nic nie zapisano."))});
    ops.append({"configuration write, after block 1",
                5,
                true,
                false,
                {},
                writeStart,
                writeCheck(1, QStringLiteral("Zapisano: współczynnik mocy (tg). Nie zapisano: pozostałe parametry "
                                             "regulacji, wyświetlacz, wyjścia 1–12, parametry RS485."))});
    ops.append({"configuration write, after block 3",
                7,
                true,
                false,
                {},
                writeStart,
                writeCheck(3, QStringLiteral("Zapisano: regulacja, wyświetlacz. Nie zapisano: wyjścia 1–12, "
                                             "parametry RS485."))});
    ops.append({"configuration write, last block",
                19,
                true,
                false,
                {},
                writeStart,
                writeCheck(15, QStringLiteral("Zapisano: regulacja, wyświetlacz, wyjścia 1–12. Nie zapisano: "
                                              "parametry RS485."))});

    ops.append({"online cycle",
                2,
                false,
                false,
                {},
                [](TSequencer *s, TestHost *h) {
                    h->onCycle = [s] { QTimer::singleShot(0, s, [s] { s->toggleOnline(); }); };
                    return s->toggleOnline();
                },
                [](const Outcome &o) {
                    QVERIFY(o.writes.isEmpty());
                    QVERIFY(same(o.seq->DeviceCfg, o.before.cfg));
                    QVERIFY(sameProfile(o.seq->Profile, o.before.profile));
                    QVERIFY(o.seq->Online.Voltage.UL1 > 20000); // block 1
                    QCOMPARE(o.host->cycles, o.succeeded ? 1 : 0);
                    if (!o.succeeded)
                        QVERIFY(same(o.seq->Online.Energy, o.before.online.Energy));
                    QVERIFY(!o.host->running);
                }});

    ops.append({"clock set",
                2,
                true,
                false,
                {},
                [](TSequencer *s, TestHost *) { return s->writeDateTime(); },
                [](const Outcome &o) {
                    QVERIFY(same(o.seq->Online, o.before.online));
                    QVERIFY(sameProfile(o.seq->Profile, o.before.profile));
                    QCOMPARE(o.writes.value(0), QStringLiteral("06 1 ") + unlockText());
                    QCOMPARE(o.seq->DeviceCfg.DateTime.Year, quint16(2024));
                    if (o.succeeded)
                        QCOMPARE(o.writes.value(1), QStringLiteral("16 7 2024 7 1 12 34 56 1"));
                }});

    ops.append({"auto-configuration",
                2,
                true,
                false,
                {QStringLiteral("--autoconfig-ms"), QStringLiteral("10")},
                [](TSequencer *s, TestHost *) { return s->autoConfig(); },
                [](const Outcome &o) {
                    QVERIFY(same(o.seq->Online, o.before.online));
                    QVERIFY(same(o.seq->DeviceCfg, o.before.cfg));
                    QVERIFY(sameProfile(o.seq->Profile, o.before.profile));
                    QCOMPARE(o.writes.value(0), QStringLiteral("06 1 ") + unlockText());
                    if (o.succeeded)
                        QCOMPARE(o.writes.value(1), QStringLiteral("06 18 1"));
                }});

    ops.append({"counter clearing",
                2,
                true,
                false,
                {},
                [](TSequencer *s, TestHost *) { return s->deleteCounters(0x805, 0, false); },
                [](const Outcome &o) {
                    QVERIFY(same(o.seq->Online, o.before.online));
                    QVERIFY(sameProfile(o.seq->Profile, o.before.profile));
                    QCOMPARE(o.seq->DeviceCfg.DeleteCntr.WorkTimeCntr, quint16(0x805));
                    QCOMPARE(o.writes.value(0), QStringLiteral("06 1 ") + unlockText());
                    if (o.succeeded)
                        QCOMPARE(o.writes.value(1), QStringLiteral("16 19 2053 0 0"));
                }});

    // Read the work mode (automatic), then on the same link the unlock, the
    // switch to manual and the coil.
    ops.append({"output switch",
                2,
                true,
                false,
                {},
                [](TSequencer *s, TestHost *h) {
                    h->output = 2;
                    h->state = true;
                    h->changeState = true;
                    return s->switchOutput();
                },
                [](const Outcome &o) {
                    QVERIFY(same(o.seq->Online, o.before.online));
                    QVERIFY(sameProfile(o.seq->Profile, o.before.profile));
                    QCOMPARE(o.seq->DeviceCfg.Mode, quint16(0)); // read before the fault
                    QVERIFY(!o.seq->FSetOutputState);
                    if (o.succeeded)
                        QCOMPARE(o.writes.value(2), QStringLiteral("05 3 1"));
                }});

    // Commands waiting for their confirmation are silent; the reset runs
    // without re-sends, and MaxRepeat is 3 again afterwards.
    const auto commandCheck = [](quint16 reg) {
        return [reg](const Outcome &o) {
            QVERIFY(same(o.seq->Online, o.before.online));
            QVERIFY(same(o.seq->DeviceCfg, o.before.cfg));
            QVERIFY(sameProfile(o.seq->Profile, o.before.profile));
            QCOMPARE(o.writes.value(0), QStringLiteral("06 1 ") + unlockText());
            if (o.succeeded)
                QCOMPARE(o.writes.value(1), QStringLiteral("06 %1 %2").arg(reg).arg(TServiceConf::ConfirmValue()));
        };
    };
    ops.append({"factory settings",
                2,
                true,
                true,
                {},
                [](TSequencer *s, TestHost *) { return s->factorySettings(); },
                commandCheck(22)});
    ops.append({"reset", 2, true, true, {}, [](TSequencer *s, TestHost *) { return s->reset(); }, commandCheck(23)});

    // Identification, clock, pointers, then one record per request: the
    // fault hits the second record, so one entry was read.
    ops.append({"profile download",
                5,
                false,
                false,
                {QStringLiteral("--ring"), QStringLiteral("20")},
                [](TSequencer *s, TestHost *) { return s->readProfile(pkFull, 0); },
                [](const Outcome &o) {
                    QVERIFY(o.writes.isEmpty());
                    QVERIFY(same(o.seq->DeviceCfg, o.before.cfg));
                    QCOMPARE(o.seq->Online.SN, quint32(1234567));
                    const int entries = o.succeeded ? 20 : 1;
                    QCOMPARE(o.seq->Profile.size(), entries);
                    // An interrupted read says so and offers what it read.
                    QCOMPARE(o.host->infos, o.succeeded ? QStringList{QStringLiteral("Odczytano 20 wpisów profilowych.")}
                                                        : QStringList{});
                    QCOMPARE(o.host->partials, o.succeeded
                                                   ? QStringList{}
                                                   : QStringList{QStringLiteral("Odczyt przerwany: odczytano 1 z 20 wpisów.")});
                }});
    return ops;
}

} // namespace

class TestFaultMatrix : public QObject
{
    Q_OBJECT

    QTemporaryDir options;

    // The reply time-out the engine reads at its next Connect.
    bool writeTimeout(int ms)
    {
        QFile ini(options.filePath(QStringLiteral("service.ini")));
        if (!ini.open(QIODevice::WriteOnly))
            return false;
        ini.write(QStringLiteral("[SERVICE]\r\nModbusTimeout=%1\r\n").arg(ms).toLatin1());
        return true;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(options.isValid());
        QVERIFY(writeTimeout(kTimeoutMs));
        TServiceConf::SetFolder(options.path());
    }
    void cleanupTestCase() { TServiceConf::SetFolder(QString()); }

    void cell_data()
    {
        QTest::addColumn<int>("op");
        QTest::addColumn<int>("fault");
        const QList<Operation> ops = operations();
        const QList<Fault> fs = faults();
        for (int o = 0; o < ops.size(); ++o)
            for (int f = 0; f < fs.size(); ++f)
                QTest::addRow("%s / %s", ops[o].name, fs[f].name) << o << f;
    }
    void cell()
    {
        QFETCH(int, op);
        QFETCH(int, fault);
        const Operation operation = operations().at(op);
        const Fault f = faults().at(fault);
        // A reply sent a byte a millisecond takes ~200 ms for the largest
        // block, more on a loaded machine: it must succeed, so it gets room.
        const bool slowReplies = f.faultArg == QLatin1String("bytewise");
        QVERIFY(writeTimeout(slowReplies ? 20 * kTimeoutMs : kTimeoutMs));

        SimProcess sim;
        TcpResetProxy proxy;
        QStringList args = operation.simArgs;
        if (!f.faultArg.isEmpty()) {
            const QString arg =
                f.faultArg.contains(QLatin1String("%1")) ? f.faultArg.arg(operation.faultAt) : f.faultArg;
            args << QStringLiteral("--fault") << arg;
        }
        QVERIFY(sim.start(args));
        quint16 port = quint16(sim.port);
        if (f.faultArg.isEmpty()) {
            proxy.resetAtRequest = operation.faultAt;
            QVERIFY(proxy.listen(port));
            port = proxy.port();
        }

        TModbusDevice device;
        TestHost host;
        TSequencer seq(&device, &host);
        host.settings.interface = itEthernet;
        host.settings.ethIP = QStringLiteral("127.0.0.1");
        host.settings.ethPort = port;
        host.settings.modbusAddress = 1;
        int ended = 0, raised = 0;
        connect(&seq, &TSequencer::operationEnded, this, [&] { ++ended; });
        connect(&seq, &TSequencer::errorRaised, this, [&] { ++raised; });

        seq.DeviceCfg = formConfig();
        seq.Online = seededOnline();
        seq.Profile = seededProfile();
        const Before before{seq.DeviceCfg, seq.Online, seq.Profile};
        QTemporaryDir backups;
        host.backupRoot = backups.filePath(QStringLiteral("Kopie"));

        QVERIFY(operation.start(&seq, &host));
        QTRY_VERIFY_WITH_TIMEOUT(ended > 0, 30000);
        // Anything late (a second error, a second end) would come now.
        QTest::qWait(kTimeoutMs);

        const bool success = f.expect == Expect::Success;
        const int code = operation.write ? f.writeCode : f.readCode;
        QStringList expectedErrors;
        if (!success && !operation.silent)
            expectedErrors << message(code);
        qInfo("%s", host.errors.isEmpty() ? (success ? "ok" : "no message") : qPrintable(host.errors.join(u'|')));
        QCOMPARE(firstLines(host.errors), expectedErrors);
        // The line after the message says why: the device that did not
        // answer, or the value a write had refused.
        if (!expectedErrors.isEmpty() && code == 4)
            QVERIFY2(causeLine(host.errors).startsWith(
                         QStringLiteral("Przyczyna: urządzenie o adresie 1 nie odpowiedziało przez 127.0.0.1:%1.")
                             .arg(port)),
                     qPrintable(host.errors.join(u'|')));
        if (!expectedErrors.isEmpty() && code == 22 && operation.write)
            QVERIFY2(causeLine(host.errors).startsWith(QStringLiteral("Przyczyna: urządzenie odrzuciło ")) &&
                         causeLine(host.errors).contains(QStringLiteral("(wyjątek 3: wartość spoza zakresu urządzenia)")),
                     qPrintable(host.errors.join(u'|')));
        QCOMPARE(raised, success ? 0 : 1);
        QCOMPARE(ended, 1);
        QVERIFY(seq.isIdle());
        QCOMPARE(host.status5.value(host.status5.size() - 1), kPortClosed);
        QVERIFY(host.unlocked >= 1);
        QCOMPARE(device.MaxRepeat(), quint16(3));
        QVERIFY(!device.Connected());
        QCOMPARE(device.GetState(), TMachineStates::msNone);
        QVERIFY(!seq.FLoading);

        operation.check(Outcome{&seq, &host, before, sim.writes(), success});
    }

    // A download over a line that is slow, doubles, damages, loses or
    // delays replies ends with exactly the device's entries.
    void noisyLine_data()
    {
        QTest::addColumn<QStringList>("faults");
        QTest::addColumn<bool>("pty");
        QTest::addColumn<int>("ring");
        const auto fault = [](const QString &spec) { return QStringList{QStringLiteral("--fault"), spec}; };
        QTest::newRow("slow device, 20 ms past the time-out")
            << fault(QStringLiteral("slow:%1").arg(kTimeoutMs + 20)) << false << 10;
        QTest::newRow("every third reply twice at once") << fault(QStringLiteral("dup:3")) << false << 200;
        QTest::newRow("every third reply twice, 5 ms apart") << fault(QStringLiteral("dup:3:5")) << false << 200;
        QTest::newRow("every 9th reply with a bad CRC") << fault(QStringLiteral("crc:%9")) << false << 200;
        QTest::newRow("chatter after time-outs")
            << fault(QStringLiteral("chatter:50")) + fault(QStringLiteral("drop:%25")) << true << 100;
        // Replies sent after the time-out come within the guard.
        for (int seed : {1, 2, 3})
            QTest::addRow("chaos 10 in a thousand, seed %d", seed)
                << fault(QStringLiteral("chaos:%1:10:%2").arg(seed).arg(kTimeoutMs * 3 / 2)) << false << 400;
    }
    void noisyLine()
    {
        QFETCH(QStringList, faults);
        QFETCH(bool, pty);
        QFETCH(int, ring);
        QVERIFY(writeTimeout(kTimeoutMs));
        SimProcess sim;
        const QString dump = sim.dir.filePath(QStringLiteral("ring.txt"));
        QVERIFY(sim.start(faults + QStringList{QStringLiteral("--ring"), QString::number(ring),
                                               QStringLiteral("--dump-profile"), dump},
                          pty));
        TModbusDevice device;
        TestHost host;
        TSequencer seq(&device, &host);
        constexpr int kComNumber = 42;
        const auto unpin = qScopeGuard([] { SerialPortNames::setPinnedPorts({}); });
        if (pty) {
            SerialPortNames::setPinnedPorts({{kComNumber, sim.ptyPath}});
            host.settings.interface = itRS485;
            host.settings.comNumber = kComNumber;
            host.settings.speed = 9600;
        } else {
            host.settings.interface = itEthernet;
            host.settings.ethIP = QStringLiteral("127.0.0.1");
            host.settings.ethPort = quint16(sim.port);
        }
        QList<QByteArray> sent;
        connect(&device, &TModbusDevice::traffic, this, [&](const QByteArray &bytes, bool out) {
            if (out)
                sent << bytes;
        });
        int ended = 0;
        connect(&seq, &TSequencer::operationEnded, this, [&] { ++ended; });

        QVERIFY(seq.readProfile(pkFull, 0));
        QTRY_VERIFY_WITH_TIMEOUT(ended > 0, 60000);
        QTest::qWait(kTimeoutMs);
        QVERIFY2(host.errors.isEmpty(), qPrintable(host.errors.join(u'|')));
        QCOMPARE(ended, 1);
        QVERIFY(seq.isIdle());
        QVERIFY(!device.Connected());
        const QList<TProfile> want = DumpedProfile(dump, seq.FProfileSize);
        QCOMPARE(want.size(), ring);
        QCOMPARE(seq.Profile.size(), want.size());
        for (qsizetype i = 0; i < want.size(); ++i)
            QVERIFY2(std::memcmp(&seq.Profile[i], &want[i], sizeof(TProfile)) == 0, qPrintable(QString::number(i)));
        QCOMPARE(host.infos, QStringList{QStringLiteral("Odczytano %1 wpisów profilowych.").arg(ring)});
        // The slow device's every reply was taken during the guard: no
        // request went twice, so no second reply could land elsewhere.
        if (faults.join(u' ').contains(QLatin1String("slow:"))) {
            for (qsizetype i = 1; i < sent.size(); ++i)
                QVERIFY2(sent[i] != sent[i - 1], qPrintable(QString::number(i)));
        }
    }

    // What an imperfect line does, for the reads whose data the program
    // believes: the configuration, the identification (serial number and
    // firmware, which pick the profile record size) and a profile download.
    // A late or noisy reply must give the right result; a busy line or a
    // link closed between requests must end in its error, never in a hang
    // or in data that belongs to another request.
    void realLine_data()
    {
        QTest::addColumn<int>("op");
        QTest::addColumn<int>("fault");
        const char *ops[] = {"configuration read", "identification", "profile download"};
        const char *faults[] = {"late reply after a re-send", "stray byte before replies", "busy serial line",
                                "link closed between requests"};
        for (int o = 0; o < 3; ++o)
            for (int f = 0; f < 4; ++f)
                QTest::addRow("%s / %s", ops[o], faults[f]) << o << f;
    }
    void realLine()
    {
        enum { ConfigRead, Identification, ProfileDownload };
        enum { Late, Noise, Busy, ClosedBetween };
        QFETCH(int, op);
        QFETCH(int, fault);
        QVERIFY(writeTimeout(kTimeoutMs));
        // The request the fault hits: the outputs block, the block before
        // the identification, the second profile record. A late reply lands
        // while the request after it waits; a link closed between requests
        // fails the one after it.
        const int faultAt = op == ConfigRead ? 2 : op == Identification ? 3 : 5;
        QStringList args{QStringLiteral("--ring"), QStringLiteral("200")};
        // Every reply takes 5 ms, as on a real line, so that the straggler
        // lands while a later request waits for its answer.
        if (fault == Late)
            args << QStringLiteral("--fault") << QStringLiteral("delay:5") << QStringLiteral("--fault")
                 << QStringLiteral("late:%1:%2").arg(faultAt).arg(kTimeoutMs * 6 / 5);
        if (fault == Noise)
            args << QStringLiteral("--fault") << QStringLiteral("noise:2");
        if (fault == Busy)
            args << QStringLiteral("--fault") << QStringLiteral("chatter:2");

        SimProcess sim;
        TcpResetProxy proxy;
        QVERIFY(sim.start(args, fault == Busy));
        TModbusDevice device;
        TestHost host;
        TSequencer seq(&device, &host);
        constexpr int kComNumber = 41;
        const auto unpin = qScopeGuard([] { SerialPortNames::setPinnedPorts({}); });
        if (fault == Busy) {
            // At 1200 b/s the line must be quiet 32 ms before a request:
            // the chatter never leaves that much.
            SerialPortNames::setPinnedPorts({{kComNumber, sim.ptyPath}});
            host.settings.interface = itRS485;
            host.settings.comNumber = kComNumber;
            host.settings.speed = 1200;
        } else {
            quint16 port = quint16(sim.port);
            if (fault == ClosedBetween) {
                proxy.closeAfterReplyTo = faultAt - 1;
                QVERIFY(proxy.listen(port));
                port = proxy.port();
            }
            host.settings.interface = itEthernet;
            host.settings.ethIP = QStringLiteral("127.0.0.1");
            host.settings.ethPort = port;
        }
        int ended = 0;
        connect(&seq, &TSequencer::operationEnded, this, [&] { ++ended; });
        seq.DeviceCfg = formConfig();
        seq.Online = seededOnline();
        seq.Profile = seededProfile();
        const TConfig cfgBefore = seq.DeviceCfg;
        const TOnline onlineBefore = seq.Online;

        QVERIFY(op == ProfileDownload ? seq.readProfile(pkFull, 0) : seq.readConfig());
        QTRY_VERIFY_WITH_TIMEOUT(ended > 0, 30000);
        QTest::qWait(kTimeoutMs);
        qInfo("%s", host.errors.isEmpty() ? "ok" : qPrintable(host.errors.join(u'|')));
        QCOMPARE(ended, 1);
        QVERIFY(seq.isIdle());
        QVERIFY(!device.Connected());
        QCOMPARE(host.status5.value(host.status5.size() - 1), kPortClosed);

        if (fault == Late || fault == Noise) {
            QVERIFY2(host.errors.isEmpty(), qPrintable(host.errors.join(u'|')));
        } else {
            const int code = fault == Busy ? 4 : 16;
            QCOMPARE(firstLines(host.errors), QStringList{message(code)});
            if (fault == Busy)
                QVERIFY(host.errors.first().contains(QStringLiteral("cały czas trwa transmisja")));
        }
        const bool succeeded = host.errors.isEmpty();

        // Whatever was stored is the device's or what was there before.
        if (op == ProfileDownload) {
            if (succeeded) {
                QCOMPARE(seq.Profile.size(), 200);
                // One entry a period: none twice, none missing.
                for (int i = 1; i < seq.Profile.size(); ++i)
                    QCOMPARE(qAbs(ProfileDTToDateTime(seq.Profile[i - 1].DateTime)
                                      .secsTo(ProfileDTToDateTime(seq.Profile[i].DateTime))),
                             qint64(15 * 60));
            }
            QVERIFY(same(seq.DeviceCfg, cfgBefore));
        } else if (succeeded) {
            QCOMPARE(seq.DeviceCfg.Control.RatedVoltage, quint16(400));
            QCOMPARE(seq.DeviceCfg.Outputs[0].Mode, quint16(7));
            QCOMPARE(seq.DeviceCfg.Outputs[11].Mode, quint16(12));
        } else {
            QVERIFY(same(seq.DeviceCfg.Outputs, cfgBefore.Outputs) || seq.DeviceCfg.Outputs[11].Mode == 12);
        }
        if (succeeded) {
            QCOMPARE(seq.Online.SN, quint32(1234567));
            QCOMPARE(seq.Online.FirmwareVersion, quint32(0x010300)); // 1.3.0
        } else {
            QVERIFY(seq.Online.SN == onlineBefore.SN || seq.Online.SN == 1234567);
        }
    }
};

QTEST_GUILESS_MAIN(TestFaultMatrix)
#include "tst_faultmatrix.moc"
