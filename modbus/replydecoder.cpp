#include "modbus/replydecoder.h"

#include "modbus/codec.h"
#include "modbus/crc16.h"

#include <optional>

namespace qzm::modbus
{

namespace
{

constexpr quint8 kExceptionBit = 0x80;
constexpr quint8 kFileReferenceType = 6;
constexpr int kExceptionFrame = 5;
constexpr int kEchoFrame = 8;

quint8 byteAt(const QByteArray &bytes, int i)
{
    return quint8(bytes.at(i));
}

quint16 wordAt(const QByteArray &bytes, int i)
{
    return quint16((byteAt(bytes, i) << 8) | byteAt(bytes, i + 1));
}

bool crcValid(const QByteArray &bytes, int start, int length)
{
    const quint16 crc = ModbusCRC16(reinterpret_cast<const std::uint8_t *>(bytes.constData() + start),
                                    std::size_t(length - 2));
    return byteAt(bytes, start + length - 2) == (crc & 0xFF) && byteAt(bytes, start + length - 1) == (crc >> 8);
}

bool IsReadFunction(quint8 function)
{
    switch (function) {
    case ModbusFunction::ReadCoils:
    case ModbusFunction::ReadDiscreteInputs:
    case ModbusFunction::ReadHoldingRegs:
    case ModbusFunction::ReadInputRegs:
    case ModbusFunction::ReadFileRecord:
        return true;
    default:
        return false;
    }
}

bool IsEchoFunction(quint8 function)
{
    switch (function) {
    case ModbusFunction::WriteSingleCoil:
    case ModbusFunction::WriteSingleReg:
    case ModbusFunction::WriteMultiCoils:
    case ModbusFunction::WriteMultiRegs:
    case ModbusFunction::WriteSingleSpecialReg:
        return true;
    default:
        return false;
    }
}

// Length of a frame starting at `start` as its own header tells: 0 when no
// device reply starts like that, -1 when more bytes are needed to tell.
int OwnLength(const QByteArray &bytes, int start)
{
    const int available = int(bytes.size()) - start;
    if (available < 2)
        return -1;
    const quint8 function = byteAt(bytes, start + 1);
    if (function & kExceptionBit)
        return kExceptionFrame;
    if (IsEchoFunction(function))
        return kEchoFrame;
    if (IsReadFunction(function))
        return available < 3 ? -1 : byteAt(bytes, start + 2) + 5;
    return 0;
}

// A read reply of the right function: does its length match the request?
bool ReadFits(const QByteArray &bytes, int start, const TExpectedReply &expected)
{
    if (byteAt(bytes, start + 2) != expected.byteCount)
        return false;
    if (expected.function != ModbusFunction::ReadFileRecord)
        return true;
    return byteAt(bytes, start + 3) == 1 + 2 * expected.recordLength &&
           byteAt(bytes, start + 4) == kFileReferenceType;
}

TDecodeResult Error(int code, const QString &note = {})
{
    TDecodeResult r;
    r.outcome = TReplyOutcome::roError;
    r.errorCode = code;
    r.portNote = note;
    return r;
}

// Exception codes 1 to 4 are reported; any other is not, and the wait starts again.
TDecodeResult ExceptionResult(quint8 exceptionCode, bool write)
{
    switch (exceptionCode) {
    case 1:
        return Error(ModbusError::Exception1);
    case 2:
        return Error(ModbusError::Exception2);
    case 3:
        return Error(ModbusError::Exception3);
    case 4:
        return Error(write ? ModbusError::WriteException4 : ModbusError::ReadException4);
    default: {
        TDecodeResult r;
        r.outcome = TReplyOutcome::roIgnored;
        return r;
    }
    }
}

TDecodeResult Damaged(int code, const QString &note = {})
{
    TDecodeResult r;
    r.outcome = TReplyOutcome::roCorrupt;
    r.errorCode = code;
    r.portNote = note;
    return r;
}

// A complete frame with a valid CRC at `start`: the answer, a refusal, an
// ignored exception, the answer's shape from another unit (roCorrupt), or
// (empty optional) a frame that belongs to some other request.
std::optional<TDecodeResult> Judge(const QByteArray &bytes, int start, int length, const TExpectedReply &expected)
{
    const quint8 unit = byteAt(bytes, start);
    const quint8 function = byteAt(bytes, start + 1);
    const bool exception = function == (expected.function | kExceptionBit);
    const bool sameShape = function == expected.function && length == expected.frameLength();
    if (unit != expected.deviceId) {
        // Our request answered by another unit is an addressing fault (or
        // a unit id hit on the line); any other frame of another unit is
        // someone else's traffic.
        if (exception || sameShape)
            return Damaged(ModbusError::InvalidDeviceId, expected.echo ? kNoteDeviceIdWrite : kNoteDeviceIdRead);
        return std::nullopt;
    }
    if (exception)
        return ExceptionResult(byteAt(bytes, start + 2), expected.echo);
    if (function != expected.function)
        return std::nullopt;
    if (expected.echo) {
        // An echo of another address answers another write.
        if (wordAt(bytes, start + 2) != quint16(expected.echoAddress - 1))
            return std::nullopt;
        if (wordAt(bytes, start + 4) != expected.echoValue)
            return Error(ModbusError::NoValidConfirmation, kNoteNoValidResponse);
        TDecodeResult r;
        r.outcome = TReplyOutcome::roDeliver;
        return r;
    }
    if (!ReadFits(bytes, start, expected))
        return std::nullopt;
    TDecodeResult r;
    r.outcome = TReplyOutcome::roDeliver;
    r.data = bytes.mid(start + 3, expected.byteCount);
    if (function == ModbusFunction::ReadCoils)
        r.coils = UnpackCoils(r.data, expected.coilsCount);
    return r;
}

// Could the answer be arriving at `start`? Bytes after it are then part of
// it, whatever they look like, until it is complete.
bool AnswerShaped(const QByteArray &bytes, int start, const TExpectedReply &expected)
{
    if (byteAt(bytes, start) != expected.deviceId)
        return false;
    if (bytes.size() - start < 2)
        return true;
    const quint8 function = byteAt(bytes, start + 1);
    if (function == (expected.function | kExceptionBit))
        return true;
    if (function != expected.function)
        return false;
    return expected.echo || bytes.size() - start < 3 || byteAt(bytes, start + 2) == expected.byteCount;
}

// Length of the damaged answer at `start`: a frame of our unit and function
// whose check fails; 0 when there is none.
int DamagedLength(const QByteArray &bytes, int start, const TExpectedReply &expected)
{
    const int available = int(bytes.size()) - start;
    if (available < 2 || byteAt(bytes, start) != expected.deviceId)
        return 0;
    const quint8 function = byteAt(bytes, start + 1);
    if (function == (expected.function | kExceptionBit))
        return available >= kExceptionFrame ? kExceptionFrame : 0;
    return function == expected.function && available >= expected.frameLength() ? expected.frameLength() : 0;
}

} // namespace

TExpectedReply ExpectedReadReply(quint8 deviceId, quint8 function, quint16 quantity)
{
    TExpectedReply e;
    e.deviceId = deviceId;
    e.function = function;
    const bool bits = function == ModbusFunction::ReadCoils || function == ModbusFunction::ReadDiscreteInputs;
    e.byteCount = bits ? (quantity + 7) / 8 : 2 * quantity;
    if (function == ModbusFunction::ReadCoils)
        e.coilsCount = quantity;
    return e;
}

TExpectedReply ExpectedFileRecordReply(quint8 deviceId, quint16 recordLength)
{
    TExpectedReply e;
    e.deviceId = deviceId;
    e.function = ModbusFunction::ReadFileRecord;
    e.recordLength = recordLength;
    e.byteCount = 2 + 2 * recordLength;
    return e;
}

TExpectedReply ExpectedWriteEcho(quint8 deviceId, quint8 function, quint16 address, quint16 value)
{
    TExpectedReply e;
    e.deviceId = deviceId;
    e.function = function;
    e.echo = true;
    e.echoAddress = address;
    e.echoValue = value;
    return e;
}

TDecodeResult DecodeReply(const QByteArray &buffer, const TExpectedReply &expected)
{
    const int size = int(buffer.size());
    int dropped = 0;
    QList<QByteArray> droppedFrames;
    // The last damaged or foreign frame in the answer's place.
    std::optional<TDecodeResult> damage;
    int awaiting = -1;
    for (int start = 0; start < size; ++start) {
        const int length = OwnLength(buffer, start);
        if (length < 0) {
            // Too few bytes to tell a length; a later start may still be ours.
            if (AnswerShaped(buffer, start, expected)) {
                awaiting = start;
                break;
            }
            continue;
        }
        const bool complete = length > 0 && size - start >= length;
        if (!complete && AnswerShaped(buffer, start, expected)) {
            awaiting = start;
            break;
        }
        if (complete && crcValid(buffer, start, length)) {
            auto judged = Judge(buffer, start, length, expected);
            if (judged && judged->outcome != TReplyOutcome::roCorrupt) {
                judged->skipped = start - dropped;
                judged->dropped = dropped;
                judged->droppedFrames = droppedFrames;
                judged->end = start + length;
                return *judged;
            }
            // Not the answer: dropped whole. The answer may still follow a
            // foreign frame, which is remembered in case it does not.
            if (judged) {
                damage = judged;
                damage->end = start + length;
            }
            droppedFrames << buffer.mid(start, length);
            dropped = start + length;
            start = dropped - 1;
            continue;
        }
        // A damaged frame stays: the answer may begin inside its bytes.
        if (const int damaged = DamagedLength(buffer, start, expected)) {
            damage = Damaged(expected.echo ? ModbusError::NoValidConfirmation : ModbusError::InvalidCrc,
                             expected.echo ? kNoteNoValidResponse : QString());
            damage->end = start + damaged;
        }
    }

    TDecodeResult r = damage.value_or(TDecodeResult{});
    r.dropped = dropped;
    r.droppedFrames = droppedFrames;
    r.awaitingFrom = awaiting;
    // Nothing that old can start the answer any more.
    if (r.outcome != TReplyOutcome::roCorrupt && size - r.dropped > kMaxReplyFrame)
        r.dropped = size - kMaxReplyFrame;
    return r;
}

} // namespace qzm::modbus
