#include "modbus/codec.h"

#include "modbus/crc16.h"

#include <algorithm>

namespace qzm::modbus
{

namespace
{

using S = TMachineStates;

quint16 crcOf(const QByteArray &bytes, qsizetype count)
{
    return ModbusCRC16(reinterpret_cast<const std::uint8_t *>(bytes.constData()), std::size_t(count));
}

void appendWord(QByteArray &frame, quint16 value)
{
    frame.append(char(value >> 8));
    frame.append(char(value & 0xFF));
}

QByteArray withCrc(QByteArray frame)
{
    const quint16 crc = crcOf(frame, frame.size());
    frame.append(char(crc & 0xFF));
    frame.append(char(crc >> 8));
    return frame;
}

QByteArray header(quint8 deviceId, quint8 function)
{
    QByteArray frame;
    frame.reserve(kMaxFrameSize);
    frame.append(char(deviceId));
    frame.append(char(function));
    return frame;
}

quint8 byteAt(const QByteArray &bytes, qsizetype i)
{
    return quint8(bytes.at(i));
}

quint16 wordAt(const QByteArray &bytes, qsizetype i)
{
    return quint16((byteAt(bytes, i) << 8) | byteAt(bytes, i + 1));
}

TDecodeResult error(int code, bool reset = false, const QString &note = {})
{
    TDecodeResult r;
    r.outcome = TReplyOutcome::roError;
    r.errorCode = code;
    r.resetBuffer = reset;
    r.portNote = note;
    return r;
}

// Exception codes 1 to 4 are reported, any other is dropped; the buffer is
// reset either way so the wait starts again.
TDecodeResult exceptionResult(quint8 exceptionCode, bool write)
{
    int code = -1;
    switch (exceptionCode) {
    case 1:
        code = ModbusError::Exception1;
        break;
    case 2:
        code = ModbusError::Exception2;
        break;
    case 3:
        code = ModbusError::Exception3;
        break;
    case 4:
        code = write ? ModbusError::WriteException4 : ModbusError::ReadException4;
        break;
    default:
        break;
    }
    if (code < 0) {
        TDecodeResult r;
        r.outcome = TReplyOutcome::roIgnored;
        r.resetBuffer = true;
        return r;
    }
    return error(code, true);
}

} // namespace

QByteArray BuildRequest(quint8 deviceId, quint8 function, quint16 address, quint16 value)
{
    QByteArray frame = header(deviceId, function);
    appendWord(frame, quint16(address - 1));
    appendWord(frame, value);
    return withCrc(frame);
}

QByteArray BuildWriteMultiRegs(quint8 deviceId, quint8 function, quint16 address, const QList<quint16> &values)
{
    // The byte count is one byte: 128 registers would wrap it to 0.
    if (values.size() > kMaxWriteRegs)
        return {};
    QByteArray frame = header(deviceId, function);
    appendWord(frame, quint16(address - 1));
    appendWord(frame, quint16(values.size()));
    frame.append(char(2 * values.size()));
    for (quint16 v : values)
        appendWord(frame, v);
    return withCrc(frame);
}

QByteArray BuildWriteMultiCoils(quint8 deviceId, quint8 function, quint16 address, const QByteArray &packedCoils,
                                quint8 coilsCount)
{
    const int byteCount = (coilsCount + 7) / 8;
    if (packedCoils.size() < byteCount)
        return {};
    QByteArray data = packedCoils.left(byteCount);
    if (const int spare = coilsCount % 8; spare != 0)
        data[byteCount - 1] = char(byteAt(data, byteCount - 1) & ((1u << spare) - 1u));

    QByteArray frame = header(deviceId, function);
    appendWord(frame, quint16(address - 1));
    frame.append(char(0));
    frame.append(char(coilsCount));
    frame.append(char(byteCount));
    frame.append(data);
    return withCrc(frame);
}

QByteArray BuildReadFileRecord(quint8 deviceId, quint8 function, quint16 fileNo, quint16 recordLength, quint16 recordNo)
{
    constexpr char kByteCount = 7;
    constexpr char kReferenceType = 6;
    QByteArray frame = header(deviceId, function);
    frame.append(kByteCount);
    frame.append(kReferenceType);
    appendWord(frame, fileNo);
    appendWord(frame, recordNo);
    appendWord(frame, recordLength);
    return withCrc(frame);
}

QByteArray PackCoils(const QList<bool> &coils)
{
    QByteArray packed((coils.size() + 7) / 8, '\0');
    for (qsizetype i = 0; i < coils.size(); ++i)
        if (coils.at(i))
            packed[i / 8] = char(byteAt(packed, i / 8) | (1u << (i % 8)));
    return packed;
}

QList<bool> UnpackCoils(const QByteArray &packed, int count)
{
    const qsizetype n = std::clamp<qsizetype>(count, 0, packed.size() * 8);
    QList<bool> coils;
    coils.reserve(n);
    for (qsizetype i = 0; i < n; ++i)
        coils.append((byteAt(packed, i / 8) >> (i % 8)) & 1u);
    return coils;
}

quint8 FunctionOfState(TMachineStates state)
{
    switch (state) {
    case S::msReadCoils:
    case S::msWaitForReadCoils:
        return ModbusFunction::ReadCoils;
    case S::msReadDiscreteInputs:
    case S::msWaitForReadDiscreteInputs:
        return ModbusFunction::ReadDiscreteInputs;
    case S::msReadHoldingRegs:
    case S::msWaitForReadHoldingRegs:
        return ModbusFunction::ReadHoldingRegs;
    case S::msReadInputRegs:
    case S::msWaitForReadInputRegs:
        return ModbusFunction::ReadInputRegs;
    case S::msWriteSingleReg:
    case S::msWaitForWriteSingleReg:
        return ModbusFunction::WriteSingleReg;
    case S::msWriteMultiRegs:
    case S::msWaitForWriteMultiRegs:
        return ModbusFunction::WriteMultiRegs;
    case S::msWriteSingleCoil:
    case S::msWaitForWriteSingleCoil:
        return ModbusFunction::WriteSingleCoil;
    case S::msWriteMultiCoils:
    case S::msWaitForWriteMultiCoils:
        return ModbusFunction::WriteMultiCoils;
    case S::msReadFileRecord:
    case S::msWaitForReadFileRecord:
        return ModbusFunction::ReadFileRecord;
    case S::msWriteSingleSpecialReg:
    case S::msWaitForWriteSingleSpecialReg:
        return ModbusFunction::WriteSingleSpecialReg;
    default:
        return 0;
    }
}

TMachineStates WaitStateOf(TMachineStates requestState)
{
    switch (requestState) {
    case S::msReadCoils:
        return S::msWaitForReadCoils;
    case S::msReadDiscreteInputs:
        return S::msWaitForReadDiscreteInputs;
    case S::msReadHoldingRegs:
        return S::msWaitForReadHoldingRegs;
    case S::msReadInputRegs:
        return S::msWaitForReadInputRegs;
    case S::msWriteSingleReg:
        return S::msWaitForWriteSingleReg;
    case S::msWriteMultiRegs:
        return S::msWaitForWriteMultiRegs;
    case S::msWriteSingleCoil:
        return S::msWaitForWriteSingleCoil;
    case S::msWriteMultiCoils:
        return S::msWaitForWriteMultiCoils;
    case S::msReadFileRecord:
        return S::msWaitForReadFileRecord;
    case S::msWriteSingleSpecialReg:
        return S::msWaitForWriteSingleSpecialReg;
    default:
        return requestState;
    }
}

bool IsRequestState(TMachineStates state)
{
    return FunctionOfState(state) != 0 && WaitStateOf(state) != state;
}

bool IsWaitState(TMachineStates state)
{
    return FunctionOfState(state) != 0 && WaitStateOf(state) == state;
}

bool IsWriteWaitState(TMachineStates state)
{
    switch (state) {
    case S::msWaitForWriteSingleReg:
    case S::msWaitForWriteMultiRegs:
    case S::msWaitForWriteSingleCoil:
    case S::msWaitForWriteMultiCoils:
    case S::msWaitForWriteSingleSpecialReg:
        return true;
    default:
        return false;
    }
}

void ReceiveBytes(TReceiveState &rx, const QByteArray &chunk, TMachineStates state)
{
    rx.buffer.append(chunk);
    const qsizetype size = rx.buffer.size();
    if (size < 3)
        return;
    rx.isException = (byteAt(rx.buffer, 1) & 0x80u) != 0;
    if (IsWriteWaitState(state) || state == S::msWaitForReadFileRecord) {
        if (size >= 8 || (rx.isException && size >= 5))
            rx.frameCompleted = true;
    } else if (!rx.frameCompleted) {
        if (size >= byteAt(rx.buffer, 2) + 5 || rx.isException)
            rx.frameCompleted = true;
    }
}

TDecodeResult DecodeReadReply(const TReceiveState &rx, quint8 deviceId, quint8 function, quint8 coilsCount)
{
    const QByteArray &b = rx.buffer;
    if (b.size() < 3)
        return {};
    if (byteAt(b, 0) != deviceId)
        return error(ModbusError::InvalidDeviceId, true, kNoteDeviceIdRead);
    // Exception replies are taken as they are, without a CRC test.
    if (rx.isException)
        return exceptionResult(byteAt(b, 2), false);

    const int n = byteAt(b, 2);
    if (b.size() < n + 5)
        return {};
    const quint16 crc = crcOf(b, n + 3);
    if (byteAt(b, n + 3) != (crc & 0xFF) || byteAt(b, n + 4) != (crc >> 8))
        return error(ModbusError::InvalidCrc);
    // A file-record reply with another code is reported like the register
    // reads, so the request cannot hang on it.
    if (byteAt(b, 1) != function)
        return error(ModbusError::InvalidFunctionCode);

    TDecodeResult r;
    r.outcome = TReplyOutcome::roDeliver;
    r.data = b.mid(3, n);
    if (function == ModbusFunction::ReadCoils)
        r.coils = UnpackCoils(r.data, coilsCount);
    return r;
}

TDecodeResult DecodeWriteEcho(const TReceiveState &rx, quint8 deviceId, quint8 function, quint16 address, quint16 value)
{
    const QByteArray &b = rx.buffer;
    if (b.size() < 3)
        return {};
    if (byteAt(b, 0) != deviceId)
        return error(ModbusError::InvalidDeviceId, true, kNoteDeviceIdWrite);
    if (rx.isException)
        return exceptionResult(byteAt(b, 2), true);
    if (b.size() < 8)
        return {};

    const quint16 crc = crcOf(b, 6);
    const bool echoMatches = wordAt(b, 2) == quint16(address - 1) && wordAt(b, 4) == value &&
                             byteAt(b, 6) == (crc & 0xFF) && byteAt(b, 7) == (crc >> 8);
    if (!echoMatches)
        return error(ModbusError::NoValidConfirmation, false, kNoteNoValidResponse);
    if (byteAt(b, 1) != function)
        return error(ModbusError::InvalidFunctionCode);

    TDecodeResult r;
    r.outcome = TReplyOutcome::roDeliver;
    return r;
}

} // namespace qzm::modbus
