// The engine against an independent Modbus implementation: libmodbus as an
// RTU slave on the far end of a pseudo-terminal, the engine's serial channel
// on the near end.
#include <QtTest>

#include "modbus/modbusdevice.h"
#include "modbus/serialportnames.h"
#include "modbus/serviceoptions.h"

#ifdef QZM_HAVE_LIBMODBUS
#include <modbus.h>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <thread>
#include <unistd.h>
#endif

#include <memory>

namespace
{

// The serial number the device under test is told to open; init() pins it to the pseudo-terminal's
// slave path, so the engine reaches libmodbus through an ordinary COM number.
constexpr int kPinnedCom = 240;
// Size of each register table in the libmodbus mapping; the exception rows read and write past
// this count to get out-of-range replies.
constexpr int kRegisters = 600;
constexpr int kBits = 64;

#ifdef QZM_HAVE_LIBMODBUS
// libmodbus answering on the master side of a pseudo-terminal pair.
class LibmodbusSlave
{
public:
    // Opens the pty master and grants and unlocks it so the engine can open the slave side, then
    // builds an RTU context and a filled mapping and starts the serving thread; returns false at
    // the first failure, and the destructor still releases whatever was made.
    bool start()
    {
        FMaster = posix_openpt(O_RDWR | O_NOCTTY);
        if (FMaster < 0 || grantpt(FMaster) != 0 || unlockpt(FMaster) != 0)
            return false;
        // The slave side's device path, which the engine's serial channel opens as its port.
        FSlavePath = QString::fromLocal8Bit(ptsname(FMaster));
        // The device name is never opened: the slave talks through the pty master.
        FContext = modbus_new_rtu("/dev/null", 115200, 'N', 8, 1);
        // The libmodbus order is coils, discrete inputs, holding registers, input registers.
        FMapping = modbus_mapping_new(kBits, kBits, kRegisters, kRegisters);
        if (!FContext || !FMapping)
            return false;
        // Unit 1 is the unit id the engine addresses in every request here.
        modbus_set_slave(FContext, 1);
        // modbus_connect is never called; this hands libmodbus the pty master descriptor to read
        // and write instead.
        modbus_set_socket(FContext, FMaster);
        // A 50 ms wait lets modbus_receive return with ETIMEDOUT, so serve() sees FStop and the
        // destructor's join ends; with 0 the receive could wait forever.
        modbus_set_indication_timeout(FContext, 0, 50000);
        // Holding register index i holds 0x1000 + i and input register index i holds 0x8000 + 3i,
        // the rule bigEndianWords mirrors; address 101, index 100, holds 0x1064.
        for (int i = 0; i < kRegisters; ++i) {
            FMapping->tab_registers[i] = quint16(0x1000 + i);
            FMapping->tab_input_registers[i] = quint16(0x8000 + 3 * i);
        }
        // Coils are set at indices 0, 3, 6… and discrete inputs at even indices, the patterns the
        // coils test expects.
        for (int i = 0; i < kBits; ++i) {
            FMapping->tab_bits[i] = (i % 3 == 0) ? 1 : 0;
            FMapping->tab_input_bits[i] = (i % 2 == 0) ? 1 : 0;
        }
        // Started last, so the mapping is filled before any request can be answered.
        FThread = std::thread([this] { serve(); });
        return true;
    }
    // The stop flag is set before join, and the mapping is freed only after the thread has ended,
    // because serve() uses it until then.
    ~LibmodbusSlave()
    {
        FStop = true;
        if (FThread.joinable())
            FThread.join();
        if (FMapping)
            modbus_mapping_free(FMapping);
        // Not modbus_close(): the descriptor is ours.
        if (FContext)
            modbus_free(FContext);
        if (FMaster >= 0)
            ::close(FMaster);
    }

    QString slavePath() const { return FSlavePath; }
    // Takes a one-based Modbus address (1 to kRegisters) and reads index address - 1 under the
    // mutex that serve() holds while replying, so a multi-register write is seen whole.
    quint16 reg(int address) const
    {
        std::lock_guard lock(FMutex);
        return FMapping->tab_registers[address - 1];
    }
    bool coil(int address) const
    {
        std::lock_guard lock(FMutex);
        return FMapping->tab_bits[address - 1] != 0;
    }

private:
    // Answers requests until FStop; a timeout loops straight back, since the receive has already
    // waited.
    void serve()
    {
        uint8_t query[MODBUS_RTU_MAX_ADU_LENGTH];
        while (!FStop) {
            const int rc = modbus_receive(FContext, query);
            if (rc > 0) {
                std::lock_guard lock(FMutex);
                modbus_reply(FContext, query, rc, FMapping);
            } else if (rc < 0 && errno != ETIMEDOUT) {
                // The near end is not open yet, or a bad frame: try again shortly.
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
    }

    // -1 until posix_openpt succeeds; the destructor closes it only when it was opened.
    int FMaster = -1;
    QString FSlavePath;
    modbus_t *FContext = nullptr;
    modbus_mapping_t *FMapping = nullptr;
    mutable std::mutex FMutex;
    // Atomic because the test thread writes it while the serving thread reads it.
    std::atomic<bool> FStop{false};
    std::thread FThread;
};
#endif

// Builds the reply payload a read should carry: for one-based address a the value is base + step *
// (a - 1), high byte first; first 101, count 2, step 1, base 0x1000 gives 10 64 10 65.
QByteArray bigEndianWords(int first, int count, int step, int base)
{
    QByteArray bytes;
    for (int i = 0; i < count; ++i) {
        const quint16 value = quint16(base + step * (first - 1 + i));
        bytes.append(char(value >> 8));
        bytes.append(char(value & 0xFF));
    }
    return bytes;
}

} // namespace

// init() and cleanup() give each test function, and each data row, a fresh slave and a freshly
// connected device.
class TestLibmodbus : public QObject
{
    Q_OBJECT

    QTemporaryDir FServiceDir;
#ifdef QZM_HAVE_LIBMODBUS
    std::unique_ptr<LibmodbusSlave> slave;
#endif
    std::unique_ptr<TModbusDevice> dev;
    std::unique_ptr<QSignalSpy> errors;

private slots:
    // Without libmodbus the whole class is skipped; otherwise the service configuration folder is
    // pointed at a temporary directory.
    void initTestCase()
    {
#ifndef QZM_HAVE_LIBMODBUS
        QSKIP("libmodbus is not installed");
#else
        TServiceConf::SetFolder(FServiceDir.path());
#endif
    }

    // The error spy is made before Connect so every OnError from the start counts; the test waits
    // until OnConnect fires.
    void init()
    {
#ifdef QZM_HAVE_LIBMODBUS
        slave = std::make_unique<LibmodbusSlave>();
        QVERIFY(slave->start());
        SerialPortNames::setPinnedPorts({{ kPinnedCom, slave->slavePath() }});
        dev = std::make_unique<TModbusDevice>();
        dev->setComNumber(kPinnedCom);
        dev->setComSpeed(115200);
        dev->setTimeout(1000);
        errors = std::make_unique<QSignalSpy>(dev.get(), &TModbusDevice::OnError);
        QSignalSpy connected(dev.get(), &TModbusDevice::OnConnect);
        dev->Connect();
        QVERIFY(connected.wait(5000));
#endif
    }

    // The spy goes before the device it watches, and the device before the slave, so the port is
    // released before the pty master closes.
    void cleanup()
    {
        errors.reset();
        dev.reset();
#ifdef QZM_HAVE_LIBMODBUS
        slave.reset();
#endif
    }

    void readRegisters_data()
    {
        QTest::addColumn<bool>("input");
        QTest::addColumn<int>("address");
        QTest::addColumn<int>("count");
        QTest::newRow("holding 1 x 27") << false << 1 << 27;
        QTest::newRow("holding 101 x 72") << false << 101 << 72;
        QTest::newRow("input 501 x 9") << true << 501 << 9;
        QTest::newRow("input 1 x 77") << true << 1 << 77;
    }
    void readRegisters()
    {
        QFETCH(bool, input);
        QFETCH(int, address);
        QFETCH(int, count);
        // The spy watches the signal matching the row's read function.
        QSignalSpy replies(dev.get(), input ? &TModbusDevice::OnReadInputRegs : &TModbusDevice::OnReadHoldingRegs);
        if (input)
            dev->ReadInputRegs(quint16(address), quint8(count));
        else
            dev->ReadHoldingRegs(quint16(address), quint8(count));
        QVERIFY(replies.wait(5000));
        const QByteArray expected =
            input ? bigEndianWords(address, count, 3, 0x8000) : bigEndianWords(address, count, 1, 0x1000);
        // Argument 3 of the reply signal holds the raw register bytes; holding 1 x 27 must give 54
        // bytes, 10 00 10 01 … 10 1A.
        QCOMPARE(replies[0][3].toByteArray(), expected);
        QCOMPARE(errors->count(), 0);
    }

    // Writes register 1, then 72 registers from 101 to 172; register 173 must keep its initial
    // 0x1000 + 172, so the write stopped at its count.
    void writeRegisters()
    {
        QSignalSpy single(dev.get(), &TModbusDevice::OnWriteSingleReg);
        QSignalSpy multi(dev.get(), &TModbusDevice::OnWriteMultiRegs);
        dev->WriteSingleReg(1, 0x5AA5);
        QVERIFY(single.wait(5000));
#ifdef QZM_HAVE_LIBMODBUS
        QCOMPARE(slave->reg(1), quint16(0x5AA5));
#endif
        QList<quint16> values;
        for (int i = 0; i < 72; ++i)
            values << quint16(0xA000 + i);
        dev->WriteMultiRegs(101, values);
        QVERIFY(multi.wait(5000));
#ifdef QZM_HAVE_LIBMODBUS
        QCOMPARE(slave->reg(101), quint16(0xA000));
        QCOMPARE(slave->reg(172), quint16(0xA000 + 71));
        QCOMPARE(slave->reg(173), quint16(0x1000 + 172));
#endif
        QCOMPARE(errors->count(), 0);
    }

    void coils()
    {
        QSignalSpy single(dev.get(), &TModbusDevice::OnWriteSingleCoil);
        QSignalSpy multi(dev.get(), &TModbusDevice::OnWriteMultiCoils);
        QSignalSpy read(dev.get(), &TModbusDevice::OnReadCoils);
        QSignalSpy inputs(dev.get(), &TModbusDevice::OnReadDiscreteInputs);

        // Coils 1 to 12 start set at addresses 1, 4, 7 and 10.
        dev->ReadCoils(1, 12);
        QVERIFY(read.wait(5000));
        QList<bool> expected;
        for (int i = 0; i < 12; ++i)
            expected << (i % 3 == 0);
        QCOMPARE(read[0][3].value<QList<bool>>(), expected);

        // Coil 2 starts off and coil 1 on, so both writes must change them.
        dev->WriteSingleCoil(2, true);
        QVERIFY(single.wait(5000));
        dev->WriteSingleCoil(1, false);
        QVERIFY(single.wait(5000));
#ifdef QZM_HAVE_LIBMODBUS
        QVERIFY(slave->coil(2));
        QVERIFY(!slave->coil(1));
#endif

        const QList<bool> pattern{true, true, false, true, false, false, true, false, true, true, true};
        // Eleven coils, addresses 20 to 30.
        dev->WriteMultiCoils(20, quint16(pattern.size()), false, pattern);
        QVERIFY(multi.wait(5000));
#ifdef QZM_HAVE_LIBMODBUS
        for (int i = 0; i < pattern.size(); ++i)
            QCOMPARE(slave->coil(20 + i), pattern[i]);
#endif

        // Inputs 1 to 10 are indices 0 to 9: even indices give 0x55 in the first byte and index 8
        // gives 0x01 in the second.
        dev->ReadDiscreteInputs(1, 10);
        QVERIFY(inputs.wait(5000));
        // Bit-packed as received: inputs 1, 3, 5, 7 and 9 set.
        QCOMPARE(inputs[0][3].toByteArray(), QByteArray::fromHex("5501"));
        QCOMPARE(errors->count(), 0);
    }

    // libmodbus's own exception replies reach OnError as the matching codes.
    void exceptions_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("code");
        QTest::newRow("address out of range") << 1 << 21;
        QTest::newRow("too many registers") << 2 << 22;
        QTest::newRow("write to a missing register") << 3 << 21;
    }
    void exceptions()
    {
        QFETCH(int, kind);
        QFETCH(int, code);
        // Row 1 reads addresses 595 to 621, past 600; row 2 asks for 126 registers, above the
        // protocol's 125 per read; row 3 writes address 610.
        switch (kind) {
        case 1:
            dev->ReadHoldingRegs(kRegisters - 5, 27);
            break;
        case 2:
            dev->ReadHoldingRegs(1, 126);
            break;
        default:
            dev->WriteSingleReg(kRegisters + 10, 1);
            break;
        }
        QVERIFY(errors->wait(5000));
        QCOMPARE(errors->count(), 1);
        QCOMPARE(errors->at(0).at(0).toInt(), code);
        // After the exception the device is back in msIdle, not waiting for another reply.
        QCOMPARE(dev->GetState(), TMachineStates::msIdle);
        // The link stays usable after an exception.
        QSignalSpy replies(dev.get(), &TModbusDevice::OnReadHoldingRegs);
        dev->ReadHoldingRegs(1, 1);
        QVERIFY(replies.wait(5000));
    }
};

QTEST_GUILESS_MAIN(TestLibmodbus)
#include "tst_libmodbus.moc"
