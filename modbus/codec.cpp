/*
 * Builds Modbus RTU request frames and maps request states to function codes. Each builder starts
 * from header() (unit id and function code), appends fields as big-endian words through
 * appendWord(), and finishes with withCrc(), which adds the checksum low byte first. PackCoils and
 * UnpackCoils convert between bool lists and the bit order the coil functions use. FunctionOfState
 * and WaitStateOf are separate switches, but IsRequestState and IsWaitState are derived from both,
 * so a new state has to be entered in each of them.
 */
#include "modbus/codec.h"

#include "modbus/crc16.h"

#include <algorithm>

namespace qzm::modbus
{

namespace
{

using S = TMachineStates;

// Checksum of the first `count` bytes; `count` must not exceed the array's size.
quint16 crcOf(const QByteArray &bytes, qsizetype count)
{
    return ModbusCRC16(reinterpret_cast<const std::uint8_t *>(bytes.constData()), std::size_t(count));
}

// High byte first, as Modbus sends words: 0x1234 appends 0x12 and then 0x34.
void appendWord(QByteArray &frame, quint16 value)
{
    frame.append(char(value >> 8));
    frame.append(char(value & 0xFF));
}

// Takes the frame by value and returns it with the checksum appended in the opposite order to
// appendWord(): a CRC of 0xABCD appends 0xCD and then 0xAB.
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

// Read as unsigned so that bytes above 0x7F do not sign-extend when they are shifted or masked.
quint8 byteAt(const QByteArray &bytes, qsizetype i)
{
    return quint8(bytes.at(i));
}

} // namespace

// Always eight bytes: unit, function, address less one, value, CRC. Address 1 goes out as 0x0000,
// and address 0 wraps to 0xFFFF in 16-bit arithmetic.
QByteArray BuildRequest(quint8 deviceId, quint8 function, quint16 address, quint16 value)
{
    QByteArray frame = header(deviceId, function);
    appendWord(frame, quint16(address - 1));
    appendWord(frame, value);
    return withCrc(frame);
}

// Layout is unit, function, start, quantity, byte count, 2n data bytes, CRC; 127 values give a
// 263-byte frame. An empty list is not refused here and is sent with quantity 0 and byte count 0.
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
    // Ten coils give byteCount 2 and spare 2, so the last byte is masked with 0x03. Zero coils
    // give byteCount 0 and a frame with no data bytes.
    const int byteCount = (coilsCount + 7) / 8;
    if (packedCoils.size() < byteCount)
        return {};
    // Only the first byteCount bytes are sent; any extra input is dropped.
    QByteArray data = packedCoils.left(byteCount);
    if (const int spare = coilsCount % 8; spare != 0)
        data[byteCount - 1] = char(byteAt(data, byteCount - 1) & ((1u << spare) - 1u));

    QByteArray frame = header(deviceId, function);
    appendWord(frame, quint16(address - 1));
    // The quantity's high byte is always 0 because coilsCount fits in one byte.
    frame.append(char(0));
    frame.append(char(coilsCount));
    frame.append(char(byteCount));
    frame.append(data);
    return withCrc(frame);
}

QByteArray BuildReadFileRecord(quint8 deviceId, quint8 function, quint16 fileNo, quint16 recordLength, quint16 recordNo)
{
    // Counts the seven bytes that follow it: the reference type plus three two-byte fields.
    constexpr char kByteCount = 7;
    constexpr char kReferenceType = 6;
    QByteArray frame = header(deviceId, function);
    frame.append(kByteCount);
    frame.append(kReferenceType);
    // On the wire the record number comes before the record length, which is the reverse of the
    // parameter order.
    appendWord(frame, fileNo);
    appendWord(frame, recordNo);
    appendWord(frame, recordLength);
    return withCrc(frame);
}

QByteArray PackCoils(const QList<bool> &coils)
{
    // Coils {true, false, true} pack to the single byte 0x05; an empty list gives an empty array.
    QByteArray packed((coils.size() + 7) / 8, '\0');
    for (qsizetype i = 0; i < coils.size(); ++i)
        if (coils.at(i))
            packed[i / 8] = char(byteAt(packed, i / 8) | (1u << (i % 8)));
    return packed;
}

QList<bool> UnpackCoils(const QByteArray &packed, int count)
{
    // A negative count gives nothing, and a count beyond the available bits is cut to them: two
    // bytes with a count of 20 give 16 entries.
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

// Any state without a wait state comes back unchanged; IsRequestState and IsWaitState rely on this
// to tell the two kinds apart.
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
    // True only for a state that has a function code and is followed by a different wait state.
    return FunctionOfState(state) != 0 && WaitStateOf(state) != state;
}

bool IsWaitState(TMachineStates state)
{
    return FunctionOfState(state) != 0 && WaitStateOf(state) == state;
}

// Read wait states give false here even though IsWaitState is true for them.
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

} // namespace qzm::modbus
