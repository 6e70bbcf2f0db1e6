// The simulated controller without a transport: register map, write guard,
// commands, clock, profile ring, command line.

#include <QtTest>

#include "sim/faultplan.h"
#include "sim/profilering.h"
#include "sim/rtuframe.h"
#include "sim/simdevice.h"
#include "sim/simoptions.h"

using namespace qzm::sim;

namespace
{

// The value that, written to holding register 1, opens the write guard; the tests below send it
// before every write they expect to succeed.
constexpr std::uint16_t kUnlock = kDefaultUnlockValue;
constexpr std::uint16_t kConfirm = kDefaultConfirmValue;

// Builds a bare request PDU: the function code, the 1-based register turned into a 0-based
// address, then one word. The same word serves as the count for reads and the value for single
// writes, so Pdu(6, 1, 23205) addresses 0, and Pdu(3, 1, 27) reads 27 registers from address 0.
QByteArray Pdu(int function, int reg, int value)
{
    QByteArray pdu;
    pdu.append(char(function));
    AppendWord(pdu, std::uint16_t(reg - 1));
    AppendWord(pdu, std::uint16_t(value));
    return pdu;
}

// Write Multiple Registers layout: address, quantity, byte count, then the words. WriteMulti(4,
// {150, 50, 400}) gives address 3, quantity 3, byte count 6 and three words.
QByteArray WriteMulti(int reg, const QList<int> &values)
{
    QByteArray pdu;
    pdu.append(char(fcWriteMultiRegs));
    AppendWord(pdu, std::uint16_t(reg - 1));
    AppendWord(pdu, std::uint16_t(values.size()));
    pdu.append(char(2 * values.size()));
    for (int v : values)
        AppendWord(pdu, std::uint16_t(v));
    return pdu;
}

// One sub-request of Read File Record. The byte count of 7 covers the reference type (1 byte) plus
// file, record and length (2 bytes each).
QByteArray FileRecord(int file, int record, int length)
{
    QByteArray pdu;
    pdu.append(char(fcReadFileRecord));
    pdu.append(char(7));
    pdu.append(char(kFileRecordReferenceType));
    AppendWord(pdu, std::uint16_t(file));
    AppendWord(pdu, std::uint16_t(record));
    AppendWord(pdu, std::uint16_t(length));
    return pdu;
}

// A device on a clock the test moves by hand.
struct Bench {
    qint64 ms = 0;
    QDateTime wall{QDate(2024, 3, 5), QTime(12, 0), Qt::LocalTime};
    std::unique_ptr<SimDevice> device;

    // The record size of the ring is always taken from the firmware, overriding whatever the
    // caller put in ring.recordRegs. A ring that fails to build stops the whole run.
    explicit Bench(const QString &firmware = QStringLiteral("1.3.0"), ProfileRingParams ring = {})
    {
        DeviceSettings settings;
        settings.firmware = ParseFirmwareVersion(firmware);
        ring.recordRegs = ProfileRecordRegsFor(settings.firmware);
        QString error;
        const auto r = ProfileRing::create(ring, wall, &error);
        if (!r)
            qFatal("ring: %s", qPrintable(error));
        device = std::make_unique<SimDevice>(settings, *r,
                                             SimClock{[this] { return ms; }, [this] { return wall.addMSecs(ms); }});
    }
    // An exceptionCode of 0 means the device answered normally; any other value is the Modbus
    // exception it returned.
    SimDevice::Reply send(const QByteArray &pdu) { return device->handle(pdu); }
    int exception(const QByteArray &pdu) { return send(pdu).exceptionCode; }
    void unlock() { QCOMPARE(exception(Pdu(fcWriteSingleReg, 1, kUnlock)), 0); }
    // Joins two input registers, high word first, into a signed value; -20000 reads as 0xFFFF then
    // 0xB1E0.
    std::int32_t input32(int reg) { return std::int32_t((device->input(reg) << 16) | device->input(reg + 1)); }
};

} // namespace

class TestSimDevice : public QObject
{
    Q_OBJECT
private slots:
    // For writes (functions 5 and 6) the count column is the value written, here 0. The expected
    // codes are the Modbus exceptions: 1 for an unsupported function, 2 for an address outside the
    // map, 3 for a bad quantity.
    void registerMap_data()
    {
        QTest::addColumn<int>("function");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("exception");
        QTest::newRow("configuration") << 3 << 1 << 27 << 0;
        // Holding registers 1..27 exist, so a read that reaches 28 fails as a whole.
        QTest::newRow("past register 27") << 3 << 1 << 28 << 2;
        QTest::newRow("register 28") << 3 << 28 << 1 << 2;
        QTest::newRow("outputs") << 3 << 101 << 72 << 0;
        // A block that starts outside the map fails even if it runs into it: 100..101 touches 101
        // but still gets 2.
        QTest::newRow("register 100") << 3 << 100 << 2 << 2;
        QTest::newRow("past output 12") << 3 << 172 << 2 << 2;
        // 27..101 spans both holding blocks, but 28..100 between them is not mapped, so the read
        // fails.
        QTest::newRow("across the gap") << 3 << 27 << 75 << 2;
        QTest::newRow("online 1") << 4 << 1 << 77 << 0;
        QTest::newRow("profile pointers") << 4 << 64 << 2 << 0;
        QTest::newRow("past online 1") << 4 << 77 << 2 << 2;
        QTest::newRow("harmonics") << 4 << 101 << 90 << 0;
        QTest::newRow("energy and outputs") << 4 << 201 << 48 << 0;
        QTest::newRow("output counters") << 4 << 301 << 24 << 0;
        QTest::newRow("synchronisation") << 4 << 401 << 6 << 0;
        QTest::newRow("identification") << 4 << 501 << 9 << 0;
        QTest::newRow("past identification") << 4 << 501 << 10 << 2;
        // A quantity of 0 or above 125 is refused as a bad value (3) before the address is
        // checked.
        QTest::newRow("no registers") << 3 << 1 << 0 << 3;
        QTest::newRow("too many registers") << 4 << 1 << 126 << 3;
        QTest::newRow("coils") << 1 << 1 << 12 << 0;
        QTest::newRow("coil 13") << 1 << 12 << 2 << 2;
        QTest::newRow("discrete inputs") << 2 << 1 << 1 << 1;
        QTest::newRow("holding write outside") << 6 << 28 << 0 << 2;
        QTest::newRow("coil write outside") << 5 << 13 << 0 << 2;
    }
    // A successful register read carries the function code, a byte count and two bytes per
    // register, so 27 registers make 56 bytes.
    void registerMap()
    {
        QFETCH(int, function);
        QFETCH(int, start);
        QFETCH(int, count);
        QFETCH(int, exception);
        Bench bench;
        const auto reply = bench.send(Pdu(function, start, count));
        QCOMPARE(reply.exceptionCode, exception);
        if (exception == 0 && (function == 3 || function == 4))
            QCOMPARE(reply.pdu.size(), 2 + 2 * count);
        if (exception != 0)
            QCOMPARE(reply.pdu, ExceptionPdu(std::uint8_t(function), std::uint8_t(exception)));
    }

    // Before the key is written, every write answers 4 and changes nothing, including block
    // writes.
    void writeGuard()
    {
        Bench bench;
        QCOMPARE(bench.exception(Pdu(fcWriteSingleReg, 24, 1)), 4);
        QCOMPARE(bench.exception(WriteMulti(24, {1, 0, 1, 0})), 4);
        QCOMPARE(bench.device->holding(24), 0);

        // The key opens the guard for the rest of the chain, reads included.
        QCOMPARE(bench.send(Pdu(fcWriteSingleReg, 1, kUnlock)).pdu, Pdu(fcWriteSingleReg, 1, kUnlock));
        // Once open, the guard stays open across reads as well as writes.
        QCOMPARE(bench.exception(Pdu(fcReadHoldingRegs, 1, 27)), 0);
        QCOMPARE(bench.exception(WriteMulti(24, {1, 0, 2, 30})), 0);
        QCOMPARE(bench.exception(Pdu(fcWriteSingleReg, 6, 230)), 0);
        QCOMPARE(bench.device->holding(24), 1);
        QCOMPARE(bench.device->holding(6), 230);
        // Register 1 accepts the key but reads back 0, so the key cannot be learned from the map.
        QCOMPARE(bench.device->holding(1), 0); // the key is never read back

        // Any other value in register 1 closes it again.
        QCOMPARE(bench.exception(Pdu(fcWriteSingleReg, 1, 1)), 4);
        QCOMPARE(bench.exception(Pdu(fcWriteSingleReg, 6, 231)), 4);

        // The first word of a configuration write is the key.
        QCOMPARE(bench.exception(WriteMulti(1, {kUnlock, std::uint16_t(-500)})), 0);
        QCOMPARE(std::int16_t(bench.device->holding(2)), -500);
        // The device derives cos from tg: 1/sqrt(1 + 0.5^2) is about 0.894, stored as 894.
        QCOMPARE(bench.device->holding(3), 894); // cos follows tg
        // A wrong first word refuses the whole block, keeps register 2 at -500, and leaves the
        // guard closed.
        QCOMPARE(bench.exception(WriteMulti(1, {kUnlock + 1, 300})), 4);
        QCOMPARE(std::int16_t(bench.device->holding(2)), -500);
        QVERIFY(!bench.device->isUnlocked());
    }

    // Two gaps of 9000 ms, each ended by a request, keep the guard open; one gap of 10001 ms with
    // no request closes it. Closing the link closes it at once.
    void guardClosesByItself()
    {
        Bench bench;
        bench.unlock();
        bench.ms += 9000;
        QCOMPARE(bench.exception(Pdu(fcReadHoldingRegs, 18, 1)), 0);
        bench.ms += 9000; // requests keep it open
        QCOMPARE(bench.exception(Pdu(fcWriteSingleReg, 17, 1)), 0);
        bench.ms += 10001;
        QCOMPARE(bench.exception(Pdu(fcWriteSingleReg, 17, 0)), 4);
        bench.unlock();
        bench.device->linkClosed();
        QCOMPARE(bench.exception(Pdu(fcWriteSingleReg, 17, 0)), 4);
    }

    // Each row writes a block starting at reg after unlocking, and expects the given exception. 3
    // marks a value the device refuses.
    void writtenValues_data()
    {
        QTest::addColumn<QString>("firmware");
        QTest::addColumn<int>("reg");
        QTest::addColumn<QList<int>>("values");
        QTest::addColumn<int>("exception");
        const QString fw13 = QStringLiteral("1.3.0");
        QTest::newRow("energy: leave") << fw13 << 19 << QList<int>{0, 0, 0} << 0;
        // Registers 19..21 take a mask, a second word, and the confirmation; a single word in 21
        // that is not the confirmation is refused.
        QTest::newRow("energy: clear") << fw13 << 19 << QList<int>{5, 1, kConfirm} << 0;
        QTest::newRow("energy: other value") << fw13 << 21 << QList<int>{1} << 3;
        QTest::newRow("factory: confirmation") << fw13 << 22 << QList<int>{kConfirm} << 0;
        QTest::newRow("factory: other value") << fw13 << 22 << QList<int>{kUnlock} << 3;
        QTest::newRow("reset: other value") << fw13 << 23 << QList<int>{0} << 3;
        QTest::newRow("mask beyond output 12") << fw13 << 19 << QList<int>{0x1000} << 3;
        // tg is stored in thousandths; 1.000 is the largest accepted. cos is also in thousandths;
        // 0.707 is the smallest accepted.
        QTest::newRow("tg 1.0") << fw13 << 2 << QList<int>{1000} << 0;
        QTest::newRow("tg above 1") << fw13 << 2 << QList<int>{1001} << 3;
        QTest::newRow("cos 0.707") << fw13 << 3 << QList<int>{707} << 0;
        QTest::newRow("cos 0.706") << fw13 << 3 << QList<int>{706} << 3;
        // 0xFFFF is -1 as a signed word: firmware 1.0.0 accepts it for register 4 and refuses 200,
        // while 1.3.0 refuses -1.
        QTest::newRow("hysteresis -1, 1.3.0") << fw13 << 4 << QList<int>{0xFFFF} << 3;
        QTest::newRow("hysteresis -1, 1.0.0") << QStringLiteral("1.0.0") << 4 << QList<int>{0xFFFF} << 0;
        QTest::newRow("hysteresis 200, 1.0.0") << QStringLiteral("1.0.0") << 4 << QList<int>{200} << 3;
        QTest::newRow("clock") << fw13 << 7 << QList<int>{2021, 10, 6, 10, 15, 0, 1} << 0;
        // The clock block is checked as a calendar date, so 30 February is refused.
        QTest::newRow("clock: 30 February") << fw13 << 7 << QList<int>{2021, 2, 30, 10, 15, 0, 1} << 3;
        QTest::newRow("static screen 3") << fw13 << 24 << QList<int>{0, 0, 3, 0} << 3;
        QTest::newRow("dynamic, 100 s") << fw13 << 24 << QList<int>{0, 1, 100, 250} << 0;
        QTest::newRow("output mode 17") << fw13 << 101 << QList<int>{17} << 3;
        // 0x10000 - 32000 is the two's-complement word for -32000, that is -3200.0 kvar in tenths.
        QTest::newRow("capacitor -3200.0 kvar") << fw13 << 101 << QList<int>{7, 0, 999, 0, 0, 0x10000 - 32000} << 0;
        QTest::newRow("time 1000 s") << fw13 << 102 << QList<int>{1000} << 3;
        // A single out-of-range word refuses the whole block; the test below checks that the first
        // register kept its value.
        QTest::newRow("one bad value spoils the block") << fw13 << 14 << QList<int>{5, 3, 9, 1} << 3;
    }
    // The value before is read straight from the device, not through a request, so the closed
    // guard does not matter.
    void writtenValues()
    {
        QFETCH(QString, firmware);
        QFETCH(int, reg);
        QFETCH(QList<int>, values);
        QFETCH(int, exception);
        Bench bench(firmware);
        const std::uint16_t before = bench.device->holding(reg);
        bench.unlock();
        QCOMPARE(bench.exception(WriteMulti(reg, values)), exception);
        if (exception != 0)
            QCOMPARE(bench.device->holding(reg), before);
    }

    // The energy count at 201 and the counter at 219 must be non-zero first, or the checks after
    // the clear would prove nothing.
    void commands()
    {
        Bench bench;
        const std::int32_t energy = bench.input32(201);
        QVERIFY(energy > 0);
        const int onCount3 = bench.device->input(213 + 3 * 2);
        QVERIFY(onCount3 > 0);
        bench.unlock();
        // Mask 0b100 picks one output: the clear zeroes the energy and the counter at 219 but not
        // the one at 213, and command register 21 reads back 0.
        QCOMPARE(bench.exception(WriteMulti(19, {0, 0b100, kConfirm})), 0);
        QCOMPARE(bench.input32(201), 0);
        QCOMPARE(bench.device->input(213 + 3 * 2), 0);
        QVERIFY(bench.device->input(213) > 0); // only the masked output
        QCOMPARE(bench.device->holding(21), 0);

        // Registers 24 and 25 are set away from their defaults so the factory command at 22
        // visibly restores them (24 to 0, 25 to 1) without asking for a restart.
        QCOMPARE(bench.exception(WriteMulti(24, {1, 0, 2, 0})), 0);
        QVERIFY(!bench.send(Pdu(fcWriteSingleReg, 22, kConfirm)).restart);
        QCOMPARE(bench.device->holding(24), 0);
        QCOMPARE(bench.device->holding(25), 1);

        // The reset command at 23 is echoed like any single write, flags a restart, and leaves the
        // guard closed.
        const auto reset = bench.send(Pdu(fcWriteSingleReg, 23, kConfirm));
        QCOMPARE(reset.pdu, Pdu(fcWriteSingleReg, 23, kConfirm));
        QVERIFY(reset.restart);
        QVERIFY(!bench.device->isUnlocked());
    }

    // Register 18 counts through the outputs at 300 ms each, starting at 1. At 1210 ms it shows 1
    // + 1210/300 = 5, at 3310 ms it shows 12, and after the twelfth output it returns to 0.
    void autoConfiguration()
    {
        Bench bench;
        bench.unlock();
        QCOMPARE(bench.exception(Pdu(fcWriteSingleReg, 18, 1)), 0);
        QCOMPARE(bench.device->holding(18), 1);
        QVERIFY(bench.device->outputOn(1));
        bench.ms += 4 * 300 + 10;
        QCOMPARE(bench.device->holding(18), 5);
        bench.ms += 7 * 300;
        QCOMPARE(bench.device->holding(18), 12);
        bench.ms += 300;
        QCOMPARE(bench.device->holding(18), 0);

        // A second run at 700 ms shows 1 + 700/300 = 3. Writing 0 aborts it, and 2 is not a valid
        // command.
        QCOMPARE(bench.exception(Pdu(fcWriteSingleReg, 18, 1)), 0);
        bench.ms += 700;
        QCOMPARE(bench.device->holding(18), 3);
        QCOMPARE(bench.exception(Pdu(fcWriteSingleReg, 18, 0)), 0); // abort
        QCOMPARE(bench.device->holding(18), 0);
        QCOMPARE(bench.exception(Pdu(fcWriteSingleReg, 18, 2)), 3);
    }

    // The clock starts from the bench's wall time (2024, 12 h). Setting 10:15:58 and moving 65 s
    // on gives 10:17:03.
    void clockRuns()
    {
        Bench bench;
        QCOMPARE(bench.device->holding(7), 2024);
        QCOMPARE(bench.device->holding(10), 12);
        bench.unlock();
        QCOMPARE(bench.exception(WriteMulti(7, {2021, 10, 6, 10, 15, 58, 0})), 0);
        bench.ms += 65000;
        const QList<int> expected{2021, 10, 6, 10, 17, 3, 0};
        for (int i = 0; i < expected.size(); ++i)
            QCOMPARE(int(bench.device->holding(7 + i)), expected[i]);
        // Setting one register keeps the rest of the running clock. (The
        // guard closed meanwhile: a minute without requests.)
        QCOMPARE(bench.exception(Pdu(fcWriteSingleReg, 10, 23)), 4);
        bench.unlock();
        QCOMPARE(bench.exception(Pdu(fcWriteSingleReg, 10, 23)), 0);
        QCOMPARE(bench.device->holding(10), 23);
        QCOMPARE(bench.device->holding(11), 17);
        // The synchronisation block remembers the last setting.
        QCOMPARE(bench.device->input(402), 2021);
        QCOMPARE(bench.device->input(405), 23);
    }

    // While holding register 17 is 0, coil writes answer 1. Writing 1 to 17 lets them through, and
    // all twelve outputs are first switched off.
    void manualSwitching()
    {
        Bench bench;
        bench.unlock();
        // Automatic mode owns the outputs.
        QCOMPARE(bench.exception(Pdu(fcWriteSingleCoil, 10, 0xFF00)), 1);
        QCOMPARE(bench.exception(Pdu(fcWriteSingleReg, 17, 1)), 0);
        for (int n = 1; n <= 12; ++n)
            QCOMPARE(bench.exception(Pdu(fcWriteSingleCoil, n, 0)), 0);
        QCOMPARE(bench.send(Pdu(fcWriteSingleCoil, 6, 0xFF00)).pdu, Pdu(fcWriteSingleCoil, 6, 0xFF00));
        QVERIFY(bench.device->outputOn(6));
        // A single coil accepts only 0xFF00 or 0; any other value is 3.
        QCOMPARE(bench.exception(Pdu(fcWriteSingleCoil, 6, 0x1234)), 3);
        // Output 6 is a 20 kvar capacitor across the three phases.
        QCOMPARE(bench.input32(58), -20000);
        // One read of twelve coils returns two bytes; 0x20 is bit 5 of the first byte, that is
        // coil 6, the only output on.
        QCOMPARE(bench.send(Pdu(fcReadCoils, 1, 12)).pdu, QByteArray::fromHex("01022000"));
        bench.device->linkClosed();
        QCOMPARE(bench.exception(Pdu(fcWriteSingleCoil, 6, 0)), 4);
    }

    // After 123456 ms the readings are checked against each other, not against fixed numbers. The
    // tolerances of 1 or 2 absorb rounding to whole units.
    void liveReadings()
    {
        Bench bench;
        bench.ms += 123456;
        const double p = bench.input32(7), q = bench.input32(15), s = bench.input32(23);
        QVERIFY(std::abs(bench.input32(1) + bench.input32(3) + bench.input32(5) - p) <= 2); // phases add up
        QVERIFY(std::abs(s - std::hypot(p, q)) <= 2);
        // Register 28 holds tg times 1000 as a signed word, register 32 holds cos times 1000.
        QVERIFY(std::abs(std::int16_t(bench.device->input(28)) - 1000.0 * q / p) <= 1);
        QVERIFY(std::abs(bench.device->input(32) - 1000.0 * p / s) <= 1);
        for (int reg = 33; reg <= 35; ++reg)
            QVERIFY(bench.device->input(reg) > 22500 && bench.device->input(reg) < 23500);
        QCOMPARE(bench.device->input(65), 999); // HighestProfileAddr of the default ring
        QCOMPARE(bench.device->input(504), 0x0001);
        QCOMPARE(bench.device->input(505), 0x0300);
        QCOMPARE(bench.input32(502), 1234567);
        // Energy grows with time.
        const std::int32_t before = bench.input32(201);
        bench.ms += 600000;
        QVERIFY(bench.input32(201) > before);
    }

    // Every row reads one record from a ring of 2000 slots with 1500 filled. Records run 0..9999
    // within a file, files start at 1, and a record holds 40 registers on 1.3.0 but 39 on 1.2.0.
    void fileRecord_data()
    {
        QTest::addColumn<QString>("firmware");
        QTest::addColumn<int>("file");
        QTest::addColumn<int>("record");
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("exception");
        const QString fw13 = QStringLiteral("1.3.0"), fw12 = QStringLiteral("1.2.0");
        QTest::newRow("slot 0") << fw13 << 1 << 0 << 40 << 0;
        // An unfilled slot is still answered; it is out of range only past the last slot.
        QTest::newRow("slot 1999, empty") << fw13 << 1 << 1999 << 40 << 0;
        QTest::newRow("slot 2000") << fw13 << 1 << 2000 << 40 << 2;
        QTest::newRow("record 10000") << fw13 << 1 << 10000 << 1 << 2;
        QTest::newRow("file 0") << fw13 << 0 << 0 << 40 << 2;
        QTest::newRow("41 registers") << fw13 << 1 << 0 << 41 << 2;
        QTest::newRow("1.2.0: 39 registers") << fw12 << 1 << 5 << 39 << 0;
        QTest::newRow("1.2.0: 40 registers") << fw12 << 1 << 5 << 40 << 2;
    }
    // The reply carries the function code, the response length (2 + 2L), the sub-response length
    // (1 + 2L), reference type 6, then the registers. Each register must equal the ring's own
    // record.
    void fileRecord()
    {
        QFETCH(QString, firmware);
        QFETCH(int, file);
        QFETCH(int, record);
        QFETCH(int, length);
        QFETCH(int, exception);
        ProfileRingParams ring;
        ring.slotCount = 2000;
        ring.filled = 1500;
        Bench bench(firmware, ring);
        const auto reply = bench.send(FileRecord(file, record, length));
        QCOMPARE(reply.exceptionCode, exception);
        if (exception)
            return;
        QCOMPARE(reply.pdu.size(), 4 + 2 * length);
        QCOMPARE(int(std::uint8_t(reply.pdu[1])), 2 + 2 * length);
        QCOMPARE(int(std::uint8_t(reply.pdu[2])), 1 + 2 * length);
        QCOMPARE(int(reply.pdu[3]), 6);
        const QList<std::uint16_t> regs = bench.device->ring().record(record);
        for (int i = 0; i < length; ++i)
            QCOMPARE(Word(reply.pdu, 4 + 2 * i), regs[i]);
    }

    // Age counts from the oldest filled record (0) to the newest (filled - 1). The oldest slot is
    // (last - filled + 1) mod slots = (5 - 19999) + 38544 = 18550, so slot 0 has age 19994 and
    // slot 38543 has age 19993.
    void ringGeometry()
    {
        ProfileRingParams params;
        params.slotCount = 38544;
        params.filled = 20000;
        params.last = 5;
        params.start = ParseDeviceTime(QStringLiteral("2021-10-06 10:15"));
        QString error;
        const auto ring = ProfileRing::create(params, QDateTime::currentDateTime(), &error);
        QVERIFY2(ring, qPrintable(error));
        QCOMPARE(ring->ageOf(5), 19999); // newest
        QCOMPARE(ring->ageOf(0), 19994);
        QCOMPARE(ring->ageOf(38543), 19993); // wrapped
        QCOMPARE(ring->ageOf(18550), 0);     // oldest
        // The slot just before the oldest is unfilled: age -1, and an unfilled record reads as 40
        // words of 0xFFFF.
        QCOMPARE(ring->ageOf(18549), -1);
        QCOMPARE(ring->slotOf(0), 18550);
        QCOMPARE(ring->record(6), QList<std::uint16_t>(40, 0xFFFF));
        const QList<std::uint16_t> oldest = ring->record(18550);
        // The first two words of a record, high first, hold its packed time stamp; the next
        // record's stamp is 15 minutes later.
        QCOMPARE((std::uint32_t(oldest[0]) << 16) | oldest[1], 0x1528628Fu);
        QCOMPARE(oldest[39], 20);
        const QList<std::uint16_t> next = ring->record(18551);
        QCOMPARE(PackProfileStamp(ring->timeOf(1)), (std::uint32_t(next[0]) << 16) | next[1]);
        QCOMPARE(ring->timeOf(1), ring->timeOf(0).addSecs(15 * 60));

        // Slots map to files of 10000 records, numbered from 1: slot 38543 is file 4, record 8543,
        // and slot 10000 starts file 2.
        QCOMPARE(ProfileRing::fileNumberOf(38543), 4);
        QCOMPARE(ProfileRing::recordNumberOf(38543), 8543);
        QCOMPARE(ProfileRing::fileNumberOf(9999), 1);
        QCOMPARE(ProfileRing::recordNumberOf(9999), 9999);
        QCOMPARE(ProfileRing::fileNumberOf(10000), 2);
        QCOMPARE(ProfileRing::recordNumberOf(10000), 0);
    }

    // With no parameters the ring fills 1000 slots ending at 999; for a now of 12:07:31 the newest
    // record sits at 12:00.
    void ringDefaultsAndLimits()
    {
        const QDateTime now(QDate(2024, 3, 5), QTime(12, 7, 31), Qt::LocalTime);
        QString error;
        const auto ring = ProfileRing::create({}, now, &error);
        QVERIFY(ring);
        QCOMPARE(ring->filled(), 1000);
        QCOMPARE(ring->lastSlot(), 999);
        QCOMPARE(ring->timeOf(999), QDateTime(QDate(2024, 3, 5), QTime(12, 0), Qt::UTC));

        // An empty ring still reports slot 0 as its last, but with age -1, since nothing is
        // filled.
        ProfileRingParams empty;
        empty.filled = 0;
        const auto none = ProfileRing::create(empty, now, &error);
        QVERIFY(none);
        QCOMPARE(none->lastSlot(), 0);
        QCOMPARE(none->ageOf(0), -1);

        // Each of these is refused: a last slot outside 0..9, more filled slots than exist, and a
        // start time the ring will not take.
        ProfileRingParams bad;
        bad.slotCount = 10;
        bad.last = 10;
        QVERIFY(!ProfileRing::create(bad, now, &error));
        bad.last = -1;
        bad.filled = 11;
        QVERIFY(!ProfileRing::create(bad, now, &error));
        bad.filled = 10;
        bad.start = ParseDeviceTime(QStringLiteral("1999-12-31 23:45"));
        QVERIFY(!ProfileRing::create(bad, now, &error));
    }

    // The dump starts with a header of the ring's parameters, then one line the test skips, then
    // one line per filled record, oldest first. The first slot is (10 - 30 + 1) + 50 = 31, so the
    // line of age a is for slot (31 + a) mod 50.
    void dumpMatchesRecords()
    {
        ProfileRingParams params;
        params.slotCount = 50;
        params.filled = 30;
        params.last = 10;
        params.recordRegs = 39;
        params.start = ParseDeviceTime(QStringLiteral("2024-01-01T00:00"));
        QString error;
        const auto ring = ProfileRing::create(params, QDateTime::currentDateTime(), &error);
        QVERIFY(ring);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("ring.txt"));
        QVERIFY(ring->writeDump(path, &error));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
        QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.takeFirst(),
                 QStringLiteral("# slots=50 filled=30 last=10 period=15 start=2024-01-01T00:00 record=39"));
        lines.removeFirst();
        QCOMPARE(lines.size(), 30);
        for (int age = 0; age < 30; ++age) {
            const QStringList fields = lines[age].split(QLatin1Char(' '));
            const int slot = fields[0].toInt();
            QCOMPARE(slot, (31 + age) % 50);
            // Each line is the slot number and then the 39 registers of the record.
            QCOMPARE(fields.size(), 40);
            const QList<std::uint16_t> regs = ring->record(slot);
            for (int i = 0; i < 39; ++i)
                QCOMPARE(fields[i + 1].toUInt(), uint(regs[i]));
        }
    }

    // A log line is the function code in decimal (two digits at least), the 1-based register, then
    // the values as unsigned words. Coils log as 1 or 0, a refused write ends with its exception,
    // and reads log nothing.
    void writeLogLines_data()
    {
        QTest::addColumn<QByteArray>("pdu");
        QTest::addColumn<int>("exception");
        QTest::addColumn<QString>("line");
        QTest::newRow("single register") << Pdu(6, 1, 23205) << 0 << "06 1 23205";
        QTest::newRow("several registers") << WriteMulti(4, {150, 50, 400}) << 0 << "16 4 150 50 400";
        QTest::newRow("negative value") << WriteMulti(2, {0xFE0C}) << 0 << "16 2 65036";
        QTest::newRow("coil on") << Pdu(5, 3, 0xFF00) << 0 << "05 3 1";
        QTest::newRow("coil off, refused") << Pdu(5, 3, 0) << 4 << "05 3 0 EXCEPTION 4";
        // Write Multiple Coils from address 1 (register 2), three coils, one data byte 0x05: bits
        // 0..2 read 1, 0, 1.
        QTest::newRow("coils") << QByteArray::fromHex("0f0001000301 05") << 0 << "15 2 1 0 1";
        QTest::newRow("special register") << Pdu(0x66, 5, 7) << 0 << "102 5 7";
        QTest::newRow("read") << Pdu(3, 1, 27) << 0 << "";
    }
    void writeLogLines()
    {
        QFETCH(QByteArray, pdu);
        QFETCH(int, exception);
        QFETCH(QString, line);
        QCOMPARE(WriteLogLine(pdu, exception), line);
    }

    // Both "--opt value" and "--opt=value" are accepted, and the unlock value may be in hex.
    // Firmware 1.2.0 packs to 0x010200 and selects 39-register records.
    void commandLine()
    {
        QString error;
        const auto o = ParseSimOptions({"qzm-sim", "--port", "0", "--fw", "1.2.0", "--unlock-value", "0x1234",
                                        "--confirm-value=4321", "--ring", "500", "--fault", "drop:2", "--fault",
                                        "delay:250:3-4", "--start", "2024-01-01 00:00", "--pty"},
                                       &error);
        QVERIFY2(o, qPrintable(error));
        QCOMPARE(o->port, 0);
        QVERIFY(o->pty);
        QCOMPARE(o->device.firmware, 0x010200u);
        QCOMPARE(o->ring.recordRegs, 39);
        QCOMPARE(o->device.unlockValue, 0x1234);
        QCOMPARE(o->device.confirmValue, 4321);
        QCOMPARE(o->ring.slotCount, 500);
        QVERIFY(o->faults.has(FaultKind::Drop, 2));
        QVERIFY(!o->faults.has(FaultKind::Drop, 3));
        // delay:250:3-4 delays only requests 3 and 4.
        QCOMPARE(o->faults.delayMs(4), 250);
        QCOMPARE(o->faults.delayMs(5), 0);

        const auto line = ParseSimOptions({"qzm-sim", "--fault", "slow:320", "--fault", "dup:4", "--fault",
                                           "chaos:4000000000:15"},
                                          &error);
        QVERIFY2(line, qPrintable(error));
        // slow:320 has no selector, so it delays every request.
        QCOMPARE(line->faults.delayMs(1), 320);
        QCOMPARE(line->faults.delayMs(99), 320);
        QVERIFY(!line->faults.dupOf(3));
        QCOMPARE(line->faults.dupOf(8)->second, 0);
        // The chaos seed is read as unsigned 32-bit: 4000000000 is above the signed range.
        QCOMPARE(line->faults.chaos()->seed, 4000000000u);
        QCOMPARE(line->faults.chaos()->value, 15);
        QCOMPARE(line->faults.chaos()->second, kChaosLateMs);

        // Each of these alone must fail to parse: zero or reversed selectors, unknown faults or
        // options, out-of-range numbers, and an option missing its value.
        for (const char *bad : {"--fault=drop:0", "--fault=exception:0", "--fault=jam", "--fault=crc:5-2", "--fw=1.3",
                                "--unit=0", "--ring=38545", "--start=2024-13-01", "--bogus", "--port"})
            QVERIFY2(!ParseSimOptions({"qzm-sim", bad}, &error), bad);
    }

    // A selector is one number, a range a-b, "all", or %k for every k-th request; with none, the
    // fault hits every request. For exception the first number is the code and the selector comes
    // second; for late the selector comes first.
    void faultSelectors_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("hits");
        QTest::newRow("one request") << "crc:3" << QList<int>{3};
        QTest::newRow("range") << "unit:2-4" << QList<int>{2, 3, 4};
        QTest::newRow("all") << "close:all" << QList<int>{1, 2, 3, 4, 5, 6};
        QTest::newRow("no selector") << "bytewise" << QList<int>{1, 2, 3, 4, 5, 6};
        QTest::newRow("exception, every request") << "exception:4" << QList<int>{1, 2, 3, 4, 5, 6};
        QTest::newRow("exception, fifth") << "exception:3:5" << QList<int>{5};
        QTest::newRow("late, selector first") << "late:2-3:100" << QList<int>{2, 3};
        QTest::newRow("late, every request") << "late:all:100" << QList<int>{1, 2, 3, 4, 5, 6};
        QTest::newRow("every third") << "crc:%3" << QList<int>{3, 6};
        QTest::newRow("late, every second") << "late:%2:100" << QList<int>{2, 4, 6};
    }
    void faultSelectors()
    {
        QFETCH(QString, text);
        QFETCH(QList<int>, hits);
        QString error;
        const auto fault = ParseFault(text, &error);
        QVERIFY2(fault, qPrintable(error));
        for (int n = 1; n <= 6; ++n)
            QCOMPARE(fault->which.matches(n), hits.contains(n));
    }

    // Flipping bit 0 of byte 7, the second CRC byte, spoils the middle frame. Fed one byte at a
    // time, the splitter still returns the two good frames and counts one dropped frame.
    void splitter()
    {
        const QByteArray read = WithCrc(QByteArray::fromHex("010300000001"));
        const QByteArray write = WithCrc(QByteArray::fromHex("011000170004080001000000020000"));
        QByteArray broken = read;
        broken[7] = char(broken[7] ^ 1);
        RequestSplitter s;
        // Byte by byte, a bad frame between two good ones.
        for (char c : read + broken + write)
            s.append(QByteArray(1, c));
        QCOMPARE(s.next(), std::optional<QByteArray>(read));
        QCOMPARE(s.next(), std::optional<QByteArray>(write));
        QVERIFY(!s.next());
        QCOMPARE(s.droppedFrames(), 1);
        // Unknown function codes end where the CRC matches.
        const QByteArray odd = WithCrc(QByteArray::fromHex("010700"));
        s.append(odd);
        QCOMPARE(s.next(), std::optional<QByteArray>(odd));
    }
};

// The device and the ring run on the bench's hand-moved clock, so these tests are run without an
// application object.
QTEST_APPLESS_MAIN(TestSimDevice)
#include "tst_simdevice.moc"
