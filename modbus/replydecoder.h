#pragma once

#include "modbus/modbustypes.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

// Finds the answer to the pending request in the bytes received so far.
//
// An RTU reply names no request, so a reply is taken only when it fits what
// was asked: unit id, function, byte count (or record length, or echoed
// address) and CRC. Bytes in front of such a reply (a turn-around glitch on
// RS-485) are skipped; complete frames with a valid CRC that do not fit (a
// late answer to an earlier attempt, traffic of another master) are dropped
// and the wait goes on. A damaged answer (its CRC fails) or the answer's
// shape from another unit id is reported as such, unless a fitting answer
// follows it. Pure functions, no I/O.
namespace qzm::modbus
{

// What the pending request must get back.
struct TExpectedReply {
    quint8 deviceId = 1;
    quint8 function = 0;
    // Writes: an echo of the 1-based address and the value field sent.
    bool echo = false;
    quint16 echoAddress = 0;
    quint16 echoValue = 0;
    // Reads: the byte count the quantity asks for.
    int byteCount = 0;
    // Read File Record: registers of the record.
    int recordLength = 0;
    // Read Coils: entries to unpack.
    int coilsCount = 0;

    // Length of the whole RTU reply, CRC included.
    int frameLength() const { return echo ? 8 : byteCount + 5; }
};

// Codes 1 to 4: 2 × quantity bytes for registers, ceil(quantity / 8) for bits.
TExpectedReply ExpectedReadReply(quint8 deviceId, quint8 function, quint16 quantity);
// Code 20: sub-response length 1 + 2 × length, reference type 6, the registers.
TExpectedReply ExpectedFileRecordReply(quint8 deviceId, quint16 recordLength);
// Codes 5, 6, 15, 16 and 0x66: `address` 1-based as the caller gave it,
// `value` the value field sent (register value, 0xFF00 / 0, quantity, coil count).
TExpectedReply ExpectedWriteEcho(quint8 deviceId, quint8 function, quint16 address, quint16 value);

enum class TReplyOutcome : quint8 {
    roDeliver,    // the answer: fire the event
    roError,      // a valid reply that refuses the request: report errorCode now
    roIncomplete, // nothing decided yet: keep waiting
    roIgnored,    // an exception code that is not reported: drop the frame up to `end`
    roCorrupt,    // the answer's place holds a damaged frame (7, or 5 for an echo) or
                  // the answer's shape from another unit (9): a failed try, unless a
                  // valid answer follows while the line is still busy
};

struct TDecodeResult {
    TReplyOutcome outcome = TReplyOutcome::roIncomplete;
    int errorCode = 0;   // ModbusError value for roError and roCorrupt
    QString portNote;    // note for the port log, empty when none
    QByteArray data;     // read replies: the n data bytes as received
    QList<bool> coils;   // Read Coils: the unpacked coils
    int skipped = 0;     // bytes in front of the answer that formed no frame
    // Leading bytes that can never be the answer (frames that did not fit,
    // another unit's frames, and anything before them); the engine drops
    // them and keeps waiting.
    int dropped = 0;
    QList<QByteArray> droppedFrames; // those frames, for the log
    // Just past the frame the outcome is about (the answer, the refusal, the
    // ignored exception, the last damaged or foreign frame); 0 when none.
    int end = 0;
    // Where bytes begin that may still become the answer (an incomplete
    // frame shaped like it, or our unit id at the very end); -1 when none.
    int awaitingFrom = -1;
};

// Port-log notes.
inline const QString kNoteDeviceIdRead = QStringLiteral("DeviceID1 Error");
inline const QString kNoteDeviceIdWrite = QStringLiteral("DeviceID2 Error");
inline const QString kNoteNoValidResponse = QStringLiteral("NoValidResponse");

// Longest RTU frame a device can send: unit, function, byte count, 255 data bytes, CRC.
constexpr int kMaxReplyFrame = 260;

TDecodeResult DecodeReply(const QByteArray &buffer, const TExpectedReply &expected);

} // namespace qzm::modbus
