/*
 * Checks the Modbus request builders byte for byte against expected frames, the size limits of the
 * multi-write requests, and the mapping between machine states and function codes. Each data row
 * builds a frame with the codec and pairs it with spaced hex text, and requestFrames compares both
 * as hex so that a mismatch prints readable bytes. Addresses passed to the builders are one-based
 * and go on the wire one lower, as 100 becomes 00 63.
 */
#include <QtTest>

#include "modbus/codec.h"
#include "modbus/crc16.h"

using namespace qzm::modbus;
using S = TMachineStates;
namespace Fn = ModbusFunction;

Q_DECLARE_METATYPE(TMachineStates)

namespace
{

// Lets the expected frames be written with a blank between bytes.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

} // namespace

class TestCodec : public QObject
{
    Q_OBJECT
private slots:
    void requestFrames_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<QByteArray>("expected");

        QTest::newRow("published vector: 10 holding at 1")
            << BuildRequest(1, Fn::ReadHoldingRegs, 1, 10) << hex("01 03 00 00 00 0A C5 CD");
        QTest::newRow("27 holding at 1") << BuildRequest(1, Fn::ReadHoldingRegs, 1, 27)
                                         << hex("01 03 00 00 00 1B 05 C1");
        QTest::newRow("unit 247, address 100")
            << BuildRequest(247, Fn::ReadHoldingRegs, 100, 1) << hex("F7 03 00 63 00 01 60 82");
        QTest::newRow("read coils") << BuildRequest(1, Fn::ReadCoils, 1, 12) << hex("01 01 00 00 00 0C 3C 0F");
        QTest::newRow("read discrete inputs")
            << BuildRequest(1, Fn::ReadDiscreteInputs, 1, 8) << hex("01 02 00 00 00 08 79 CC");
        QTest::newRow("read input regs at 101")
            << BuildRequest(1, Fn::ReadInputRegs, 101, 90) << hex("01 04 00 64 00 5A 31 EE");
        QTest::newRow("write single coil on")
            << BuildRequest(1, Fn::WriteSingleCoil, 5, 0xFF00) << hex("01 05 00 04 FF 00 CD FB");
        QTest::newRow("write single coil off")
            << BuildRequest(1, Fn::WriteSingleCoil, 5, 0) << hex("01 05 00 04 00 00 8C 0B");
        QTest::newRow("write single reg")
            << BuildRequest(1, Fn::WriteSingleReg, 1, 0x5AA5) << hex("01 06 00 00 5A A5 73 11");
        QTest::newRow("write single special reg")
            << BuildRequest(1, Fn::WriteSingleSpecialReg, 10, 0x1234) << hex("01 66 00 09 12 34 D4 B7");
        QTest::newRow("write multi regs") << BuildWriteMultiRegs(1, Fn::WriteMultiRegs, 101, {1, 2, 3})
                                          << hex("01 10 00 64 00 03 06 00 01 00 02 00 03 78 EA");
        // One register over the limit yields an empty frame instead of a count that no longer fits
        // the request.
        QTest::newRow("write 128 regs refused")
            << BuildWriteMultiRegs(1, Fn::WriteMultiRegs, 1, QList<quint16>(kMaxWriteRegs + 1, 7)) << QByteArray();
        // Coils pack low bit first: 1,0,1,1,0,0,1,1 gives CD, and the last two, 1,0, give 01.
        QTest::newRow("write multi coils")
            << BuildWriteMultiCoils(1, Fn::WriteMultiCoils, 20, PackCoils({1, 0, 1, 1, 0, 0, 1, 1, 1, 0}), 10)
            << hex("01 0F 00 13 00 0A 02 CD 01 72 CB");
        // With 10 coils only the low two bits of the second byte are kept, so FF becomes 03.
        QTest::newRow("write multi coils, spare bits cleared")
            << BuildWriteMultiCoils(1, Fn::WriteMultiCoils, 20, hex("FF FF"), 10)
            << hex("01 0F 00 13 00 0A 02 FF 03 E6 6A");
        // Ten coils need two packed bytes, so one byte is refused with an empty frame.
        QTest::newRow("write multi coils, too few packed bytes")
            << BuildWriteMultiCoils(1, Fn::WriteMultiCoils, 20, hex("FF"), 10) << QByteArray();
        // The record number goes out as given, 2500 as 09 C4, after the byte count 07 and
        // reference type 06, with file 1 before it and length 8 after it.
        QTest::newRow("file record 2500 not reduced")
            << BuildReadFileRecord(1, Fn::ReadFileRecord, 1, 8, 2500) << hex("01 14 07 06 00 01 09 C4 00 08 87 43");
        // Record 8543 is written as 21 5F, with file 4 before it and length 40 as 00 28 after it.
        QTest::newRow("file record slot 38543")
            << BuildReadFileRecord(1, Fn::ReadFileRecord, 4, 40, 8543) << hex("01 14 07 06 00 04 21 5F 00 28 32 D4");
    }
    void requestFrames()
    {
        QFETCH(QByteArray, frame);
        QFETCH(QByteArray, expected);
        QCOMPARE(frame.toHex(' '), expected.toHex(' '));
    }

    // The largest requests still fit their one-byte counts.
    void writeMultiLimits()
    {
        QList<quint16> regs(kMaxWriteRegs);
        for (int i = 0; i < regs.size(); ++i)
            regs[i] = quint16(0x0100 + i);
        const QByteArray r = BuildWriteMultiRegs(1, Fn::WriteMultiRegs, 1, regs);
        // Nine bytes of framing: unit, function, two of address, two of count, the byte count and
        // two of CRC.
        QCOMPARE(r.size(), 2 * kMaxWriteRegs + 9);
        QCOMPARE(quint8(r.at(5)), quint8(kMaxWriteRegs));
        QCOMPARE(quint8(r.at(6)), quint8(2 * kMaxWriteRegs));
        // Register 126 holds 0x0100 + 126 and starts after the seven header bytes.
        QCOMPARE(r.mid(7 + 2 * 126, 2), hex("01 7E"));
        // A CRC run over a frame that ends in its own correct CRC gives 0.
        QCOMPARE(ModbusCRC16(reinterpret_cast<const std::uint8_t *>(r.constData()), size_t(r.size())), 0);

        const QByteArray c =
            BuildWriteMultiCoils(1, Fn::WriteMultiCoils, 1, PackCoils(QList<bool>(kMaxWriteCoils, true)), 255);
        // 255 coils fill 32 bytes: 31 full ones and 7 bits in the last.
        QCOMPARE(c.size(), 32 + 9);
        QCOMPARE(c.mid(4, 3), hex("00 FF 20"));
        // Only those 7 bits are set in the final byte, so it reads 7F.
        QCOMPARE(quint8(c.at(7 + 31)), quint8(0x7F));
    }

    void stateMapping()
    {
        QCOMPARE(WaitStateOf(S::msReadFileRecord), S::msWaitForReadFileRecord);
        QCOMPARE(WaitStateOf(S::msWriteSingleSpecialReg), S::msWaitForWriteSingleSpecialReg);
        QCOMPARE(FunctionOfState(S::msWaitForWriteMultiCoils), Fn::WriteMultiCoils);
        QVERIFY(IsRequestState(S::msWriteMultiRegs) && !IsWaitState(S::msWriteMultiRegs));
        QVERIFY(IsWaitState(S::msWaitForReadCoils) && !IsWriteWaitState(S::msWaitForReadCoils));
        // The idle state is neither a request nor a wait and maps to function 0.
        QVERIFY(!IsRequestState(S::msIdle) && !IsWaitState(S::msIdle) && FunctionOfState(S::msIdle) == 0);
    }
};

QTEST_APPLESS_MAIN(TestCodec)
#include "tst_codec.moc"
