// The reply side of the Modbus component: arbitrary byte streams, cut into
// arbitrary chunks, through the reply decoder for every kind of request, the
// way the engine drives it (frames that are not the answer are dropped, the
// rest waits for more bytes).
//
// Input: request kind, unit id, address, value, quantity, mode, chunking
// seed, then the bytes. Mode 0 feeds the bytes as they are; mode 1 wraps them
// into the well-formed answer first, which must then be delivered intact
// however it is cut up and whatever follows it.

#include "fuzzcheck.h"

#include "modbus/codec.h"
#include "modbus/crc16.h"
#include "modbus/replydecoder.h"

#include <array>

using namespace qzm::modbus;
namespace Fn = ModbusFunction;

namespace
{

constexpr std::array kFunctions = {
    Fn::ReadCoils,       Fn::ReadDiscreteInputs, Fn::ReadHoldingRegs, Fn::ReadInputRegs,   Fn::ReadFileRecord,
    Fn::WriteSingleReg,  Fn::WriteMultiRegs,     Fn::WriteSingleCoil, Fn::WriteMultiCoils, Fn::WriteSingleSpecialReg,
};

bool IsRead(quint8 function)
{
    return function <= Fn::ReadInputRegs || function == Fn::ReadFileRecord;
}

QByteArray withCrc(QByteArray frame)
{
    const quint16 crc =
        ModbusCRC16(reinterpret_cast<const std::uint8_t *>(frame.constData()), std::size_t(frame.size()));
    frame.append(char(crc & 0xFF));
    frame.append(char(crc >> 8));
    return frame;
}

bool crcValidAt(const QByteArray &b, qsizetype start, qsizetype length)
{
    const QByteArray f = b.mid(start, length);
    return f.size() == length && withCrc(f.left(length - 2)) == f;
}

TExpectedReply expectation(quint8 function, quint8 deviceId, quint16 address, quint16 value, quint8 quantity)
{
    if (function == Fn::ReadFileRecord)
        return ExpectedFileRecordReply(deviceId, quantity % 127);
    // At most 125 registers fit the one-byte byte count of a reply.
    if (function == Fn::ReadHoldingRegs || function == Fn::ReadInputRegs)
        return ExpectedReadReply(deviceId, function, quantity % 126);
    if (IsRead(function))
        return ExpectedReadReply(deviceId, function, quantity);
    return ExpectedWriteEcho(deviceId, function, address, value);
}

// The answer to `e`, its data taken from the input.
QByteArray wellFormed(const TExpectedReply &e, qzm::fuzz::Input &in, QByteArray *data)
{
    QByteArray frame;
    frame.append(char(e.deviceId));
    frame.append(char(e.function));
    if (e.echo) {
        frame.append(char(quint16(e.echoAddress - 1) >> 8));
        frame.append(char(quint16(e.echoAddress - 1) & 0xFF));
        frame.append(char(e.echoValue >> 8));
        frame.append(char(e.echoValue & 0xFF));
        return withCrc(frame);
    }
    *data = in.take(std::size_t(e.byteCount));
    data->resize(e.byteCount, '\0');
    if (e.function == Fn::ReadFileRecord) {
        (*data)[0] = char(1 + 2 * e.recordLength);
        (*data)[1] = char(6);
    }
    frame.append(char(e.byteCount));
    frame.append(*data);
    return withCrc(frame);
}

// What must hold of any decision.
void check(const TExpectedReply &e, const QByteArray &buffer, const TDecodeResult &r)
{
    FUZZ_CHECK(r.dropped >= 0 && r.dropped <= buffer.size());
    FUZZ_CHECK(r.skipped >= 0 && r.skipped + r.dropped <= buffer.size());
    if (r.outcome == TReplyOutcome::roDeliver) {
        // Only a frame that fits is ever taken.
        const qsizetype start = r.dropped + r.skipped;
        FUZZ_CHECK(quint8(buffer.at(start)) == e.deviceId && quint8(buffer.at(start + 1)) == e.function);
        FUZZ_CHECK(crcValidAt(buffer, start, e.frameLength()));
        FUZZ_CHECK(r.data.size() == (e.echo ? 0 : e.byteCount));
        if (!e.echo)
            FUZZ_CHECK(r.data == buffer.mid(start + 3, e.byteCount));
    }
    if (r.outcome == TReplyOutcome::roCorrupt)
        FUZZ_CHECK(r.errorCode == ModbusError::InvalidDeviceId ||
                   r.errorCode == (e.echo ? ModbusError::NoValidConfirmation : ModbusError::InvalidCrc));
    FUZZ_CHECK(r.end >= 0 && r.end <= buffer.size());
    FUZZ_CHECK(r.awaitingFrom >= -1 && r.awaitingFrom < qMax<qsizetype>(1, buffer.size()));
}

} // namespace

QZM_FUZZ_TARGET(codec)
{
    qzm::fuzz::Input in(data, size);
    const quint8 function = kFunctions[in.byte() % kFunctions.size()];
    const quint8 deviceId = in.byte();
    const quint16 address = in.word();
    const quint16 value = in.word();
    const quint8 quantity = in.byte();
    const TExpectedReply e = expectation(function, deviceId, address, value, quantity);
    const quint8 mode = in.byte() & 1;
    quint32 seed = in.byte() | 1;

    QByteArray stream;
    QByteArray expectedData;
    qsizetype answerEnd = 0;
    if (mode == 0) {
        stream = in.rest();
    } else {
        stream = wellFormed(e, in, &expectedData);
        answerEnd = stream.size();
        stream.append(in.rest()); // whatever follows the answer on the line
    }

    QByteArray buffer;
    qsizetype offset = 0;
    while (offset < stream.size()) {
        // Chunks of 1 to 8 bytes from a small linear congruential sequence.
        seed = seed * 1103515245u + 12345u;
        const qsizetype len = qMin<qsizetype>(1 + (seed >> 16) % 8, stream.size() - offset);
        buffer += stream.mid(offset, len);
        offset += len;

        const TDecodeResult r = DecodeReply(buffer, e);
        check(e, buffer, r);
        if (mode == 1) {
            // The answer is never refused, nor taken before its last byte.
            const bool whole = offset >= answerEnd;
            FUZZ_CHECK(r.outcome == (whole ? TReplyOutcome::roDeliver : TReplyOutcome::roIncomplete));
            FUZZ_CHECK(r.dropped == 0 && r.skipped == 0);
            if (whole) {
                FUZZ_CHECK(r.data == expectedData);
                return 0;
            }
            continue;
        }
        // As the engine does: frames that are not the answer go, an ignored
        // exception goes, a decision ends the request and the next one
        // starts empty.
        if (r.outcome == TReplyOutcome::roIncomplete || r.outcome == TReplyOutcome::roCorrupt)
            buffer.remove(0, r.dropped);
        else if (r.outcome == TReplyOutcome::roIgnored)
            buffer.remove(0, r.end);
        else
            buffer.clear();
    }
    FUZZ_CHECK(mode == 0);
    return 0;
}
