#include <QtTest>

#include "modbus/codec.h"
#include "modbus/crc16.h"

using namespace qzm::modbus;
using S = TMachineStates;
namespace Fn = ModbusFunction;

Q_DECLARE_METATYPE(TMachineStates)
Q_DECLARE_METATYPE(TReplyOutcome)

namespace
{

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// A reply with its CRC appended, low byte first.
QByteArray reply(const char *text)
{
    QByteArray frame = hex(text);
    const quint16 crc = ModbusCRC16(reinterpret_cast<const std::uint8_t *>(frame.constData()), size_t(frame.size()));
    frame.append(char(crc & 0xFF));
    frame.append(char(crc >> 8));
    return frame;
}

TReceiveState receive(const QByteArray &bytes, TMachineStates state)
{
    TReceiveState rx;
    ReceiveBytes(rx, bytes, state);
    return rx;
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
        QTest::newRow("write 128 regs refused")
            << BuildWriteMultiRegs(1, Fn::WriteMultiRegs, 1, QList<quint16>(kMaxWriteRegs + 1, 7)) << QByteArray();
        QTest::newRow("write multi coils")
            << BuildWriteMultiCoils(1, Fn::WriteMultiCoils, 20, PackCoils({1, 0, 1, 1, 0, 0, 1, 1, 1, 0}), 10)
            << hex("01 0F 00 13 00 0A 02 CD 01 72 CB");
        QTest::newRow("write multi coils, spare bits cleared")
            << BuildWriteMultiCoils(1, Fn::WriteMultiCoils, 20, hex("FF FF"), 10)
            << hex("01 0F 00 13 00 0A 02 FF 03 E6 6A");
        QTest::newRow("write multi coils, too few packed bytes")
            << BuildWriteMultiCoils(1, Fn::WriteMultiCoils, 20, hex("FF"), 10) << QByteArray();
        QTest::newRow("file record 2500 not reduced")
            << BuildReadFileRecord(1, Fn::ReadFileRecord, 1, 8, 2500) << hex("01 14 07 06 00 01 09 C4 00 08 87 43");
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
        QCOMPARE(r.size(), 2 * kMaxWriteRegs + 9);
        QCOMPARE(quint8(r.at(5)), quint8(kMaxWriteRegs));
        QCOMPARE(quint8(r.at(6)), quint8(2 * kMaxWriteRegs));
        QCOMPARE(r.mid(7 + 2 * 126, 2), hex("01 7E"));
        QCOMPARE(ModbusCRC16(reinterpret_cast<const std::uint8_t *>(r.constData()), size_t(r.size())), 0);

        const QByteArray c =
            BuildWriteMultiCoils(1, Fn::WriteMultiCoils, 1, PackCoils(QList<bool>(kMaxWriteCoils, true)), 255);
        QCOMPARE(c.size(), 32 + 9);
        QCOMPARE(c.mid(4, 3), hex("00 FF 20"));
        QCOMPARE(quint8(c.at(7 + 31)), quint8(0x7F));
    }

    void completeness_data()
    {
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<TMachineStates>("state");
        QTest::addColumn<bool>("completed");
        QTest::addColumn<bool>("exception");

        const QByteArray read = reply("01 03 04 00 01 00 02");
        QTest::newRow("two bytes") << QList<QByteArray>{hex("01 83")} << S::msWaitForReadHoldingRegs << false << false;
        QTest::newRow("read exception after 3 bytes")
            << QList<QByteArray>{hex("01"), hex("83 02")} << S::msWaitForReadHoldingRegs << true << true;
        QTest::newRow("read short of byte count")
            << QList<QByteArray>{read.left(8)} << S::msWaitForReadHoldingRegs << false << false;
        QTest::newRow("read complete in chunks") << QList<QByteArray>{read.left(2), read.mid(2, 4), read.mid(6)}
                                                 << S::msWaitForReadHoldingRegs << true << false;
        QTest::newRow("byte count promising more")
            << QList<QByteArray>{hex("01 03 36"), QByteArray(40, '\0')} << S::msWaitForReadInputRegs << false << false;
        QTest::newRow("write exception needs 5 bytes")
            << QList<QByteArray>{hex("01 86 02 00")} << S::msWaitForWriteSingleReg << false << true;
        QTest::newRow("write exception with CRC")
            << QList<QByteArray>{reply("01 86 02")} << S::msWaitForWriteSingleReg << true << true;
        QTest::newRow("write echo 7 bytes")
            << QList<QByteArray>{reply("01 06 00 00 5A A5").left(7)} << S::msWaitForWriteSingleReg << false << false;
        QTest::newRow("write echo 8 bytes")
            << QList<QByteArray>{reply("01 06 00 00 5A A5")} << S::msWaitForWriteSingleSpecialReg << true << false;
        // A file record is judged like an echo: 8 bytes already complete it.
        QTest::newRow("file record after 8 bytes")
            << QList<QByteArray>{hex("01 14 12 11 06 00 00 00")} << S::msWaitForReadFileRecord << true << false;
    }
    void completeness()
    {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(TMachineStates, state);
        QFETCH(bool, completed);
        QFETCH(bool, exception);
        TReceiveState rx;
        for (const QByteArray &chunk : chunks)
            ReceiveBytes(rx, chunk, state);
        QCOMPARE(rx.frameCompleted, completed);
        QCOMPARE(rx.isException, exception);
        QCOMPARE(rx.buffer, chunks.join());
    }

    void readReply_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<TMachineStates>("state");
        QTest::addColumn<int>("coilsCount");
        QTest::addColumn<TReplyOutcome>("outcome");
        QTest::addColumn<int>("errorCode");
        QTest::addColumn<bool>("reset");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QByteArray>("data");

        const auto E = TReplyOutcome::roError;
        const auto H = S::msWaitForReadHoldingRegs;
        const auto F = S::msWaitForReadFileRecord;
        // No CRC follows: an exception is taken after its first three bytes.
        QTest::newRow("exception 1") << hex("01 83 01") << H << 0 << E << 20 << true << "" << QByteArray();
        QTest::newRow("exception 2") << hex("01 83 02") << H << 0 << E << 21 << true << "" << QByteArray();
        QTest::newRow("exception 3") << hex("01 84 03") << S::msWaitForReadInputRegs << 0 << E << 22 << true << ""
                                     << QByteArray();
        QTest::newRow("exception 4 on a read") << reply("01 94 04") << F << 0 << E << 23 << true << "" << QByteArray();
        QTest::newRow("unknown exception ignored")
            << hex("01 83 0B") << H << 0 << TReplyOutcome::roIgnored << 0 << true << "" << QByteArray();
        QTest::newRow("wrong unit id") << reply("09 03 02 00 01") << H << 0 << E << 9 << true << "DeviceID1 Error"
                                       << QByteArray();
        QTest::newRow("unit id checked before exception")
            << hex("02 83 02") << H << 0 << E << 9 << true << "DeviceID1 Error" << QByteArray();
        QTest::newRow("wrong CRC kept") << hex("01 03 02 00 01 00 00") << H << 0 << E << 7 << false << ""
                                        << QByteArray();
        QTest::newRow("wrong function code")
            << reply("01 04 02 00 01") << H << 0 << E << 10 << false << "" << QByteArray();
        QTest::newRow("file record with wrong function code")
            << reply("01 03 04 03 06 00 01") << F << 0 << E << 10 << false << "" << QByteArray();
        QTest::newRow("file record cut after 8 bytes")
            << reply("01 14 06 05 06 00 01 00 02").left(8) << F << 0 << TReplyOutcome::roIncomplete << 0 << false << ""
            << QByteArray();
        QTest::newRow("file record") << reply("01 14 06 05 06 00 01 00 02") << F << 0 << TReplyOutcome::roDeliver << 0
                                     << false << "" << hex("05 06 00 01 00 02");
        // The byte count is not compared with the quantity asked for.
        QTest::newRow("4 bytes while 27 registers asked")
            << reply("01 03 04 12 34 56 78") << H << 0 << TReplyOutcome::roDeliver << 0 << false << ""
            << hex("12 34 56 78");
        QTest::newRow("discrete inputs as received") << reply("01 02 01 05") << S::msWaitForReadDiscreteInputs << 0
                                                     << TReplyOutcome::roDeliver << 0 << false << "" << hex("05");
        QTest::newRow("coils") << reply("01 01 02 CD 01") << S::msWaitForReadCoils << 10 << TReplyOutcome::roDeliver
                               << 0 << false << "" << hex("CD 01");
    }
    void readReply()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(TMachineStates, state);
        QFETCH(int, coilsCount);
        QFETCH(TReplyOutcome, outcome);
        QFETCH(int, errorCode);
        QFETCH(bool, reset);
        QFETCH(QString, note);
        QFETCH(QByteArray, data);

        const TReceiveState rx = receive(bytes, state);
        if (outcome != TReplyOutcome::roIncomplete)
            QVERIFY(rx.frameCompleted);
        const TDecodeResult r = DecodeReadReply(rx, 1, FunctionOfState(state), quint8(coilsCount));
        QCOMPARE(r.outcome, outcome);
        QCOMPARE(r.errorCode, errorCode);
        QCOMPARE(r.resetBuffer, reset);
        QCOMPARE(r.portNote, note);
        QCOMPARE(r.data.toHex(' '), data.toHex(' '));
    }

    void coilsUnpacked()
    {
        const TDecodeResult r =
            DecodeReadReply(receive(reply("01 01 02 CD 01"), S::msWaitForReadCoils), 1, Fn::ReadCoils, 10);
        QCOMPARE(r.coils, (QList<bool>{1, 0, 1, 1, 0, 0, 1, 1, 1, 0}));
        // More coils asked than bits came: only the received bits are reported.
        const TDecodeResult shortReply =
            DecodeReadReply(receive(reply("01 01 01 81"), S::msWaitForReadCoils), 1, Fn::ReadCoils, 12);
        QCOMPARE(shortReply.coils, (QList<bool>{1, 0, 0, 0, 0, 0, 0, 1}));
    }

    void writeEcho_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<TMachineStates>("state");
        QTest::addColumn<int>("address");
        QTest::addColumn<int>("value");
        QTest::addColumn<TReplyOutcome>("outcome");
        QTest::addColumn<int>("errorCode");
        QTest::addColumn<bool>("reset");
        QTest::addColumn<QString>("note");

        const auto E = TReplyOutcome::roError;
        const auto D = TReplyOutcome::roDeliver;
        const auto W = S::msWaitForWriteSingleReg;
        QTest::newRow("single reg") << reply("01 06 00 00 5A A5") << W << 1 << 0x5AA5 << D << 0 << false << "";
        QTest::newRow("special reg") << reply("01 66 00 09 12 34") << S::msWaitForWriteSingleSpecialReg << 10 << 0x1234
                                     << D << 0 << false << "";
        QTest::newRow("coil on") << reply("01 05 00 04 FF 00") << S::msWaitForWriteSingleCoil << 5 << 0xFF00 << D << 0
                                 << false << "";
        QTest::newRow("coil off echoed as on") << reply("01 05 00 04 FF 00") << S::msWaitForWriteSingleCoil << 5 << 0
                                               << E << 5 << false << "NoValidResponse";
        QTest::newRow("multi regs echo quantity")
            << reply("01 10 00 64 00 03") << S::msWaitForWriteMultiRegs << 101 << 3 << D << 0 << false << "";
        QTest::newRow("multi coils echo coil count")
            << reply("01 0F 00 13 00 0A") << S::msWaitForWriteMultiCoils << 20 << 10 << D << 0 << false << "";
        QTest::newRow("right address, other value and code: 5 not 10")
            << reply("01 10 00 00 5A A6") << W << 1 << 0x5AA5 << E << 5 << false << "NoValidResponse";
        QTest::newRow("other address") << reply("01 06 00 01 5A A5") << W << 1 << 0x5AA5 << E << 5 << false
                                       << "NoValidResponse";
        QTest::newRow("wrong CRC") << hex("01 06 00 00 5A A5 00 00") << W << 1 << 0x5AA5 << E << 5 << false
                                   << "NoValidResponse";
        QTest::newRow("wrong function code")
            << reply("01 10 00 00 5A A5") << W << 1 << 0x5AA5 << E << 10 << false << "";
        QTest::newRow("wrong unit id") << reply("02 06 00 00 5A A5") << W << 1 << 0x5AA5 << E << 9 << true
                                       << "DeviceID2 Error";
        QTest::newRow("exception 2") << reply("01 86 02") << W << 1 << 0x5AA5 << E << 21 << true << "";
        QTest::newRow("exception 4 on a write") << reply("01 86 04") << W << 1 << 0x5AA5 << E << 30 << true << "";
        QTest::newRow("unknown exception ignored")
            << reply("01 86 06") << W << 1 << 0x5AA5 << TReplyOutcome::roIgnored << 0 << true << "";
    }
    void writeEcho()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(TMachineStates, state);
        QFETCH(int, address);
        QFETCH(int, value);
        QFETCH(TReplyOutcome, outcome);
        QFETCH(int, errorCode);
        QFETCH(bool, reset);
        QFETCH(QString, note);

        const TReceiveState rx = receive(bytes, state);
        QVERIFY(rx.frameCompleted);
        QVERIFY(IsWriteWaitState(state));
        const TDecodeResult r = DecodeWriteEcho(rx, 1, FunctionOfState(state), quint16(address), quint16(value));
        QCOMPARE(r.outcome, outcome);
        QCOMPARE(r.errorCode, errorCode);
        QCOMPARE(r.resetBuffer, reset);
        QCOMPARE(r.portNote, note);
        QVERIFY(r.data.isEmpty());
    }

    void stateMapping()
    {
        QCOMPARE(WaitStateOf(S::msReadFileRecord), S::msWaitForReadFileRecord);
        QCOMPARE(WaitStateOf(S::msWriteSingleSpecialReg), S::msWaitForWriteSingleSpecialReg);
        QCOMPARE(FunctionOfState(S::msWaitForWriteMultiCoils), Fn::WriteMultiCoils);
        QVERIFY(IsRequestState(S::msWriteMultiRegs) && !IsWaitState(S::msWriteMultiRegs));
        QVERIFY(IsWaitState(S::msWaitForReadCoils) && !IsWriteWaitState(S::msWaitForReadCoils));
        QVERIFY(!IsRequestState(S::msIdle) && !IsWaitState(S::msIdle) && FunctionOfState(S::msIdle) == 0);
    }

    // Random traffic in any state: the decoders must stay inside the buffer.
    void randomRepliesStayInBounds()
    {
        QRandomGenerator rng(20240305);
        const TMachineStates waits[] = {S::msWaitForReadCoils, S::msWaitForReadHoldingRegs, S::msWaitForReadFileRecord,
                                        S::msWaitForWriteSingleReg, S::msWaitForWriteMultiCoils};
        for (int round = 0; round < 20000; ++round) {
            const TMachineStates state = waits[rng.bounded(5)];
            TReceiveState rx;
            const int chunks = 1 + rng.bounded(3);
            for (int c = 0; c < chunks; ++c) {
                QByteArray chunk(rng.bounded(12), '\0');
                for (char &b : chunk)
                    b = char(rng.bounded(256));
                if (c == 0 && !chunk.isEmpty())
                    chunk[0] = 1;
                ReceiveBytes(rx, chunk, state);
            }
            const TDecodeResult r = IsWriteWaitState(state)
                                        ? DecodeWriteEcho(rx, 1, FunctionOfState(state), 1, 0)
                                        : DecodeReadReply(rx, 1, FunctionOfState(state), quint8(rng.bounded(256)));
            QVERIFY(r.data.size() <= rx.buffer.size());
            QVERIFY(r.coils.size() <= r.data.size() * 8);
        }
    }
};

QTEST_APPLESS_MAIN(TestCodec)
#include "tst_codec.moc"
