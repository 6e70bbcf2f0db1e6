// Which bytes are the answer to the pending request: the length and echo
// checks, frames that belong to other requests, noise in front of a reply,
// frames that fail their CRC or come from another unit, and where an answer
// may still be arriving.
#include <QtTest>

#include "modbus/crc16.h"
#include "modbus/replydecoder.h"

using namespace qzm::modbus;
namespace Fn = ModbusFunction;

// Lets the outcome and the expected reply be test data columns.
Q_DECLARE_METATYPE(TReplyOutcome)
Q_DECLARE_METATYPE(TExpectedReply)

namespace
{

// fromHex cannot split spaced text into bytes, so spaces are removed first.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// A frame with its CRC appended, low byte first.
QByteArray frame(const char *text)
{
    // The Modbus CRC-16 over the bytes is appended low byte first, as RTU frames carry it.
    QByteArray bytes = hex(text);
    const quint16 crc = ModbusCRC16(reinterpret_cast<const std::uint8_t *>(bytes.constData()), size_t(bytes.size()));
    bytes.append(char(crc & 0xFF));
    bytes.append(char(crc >> 8));
    return bytes;
}

// 27 holding registers from unit 1, valued 0x0100 + i.
QByteArray holding27()
{
    // Unit 1, function 03, byte count 0x36 = 54 for 27 registers; with the 2-byte CRC the frame is
    // 3 + 54 + 2 = 59 bytes.
    QByteArray body = hex("01 03 36");
    for (int i = 0; i < 27; ++i)
        body.append(char(1)).append(char(i));
    // Goes back through hex text only to reuse frame() for the CRC.
    return frame(body.toHex().constData());
}

QByteArray corrupted(QByteArray bytes)
{
    // Flips bits in the CRC's high byte, so the frame keeps its length but fails the check.
    bytes[bytes.size() - 1] = char(bytes.at(bytes.size() - 1) ^ 0x5A);
    return bytes;
}

} // namespace

class TestReplyDecoder : public QObject
{
    Q_OBJECT
private slots:
    void expectedLengths()
    {
        // 27 registers: 3 header bytes, 54 data bytes, 2 CRC bytes, 59 in all.
        QCOMPARE(ExpectedReadReply(1, Fn::ReadHoldingRegs, 27).frameLength(), 59);
        QCOMPARE(ExpectedReadReply(1, Fn::ReadInputRegs, 90).byteCount, 180);
        // Coil and input counts round up to whole bytes: 10 bits need 2 bytes, 8 bits need 1.
        QCOMPARE(ExpectedReadReply(1, Fn::ReadCoils, 10).byteCount, 2);
        QCOMPARE(ExpectedReadReply(1, Fn::ReadDiscreteInputs, 8).byteCount, 1);
        // 40 registers give 80 data bytes, plus the sub-response length and reference type, a byte
        // count of 82 and a frame of 3 + 82 + 2 = 87.
        QCOMPARE(ExpectedFileRecordReply(1, 40).frameLength(), 87);
        // A write echo is unit, function, 2 address bytes, 2 value bytes and CRC: 8 bytes.
        QCOMPARE(ExpectedWriteEcho(1, Fn::WriteSingleReg, 1, 5).frameLength(), 8);
    }

    void decode_data()
    {
        QTest::addColumn<TExpectedReply>("expected");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<TReplyOutcome>("outcome");
        QTest::addColumn<int>("errorCode");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("skipped");
        QTest::addColumn<int>("dropped");

        // skipped counts bytes before the chosen frame, dropped counts frames and noise thrown
        // away as not ours, and data is the chosen frame's payload without header or CRC.
        const auto D = TReplyOutcome::roDeliver;
        const auto E = TReplyOutcome::roError;
        const auto I = TReplyOutcome::roIncomplete;
        const auto C = TReplyOutcome::roCorrupt;
        const TExpectedReply h27 = ExpectedReadReply(1, Fn::ReadHoldingRegs, 27);
        const TExpectedReply h2 = ExpectedReadReply(1, Fn::ReadHoldingRegs, 2);
        const QByteArray full = holding27();
        const QByteArray data27 = full.mid(3, 54);
        const QByteArray late = frame("01 03 04 12 34 56 78");

        QTest::newRow("27 registers") << h27 << full << D << 0 << "" << data27 << 0 << 0;
        QTest::newRow("cut short") << h27 << full.left(40) << I << 0 << "" << QByteArray() << 0 << 0;
        QTest::newRow("stray 00 in front") << h27 << hex("00") + full << D << 0 << "" << data27 << 1 << 0;
        QTest::newRow("stray unit-id byte in front") << h27 << hex("01") + full << D << 0 << "" << data27 << 1 << 0;
        // FF 01 01 03 are 4 bytes that only look like a start; they are skipped, and the real
        // frame after them is delivered.
        QTest::newRow("noise looking like a frame start")
            << h27 << hex("FF 01 01 03") + full << D << 0 << "" << data27 << 4 << 0;
        // A valid frame whose byte count does not fit is another request's answer.
        QTest::newRow("4 bytes while 27 asked") << h27 << late << I << 0 << "" << QByteArray() << 0 << 9;
        // The 9-byte late frame is dropped as another request's answer and the search goes on to
        // ours.
        QTest::newRow("late answer, then ours") << h27 << late + full << D << 0 << "" << data27 << 0 << 9;
        // The full 59-byte frame of 27 registers is dropped because 2 registers need a byte count
        // of 4.
        QTest::newRow("54 bytes while 2 asked") << h2 << full << I << 0 << "" << QByteArray() << 0 << 59;
        QTest::newRow("other function, same length")
            << h2 << frame("01 04 04 00 01 00 02") << I << 0 << "" << QByteArray() << 0 << 9;
        // The answer's shape from another unit: dropped, and reported only
        // when no answer follows.
        QTest::newRow("other unit, our shape")
            << h2 << frame("09 03 04 00 01 00 02") << C << 9 << "DeviceID1 Error" << QByteArray() << 0 << 9;
        QTest::newRow("other unit's frame, then ours")
            << h2 << frame("09 03 04 00 01 00 02") + frame("01 03 04 00 03 00 04") << D << 0 << ""
            << hex("00 03 00 04") << 0 << 9;
        // Both 9-byte frames are dropped, and code 9 from the later frame is the one reported.
        QTest::newRow("bad CRC, then another unit's: the last counts")
            << h2 << corrupted(frame("01 03 04 00 01 00 02")) + frame("09 03 04 00 01 00 02") << C << 9
            << "DeviceID1 Error" << QByteArray() << 0 << 18;
        // The corrupt frame comes last, so the result is code 7 without a note, and only the other
        // unit's 9 bytes count as dropped.
        QTest::newRow("another unit's, then bad CRC: the last counts")
            << h2 << frame("09 03 04 00 01 00 02") + corrupted(frame("01 03 04 00 01 00 02")) << C << 7 << ""
            << QByteArray() << 0 << 9;
        QTest::newRow("other unit, other traffic")
            << h2 << frame("09 06 00 01 00 02") << I << 0 << "" << QByteArray() << 0 << 8;
        QTest::newRow("bad CRC") << h2 << corrupted(frame("01 03 04 00 01 00 02")) << C << 7 << "" << QByteArray() << 0
                                 << 0;
        QTest::newRow("bad CRC, then a valid reply")
            << h2 << corrupted(frame("01 03 04 00 01 00 02")) + frame("01 03 04 00 03 00 04") << D << 0 << ""
            << hex("00 03 00 04") << 9 << 0;
        // The first 9 bytes, the expected frame length for 2 registers, fail their CRC, so they
        // are reported as corrupt and not awaited as a longer frame.
        QTest::newRow("byte count hit by noise") << h2 << corrupted(frame("01 03 05 00 01 00 02 00")).left(9) << C << 7
                                                 << "" << QByteArray() << 0 << 0;
        // Exceptions count only whole, with their CRC.
        QTest::newRow("exception 2") << h2 << frame("01 83 02") << E << 21 << "" << QByteArray() << 0 << 0;
        QTest::newRow("exception 4 on a read") << h2 << frame("01 83 04") << E << 23 << "" << QByteArray() << 0 << 0;
        QTest::newRow("exception without CRC yet") << h2 << hex("01 83 02") << I << 0 << "" << QByteArray() << 0 << 0;
        QTest::newRow("exception with bad CRC")
            << h2 << corrupted(frame("01 83 02")) << C << 7 << "" << QByteArray() << 0 << 0;
        // A 5-byte exception for function 06 belongs to another request and is dropped.
        QTest::newRow("exception of another function")
            << h2 << frame("01 86 02") << I << 0 << "" << QByteArray() << 0 << 5;
        QTest::newRow("unknown exception code")
            << h2 << frame("01 83 0B") << TReplyOutcome::roIgnored << 0 << "" << QByteArray() << 0 << 0;
        QTest::newRow("other unit's exception")
            << h2 << frame("02 83 02") << C << 9 << "DeviceID1 Error" << QByteArray() << 0 << 5;
        // The first whole exception decides: an unknown code ends decoding as ignored, even with
        // our answer right behind it.
        QTest::newRow("unknown exception code, then ours")
            << h2 << frame("01 83 0B") + frame("01 03 04 00 03 00 04") << TReplyOutcome::roIgnored << 0 << ""
            << QByteArray() << 0 << 0;

        const TExpectedReply coils = ExpectedReadReply(1, Fn::ReadCoils, 10);
        QTest::newRow("coils") << coils << frame("01 01 02 CD 01") << D << 0 << "" << hex("CD 01") << 0 << 0;
        // One data byte cannot hold 10 coils, so the 6-byte frame is dropped.
        QTest::newRow("too few coil bytes") << coils << frame("01 01 01 81") << I << 0 << "" << QByteArray() << 0 << 6;
        QTest::newRow("discrete inputs") << ExpectedReadReply(1, Fn::ReadDiscreteInputs, 8) << frame("01 02 01 05")
                                         << D << 0 << "" << hex("05") << 0 << 0;

        const TExpectedReply record = ExpectedFileRecordReply(1, 2);
        QTest::newRow("file record") << record << frame("01 14 06 05 06 AA BB CC DD") << D << 0 << ""
                                     << hex("05 06 AA BB CC DD") << 0 << 0;
        QTest::newRow("file record, stray byte in front") << record << hex("00") + frame("01 14 06 05 06 AA BB CC DD")
                                                          << D << 0 << "" << hex("05 06 AA BB CC DD") << 1 << 0;
        // A byte count of 8 does not fit 2 registers, so the whole 13-byte frame is dropped.
        QTest::newRow("file record of another length")
            << record << frame("01 14 08 07 06 AA BB CC DD EE FF") << I << 0 << "" << QByteArray() << 0 << 13;
        QTest::newRow("file record, wrong sub-response length")
            << record << frame("01 14 06 07 06 AA BB CC DD") << I << 0 << "" << QByteArray() << 0 << 11;
        QTest::newRow("file record, wrong reference type")
            << record << frame("01 14 06 05 07 AA BB CC DD") << I << 0 << "" << QByteArray() << 0 << 11;
        // Eight of the 11 bytes are still an answer in progress: nothing is decided or dropped.
        QTest::newRow("file record cut after 8 bytes")
            << record << frame("01 14 06 05 06 AA BB CC DD").left(8) << I << 0 << "" << QByteArray() << 0 << 0;

        // The echo carries the wire address, one less than the given address: address 1 is sent as
        // 00 00.
        const TExpectedReply single = ExpectedWriteEcho(1, Fn::WriteSingleReg, 1, 0x5AA5);
        QTest::newRow("echo") << single << frame("01 06 00 00 5A A5") << D << 0 << "" << QByteArray() << 0 << 0;
        QTest::newRow("echo after a stray byte")
            << single << hex("00") + frame("01 06 00 00 5A A5") << D << 0 << "" << QByteArray() << 1 << 0;
        // The right header with the wrong value is an error, code 5 with the note NoValidResponse,
        // not another request's frame.
        QTest::newRow("echo with another value: 5")
            << single << frame("01 06 00 00 5A A6") << E << 5 << "NoValidResponse" << QByteArray() << 0 << 0;
        QTest::newRow("echo of another address")
            << single << frame("01 06 00 01 5A A5") << I << 0 << "" << QByteArray() << 0 << 8;
        // A write echo failing its CRC gives code 5 with a note, where a read reply gives code 7.
        QTest::newRow("echo with bad CRC")
            << single << hex("01 06 00 00 5A A5 00 00") << C << 5 << "NoValidResponse" << QByteArray() << 0 << 0;
        QTest::newRow("echo of another function")
            << single << frame("01 10 00 00 5A A5") << I << 0 << "" << QByteArray() << 0 << 8;
        QTest::newRow("echo from another unit")
            << single << frame("02 06 00 00 5A A5") << C << 9 << "DeviceID2 Error" << QByteArray() << 0 << 8;
        QTest::newRow("exception 4 on a write") << single << frame("01 86 04") << E << 30 << "" << QByteArray() << 0 << 0;
        // Coil address 5 is 00 04 on the wire, and on is written as FF 00.
        QTest::newRow("coil on") << ExpectedWriteEcho(1, Fn::WriteSingleCoil, 5, 0xFF00) << frame("01 05 00 04 FF 00")
                                 << D << 0 << "" << QByteArray() << 0 << 0;
        QTest::newRow("coil off echoed as on") << ExpectedWriteEcho(1, Fn::WriteSingleCoil, 5, 0)
                                               << frame("01 05 00 04 FF 00") << E << 5 << "NoValidResponse"
                                               << QByteArray() << 0 << 0;
        // For a multi-register write the echo's second word is the quantity, 3, not a value.
        QTest::newRow("multi regs echo quantity") << ExpectedWriteEcho(1, Fn::WriteMultiRegs, 101, 3)
                                                  << frame("01 10 00 64 00 03") << D << 0 << "" << QByteArray() << 0
                                                  << 0;
        // Function 0x66 is echoed like a single-register write: address 10 as 00 09, then the
        // value.
        QTest::newRow("special reg") << ExpectedWriteEcho(1, Fn::WriteSingleSpecialReg, 10, 0x1234)
                                     << frame("01 66 00 09 12 34") << D << 0 << "" << QByteArray() << 0 << 0;
    }
    void decode()
    {
        QFETCH(TExpectedReply, expected);
        QFETCH(QByteArray, bytes);
        QFETCH(TReplyOutcome, outcome);
        QFETCH(int, errorCode);
        QFETCH(QString, note);
        QFETCH(QByteArray, data);
        QFETCH(int, skipped);
        QFETCH(int, dropped);

        const TDecodeResult r = DecodeReply(bytes, expected);
        QCOMPARE(r.outcome, outcome);
        QCOMPARE(r.errorCode, errorCode);
        QCOMPARE(r.portNote, note);
        QCOMPARE(r.data.toHex(' '), data.toHex(' '));
        QCOMPARE(r.skipped, skipped);
        QCOMPARE(r.dropped, dropped);
        // The frames kept in droppedFrames never add up to more bytes than dropped counts.
        QCOMPARE(int(r.droppedFrames.join().size()) <= dropped, true);
    }

    // Where the frame decided on ends, and where an answer may still be
    // arriving (the bytes that keep an attempt's guard from ending).
    void endAndAwaiting_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("end");
        QTest::addColumn<int>("awaitingFrom");
        const QByteArray answer = frame("01 03 04 00 01 00 02");
        QTest::newRow("the answer") << answer << 9 << -1;
        QTest::newRow("noise, then the answer") << hex("FF 00") + answer << 11 << -1;
        QTest::newRow("our unit id") << hex("01") << 0 << 0;
        QTest::newRow("unit and function") << hex("01 03") << 0 << 0;
        QTest::newRow("half the answer after noise") << hex("FF FF 01 03 04 00") << 0 << 2;
        // The first 01 followed by function 01 cannot be our answer, so the wait starts at index
        // 1.
        QTest::newRow("our unit id after another byte") << hex("01 01") << 0 << 1;
        // Function 06 rules out 01 06 00 as our answer, so nothing is awaited.
        QTest::newRow("another function") << hex("01 06 00") << 0 << -1;
        QTest::newRow("chatter") << hex("FF FF FF FF FF FF FF") << 0 << -1;
        // The first 9 bytes, the expected length, fail their CRC and are decided; the chatter
        // after them starts no answer.
        QTest::newRow("damaged answer, then chatter") << hex("01 03 04 00 01 00 02 00 00 FF FF") << 9 << -1;
        QTest::newRow("unknown exception") << frame("01 83 0B") << 5 << -1;
        QTest::newRow("another unit's answer") << frame("09 03 04 00 01 00 02") << 9 << -1;
    }
    void endAndAwaiting()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, end);
        QFETCH(int, awaitingFrom);
        const TDecodeResult r = DecodeReply(bytes, ExpectedReadReply(1, Fn::ReadHoldingRegs, 2));
        // end is the index just past the frame decided on, 0 when none; awaitingFrom is where a
        // start of our answer may still be growing, -1 when none.
        QCOMPARE(r.end, end);
        QCOMPARE(r.awaitingFrom, awaitingFrom);
    }

    // The answer arrives in any chunks: nothing is decided before its last byte.
    void answerInChunks()
    {
        // A stray byte in front makes 60 bytes; every prefix, the empty one included, must stay
        // incomplete.
        const TExpectedReply e = ExpectedReadReply(1, Fn::ReadHoldingRegs, 27);
        const QByteArray bytes = hex("00") + holding27();
        for (int cut = 0; cut < bytes.size(); ++cut)
            QCOMPARE(DecodeReply(bytes.left(cut), e).outcome, TReplyOutcome::roIncomplete);
        QCOMPARE(DecodeReply(bytes, e).outcome, TReplyOutcome::roDeliver);
    }

    void coilsUnpacked()
    {
        const TDecodeResult r = DecodeReply(frame("01 01 02 CD 01"), ExpectedReadReply(1, Fn::ReadCoils, 10));
        // CD is 1100 1101 and bits are read lowest first: 1,0,1,1,0,0,1,1; 01 adds 1,0, and the
        // second byte's other six bits are cut off at 10 coils.
        QCOMPARE(r.coils, (QList<bool>{1, 0, 1, 1, 0, 0, 1, 1, 1, 0}));
    }

    // Endless noise never grows the search beyond one frame's length.
    void noiseIsBounded()
    {
        const TExpectedReply e = ExpectedReadReply(1, Fn::ReadHoldingRegs, 27);
        const QByteArray noise(1000, char(0xFF));
        const TDecodeResult r = DecodeReply(noise, e);
        QCOMPARE(r.outcome, TReplyOutcome::roIncomplete);
        // Everything but the last kMaxReplyFrame bytes is dropped, so the search never looks
        // further back than one frame.
        QCOMPARE(r.dropped, 1000 - kMaxReplyFrame);
    }

    // Random traffic: every result stays inside the buffer.
    void randomTrafficStaysInBounds()
    {
        // A fixed seed makes every run see the same traffic.
        QRandomGenerator rng(20240305);
        const TExpectedReply kinds[] = {ExpectedReadReply(1, Fn::ReadCoils, 12),
                                        ExpectedReadReply(1, Fn::ReadHoldingRegs, 3), ExpectedFileRecordReply(1, 2),
                                        ExpectedWriteEcho(1, Fn::WriteSingleReg, 1, 0),
                                        ExpectedWriteEcho(1, Fn::WriteMultiCoils, 1, 10)};
        for (int round = 0; round < 20000; ++round) {
            // Buffers of 0 to 39 bytes, about one byte in four set to 0x01, so our unit id often
            // opens a candidate frame.
            QByteArray bytes(rng.bounded(40), '\0');
            for (char &b : bytes)
                b = char(rng.bounded(4) == 0 ? 1 : rng.bounded(256));
            const TDecodeResult r = DecodeReply(bytes, kinds[rng.bounded(5)]);
            QVERIFY(r.dropped >= 0 && r.dropped <= bytes.size());
            QVERIFY(r.skipped >= 0 && r.skipped + r.dropped + r.data.size() <= bytes.size());
            QVERIFY(r.coils.size() <= r.data.size() * 8);
            QVERIFY(r.end >= 0 && r.end <= bytes.size());
            // awaitingFrom is -1 or a valid index; for an empty buffer that leaves -1 or 0.
            QVERIFY(r.awaitingFrom >= -1 && r.awaitingFrom < qMax<qsizetype>(1, bytes.size()));
        }
    }
};

// The decoder is called directly, so no application object is made.
QTEST_APPLESS_MAIN(TestReplyDecoder)
#include "tst_replydecoder.moc"
