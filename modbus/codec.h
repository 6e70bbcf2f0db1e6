#pragma once

#include "modbus/modbustypes.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

// Modbus RTU frame codec: builds requests, judges when a reply is complete
// and decodes it into data or an error code. Pure functions, no I/O.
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

// --- receiving ---

// The engine's receive buffer (FBuffer, FFrameCompleted, FIsException).
struct TReceiveState {
    QByteArray buffer;
    bool frameCompleted = false;
    bool isException = false;

    // Empties the buffer and clears the completed flag (the time-out restart is the engine's).
    void reset()
    {
        buffer.clear();
        frameCompleted = false;
    }
};

// Appends a chunk and applies the completeness rule for the engine's current state.
void ReceiveBytes(TReceiveState &rx, const QByteArray &chunk, TMachineStates state);

enum class TReplyOutcome : quint8 {
    roDeliver,    // reply accepted: fire the event
    roError,      // report errorCode
    roIncomplete, // keep waiting, buffer kept
    roIgnored,    // nothing reported, buffer reset, keep waiting
};

struct TDecodeResult {
    TReplyOutcome outcome = TReplyOutcome::roIncomplete;
    int errorCode = 0;        // ModbusError value when outcome is roError
    bool resetBuffer = false; // the engine must call ResetReceive (restarts the time-out)
    QString portNote;         // note for the port log, empty when none
    QByteArray data;          // read replies: the n data bytes as received
    QList<bool> coils;        // Read Coils: the unpacked coils
};

// Port-log notes of the decoders.
inline const QString kNoteDeviceIdRead = QStringLiteral("DeviceID1 Error");
inline const QString kNoteDeviceIdWrite = QStringLiteral("DeviceID2 Error");
inline const QString kNoteNoValidResponse = QStringLiteral("NoValidResponse");

// Reply to codes 1, 2, 3, 4 or 20. `coilsCount` is used for code 1 only.
TDecodeResult DecodeReadReply(const TReceiveState &rx, quint8 deviceId, quint8 function, quint8 coilsCount = 0);
// Echo of codes 5, 6, 15, 16 or 0x66. `address` is the 1-based address the
// caller gave; `value` the value field sent (register value, 0xFF00 / 0,
// quantity N of code 16, coil count of code 15).
TDecodeResult DecodeWriteEcho(const TReceiveState &rx, quint8 deviceId, quint8 function, quint16 address,
                              quint16 value);

} // namespace qzm::modbus
