#pragma once

#include "modbus/modbustypes.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

// Modbus RTU frame codec: builds requests and maps request states to their
// functions. Replies are judged by replydecoder.h. Pure functions, no I/O.
namespace qzm::modbus
{

// Limits of one request: the frame buffer, the one-byte byte count of
// Write Multiple Registers and the one-byte quantity of Write Multiple Coils.
constexpr int kMaxFrameSize = 512;
constexpr int kMaxWriteRegs = 127;
constexpr int kMaxWriteCoils = 255;

// --- requests (unit id, PDU, CRC low byte first) ---
// An empty result means the request cannot be encoded and nothing may be sent.

// Codes 1 to 6 and 0x66. `address` is 1-based and sent less one; `value` is
// the quantity of a read or the value of a write (0xFF00 / 0 for a coil).
QByteArray BuildRequest(quint8 deviceId, quint8 function, quint16 address, quint16 value);
// Code 16; empty when there are more than kMaxWriteRegs values.
QByteArray BuildWriteMultiRegs(quint8 deviceId, quint8 function, quint16 address, const QList<quint16> &values);
// Code 15; `packedCoils` as PackCoils gives them, at least ceil(coilsCount / 8)
// bytes (unused high bits of the last byte are sent as 0); empty when too few.
QByteArray BuildWriteMultiCoils(quint8 deviceId, quint8 function, quint16 address, const QByteArray &packedCoils,
                                quint8 coilsCount);
// Code 20; the record number is sent as given, not less one.
QByteArray BuildReadFileRecord(quint8 deviceId, quint8 function, quint16 fileNo, quint16 recordLength,
                               quint16 recordNo);

// Coils in order, the first one in bit 0 of the first byte.
QByteArray PackCoils(const QList<bool> &coils);
// The first `count` bits, least significant bit of each byte first; never
// more entries than `packed` holds bits.
QList<bool> UnpackCoils(const QByteArray &packed, int count);

// --- request states ---

// Function code sent in a request state or awaited in its wait state; 0 for other states.
quint8 FunctionOfState(TMachineStates state);
// The wait state that follows a request state; the state itself otherwise.
TMachineStates WaitStateOf(TMachineStates requestState);
bool IsRequestState(TMachineStates state);
bool IsWaitState(TMachineStates state);
// Waits for codes 5, 6, 15, 16, 0x66 (answered by an echo).
bool IsWriteWaitState(TMachineStates state);

} // namespace qzm::modbus
