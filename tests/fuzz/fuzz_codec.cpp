// The reply side of the frame codec: arbitrary byte streams, cut into
// arbitrary chunks, through the completeness rule and the two decoders in
// every wait state, the way the engine drives them.
//
// Input: wait state, unit id, address, value, coil count, mode, chunking
// seed, then the bytes. Mode 0 feeds the bytes as they are; mode 1 wraps them
// into a well-formed reply first, which must then be delivered intact
// however it is cut up.

#include "fuzzcheck.h"

#include "modbus/codec.h"
#include "modbus/crc16.h"

#include <array>

using namespace qzm::modbus;
using S = TMachineStates;

namespace
{

constexpr std::array kWaitStates = {
    S::msWaitForReadCoils,       S::msWaitForReadDiscreteInputs,
    S::msWaitForReadHoldingRegs, S::msWaitForReadInputRegs,
    S::msWaitForReadFileRecord,  S::msWaitForWriteSingleReg,
    S::msWaitForWriteMultiRegs,  S::msWaitForWriteSingleCoil,
    S::msWaitForWriteMultiCoils, S::msWaitForWriteSingleSpecialReg,
};

quint8 at(const QByteArray &b, qsizetype i)
{
    return quint8(b.at(i));
}

bool crcMatches(const QByteArray &b, qsizetype count)
{
    if (b.size() < count + 2)
        return false;
    const quint16 crc = ModbusCRC16(reinterpret_cast<const std::uint8_t *>(b.constData()), std::size_t(count));
    return at(b, count) == (crc & 0xFF) && at(b, count + 1) == (crc >> 8);
}

QByteArray withCrc(QByteArray frame)
{
    const quint16 crc =
        ModbusCRC16(reinterpret_cast<const std::uint8_t *>(frame.constData()), std::size_t(frame.size()));
    frame.append(char(crc & 0xFF));
    frame.append(char(crc >> 8));
    return frame;
}

bool writeOrFileWait(S state)
{
    return IsWriteWaitState(state) || state == S::msWaitForReadFileRecord;
}

struct Params {
    S state;
    quint8 function;
    quint8 deviceId;
    quint16 address;
    quint16 value;
    quint8 coils;
};

// What must hold of a read reply's decoding, whether or not it is complete.
void checkRead(const Params &p, const TReceiveState &rx, const TDecodeResult &r)
{
    const QByteArray &b = rx.buffer;
    FUZZ_CHECK(b.size() >= 3 || r.outcome == TReplyOutcome::roIncomplete);
    switch (r.outcome) {
    case TReplyOutcome::roDeliver: {
        const int n = at(b, 2);
        // Never more than the buffer holds, and exactly the bytes the reply names.
        FUZZ_CHECK(b.size() >= n + 5);
        FUZZ_CHECK(r.data == b.mid(3, n));
        FUZZ_CHECK(at(b, 0) == p.deviceId && at(b, 1) == p.function && !rx.isException);
        FUZZ_CHECK(crcMatches(b, n + 3));
        if (p.function == 1) {
            FUZZ_CHECK(r.coils.size() == qMin(int(p.coils), 8 * n));
            for (qsizetype i = 0; i < r.coils.size(); ++i)
                FUZZ_CHECK(r.coils[i] == bool((at(r.data, i / 8) >> (i % 8)) & 1));
        } else {
            FUZZ_CHECK(r.coils.isEmpty());
        }
        break;
    }
    case TReplyOutcome::roError:
        FUZZ_CHECK(r.data.isEmpty());
        switch (r.errorCode) {
        case 9:
            FUZZ_CHECK(at(b, 0) != p.deviceId && r.resetBuffer);
            break;
        case 20:
        case 21:
        case 22:
        case 23:
            FUZZ_CHECK(rx.isException && r.resetBuffer && at(b, 0) == p.deviceId);
            FUZZ_CHECK(r.errorCode - 19 == at(b, 2));
            break;
        case 7:
            FUZZ_CHECK(!r.resetBuffer && !crcMatches(b, at(b, 2) + 3));
            break;
        case 10:
            FUZZ_CHECK(at(b, 1) != p.function && crcMatches(b, at(b, 2) + 3));
            break;
        default:
            FUZZ_CHECK(!"unexpected error code for a read");
        }
        break;
    case TReplyOutcome::roIgnored:
        FUZZ_CHECK(rx.isException && r.resetBuffer && (at(b, 2) < 1 || at(b, 2) > 4));
        break;
    case TReplyOutcome::roIncomplete:
        FUZZ_CHECK(b.size() < 3 || (!rx.isException && b.size() < at(b, 2) + 5));
        break;
    }
}

void checkWrite(const Params &p, const TReceiveState &rx, const TDecodeResult &r)
{
    const QByteArray &b = rx.buffer;
    FUZZ_CHECK(r.data.isEmpty() && r.coils.isEmpty());
    switch (r.outcome) {
    case TReplyOutcome::roDeliver:
        FUZZ_CHECK(b.size() >= 8 && !rx.isException);
        FUZZ_CHECK(at(b, 0) == p.deviceId && at(b, 1) == p.function);
        FUZZ_CHECK((at(b, 2) << 8 | at(b, 3)) == quint16(p.address - 1));
        FUZZ_CHECK((at(b, 4) << 8 | at(b, 5)) == p.value);
        FUZZ_CHECK(crcMatches(b, 6));
        break;
    case TReplyOutcome::roError:
        switch (r.errorCode) {
        case 9:
            FUZZ_CHECK(at(b, 0) != p.deviceId && r.resetBuffer);
            break;
        case 20:
        case 21:
        case 22:
            FUZZ_CHECK(rx.isException && r.resetBuffer && r.errorCode - 19 == at(b, 2));
            break;
        case 30:
            FUZZ_CHECK(rx.isException && r.resetBuffer && at(b, 2) == 4);
            break;
        case 5:
            FUZZ_CHECK(b.size() >= 8 && !r.resetBuffer);
            break;
        case 10:
            FUZZ_CHECK(at(b, 1) != p.function && crcMatches(b, 6));
            break;
        default:
            FUZZ_CHECK(!"unexpected error code for a write");
        }
        break;
    case TReplyOutcome::roIgnored:
        FUZZ_CHECK(rx.isException && r.resetBuffer && (at(b, 2) < 1 || at(b, 2) > 4));
        break;
    case TReplyOutcome::roIncomplete:
        FUZZ_CHECK(b.size() < 3 || (b.size() < 8 && !rx.isException));
        break;
    }
}

// The completeness rule, seen from outside: a reply not marked complete does
// not yet satisfy it.
void checkCompleteness(S state, const TReceiveState &rx)
{
    const QByteArray &b = rx.buffer;
    if (b.size() < 3) {
        FUZZ_CHECK(!rx.frameCompleted);
        return;
    }
    FUZZ_CHECK(rx.isException == bool(at(b, 1) & 0x80));
    if (rx.frameCompleted)
        return;
    if (writeOrFileWait(state))
        FUZZ_CHECK(b.size() < 8 && !(rx.isException && b.size() >= 5));
    else
        FUZZ_CHECK(b.size() < at(b, 2) + 5 && !rx.isException);
}

} // namespace

QZM_FUZZ_TARGET(codec)
{
    qzm::fuzz::Input in(data, size);
    Params p{};
    p.state = kWaitStates[in.byte() % kWaitStates.size()];
    p.function = FunctionOfState(p.state);
    p.deviceId = in.byte();
    p.address = in.word();
    p.value = in.word();
    p.coils = in.byte();
    const quint8 mode = in.byte() & 1;
    quint32 seed = in.byte() | 1;
    const bool write = IsWriteWaitState(p.state);

    QByteArray stream;
    QByteArray expected; // mode 1: the data a read must deliver
    qsizetype frameSize = 0;
    if (mode == 0) {
        stream = in.rest();
    } else {
        QByteArray frame;
        frame.append(char(p.deviceId));
        frame.append(char(p.function));
        if (write) {
            frame.append(char(quint16(p.address - 1) >> 8));
            frame.append(char(quint16(p.address - 1) & 0xFF));
            frame.append(char(p.value >> 8));
            frame.append(char(p.value & 0xFF));
        } else {
            expected = in.take(in.byte());
            frame.append(char(expected.size()));
            frame.append(expected);
        }
        stream = withCrc(frame);
        frameSize = stream.size();
        stream.append(in.rest()); // whatever follows the reply on the line
    }

    TReceiveState rx;
    QByteArray sinceReset;
    bool delivered = false;
    qsizetype offset = 0;
    while (offset < stream.size() && !delivered) {
        // Chunks of 1 to 8 bytes from a small linear congruential sequence.
        seed = seed * 1103515245u + 12345u;
        const qsizetype len = qMin<qsizetype>(1 + (seed >> 16) % 8, stream.size() - offset);
        const QByteArray chunk = stream.mid(offset, len);
        offset += len;

        ReceiveBytes(rx, chunk, p.state);
        sinceReset += chunk;
        FUZZ_CHECK(rx.buffer == sinceReset); // nothing lost, nothing invented
        checkCompleteness(p.state, rx);

        // The decoders must cope with any buffer, complete or not.
        const TDecodeResult r = write ? DecodeWriteEcho(rx, p.deviceId, p.function, p.address, p.value)
                                      : DecodeReadReply(rx, p.deviceId, p.function, p.coils);
        if (write)
            checkWrite(p, rx, r);
        else
            checkRead(p, rx, r);
        if (!rx.frameCompleted)
            continue;

        if (mode == 1) {
            // A well-formed reply is never refused; it is delivered once all
            // of it is in (a file record may be marked complete earlier).
            FUZZ_CHECK(r.outcome == TReplyOutcome::roDeliver || r.outcome == TReplyOutcome::roIncomplete);
            FUZZ_CHECK(r.outcome == TReplyOutcome::roIncomplete || offset >= frameSize);
            if (r.outcome == TReplyOutcome::roDeliver) {
                FUZZ_CHECK(r.data == expected);
                delivered = true;
            }
            continue;
        }
        // As the engine does: a reset or a delivery empties the buffer, an
        // error ends the request and the next one starts empty.
        if (r.outcome != TReplyOutcome::roIncomplete) {
            rx.reset();
            sinceReset.clear();
        }
    }
    if (mode == 1 && !(p.state == S::msWaitForReadFileRecord && frameSize < 8))
        FUZZ_CHECK(delivered);
    return 0;
}
