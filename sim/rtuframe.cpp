/*
 * Cuts the simulator's incoming byte stream into Modbus RTU request frames and builds the pieces
 * of a reply. RequestSplitter::next asks RequestLength for a frame's length from its function
 * code, waits until that many bytes are buffered, then checks the frame with HasValidCrc. WithCrc,
 * Word, AppendWord and ExceptionPdu serve the reply side: register words go high byte first, and
 * the CRC goes low byte first.
 */
#include "sim/rtuframe.h"

#include "modbus/crc16.h"
#include "sim/simregisters.h"

namespace qzm::sim
{

namespace
{

// No request of ours is longer: 9 bytes of head, 246 data bytes at most.
constexpr int kMaxFrame = 256;
constexpr int kMinFrame = 4; // unit id, function code, CRC

std::uint16_t CrcOf(const QByteArray &bytes, int count)
{
    return qzm::modbus::ModbusCRC16(reinterpret_cast<const std::uint8_t *>(bytes.constData()), std::size_t(count));
}

} // namespace

int RequestLength(const QByteArray &buffer)
{
    if (buffer.size() < 2)
        return 0;
    // The function code is byte 1, after the unit id.
    switch (std::uint8_t(buffer[1])) {
    case fcReadCoils:
    case fcReadDiscreteInputs:
    case fcReadHoldingRegs:
    case fcReadInputRegs:
    case fcWriteSingleCoil:
    case fcWriteSingleReg:
    case fcWriteSingleSpecialReg:
        return 8;
    case fcWriteMultiCoils:
    case fcWriteMultiRegs:
        // A multi-write head is unit id, function, address, count and byte count, which is 7
        // bytes, so the frame is 9 plus byte 6: writing 2 registers gives byte count 4 and a
        // 13-byte frame.
        return buffer.size() < 7 ? 0 : 9 + std::uint8_t(buffer[6]);
    case fcReadFileRecord:
        // Unit id, function, byte count 7, one 7-byte sub-request, then the CRC.
        return 12;
    default:
        return -1;
    }
}

bool HasValidCrc(const QByteArray &frame)
{
    if (frame.size() < kMinFrame)
        return false;
    const int n = int(frame.size()) - 2;
    const std::uint16_t crc = CrcOf(frame, n);
    return std::uint8_t(frame[n]) == (crc & 0xFF) && std::uint8_t(frame[n + 1]) == (crc >> 8);
}

QByteArray WithCrc(QByteArray frame)
{
    const std::uint16_t crc = CrcOf(frame, int(frame.size()));
    frame.append(char(crc & 0xFF));
    frame.append(char(crc >> 8));
    return frame;
}

std::uint16_t Word(const QByteArray &bytes, int offset)
{
    return std::uint16_t((std::uint8_t(bytes[offset]) << 8) | std::uint8_t(bytes[offset + 1]));
}

void AppendWord(QByteArray &bytes, std::uint16_t value)
{
    bytes.append(char(value >> 8));
    bytes.append(char(value & 0xFF));
}

QByteArray ExceptionPdu(std::uint8_t function, std::uint8_t code)
{
    QByteArray pdu;
    pdu.append(char(function | 0x80));
    pdu.append(char(code));
    return pdu;
}

// A fixed-length frame with a bad CRC is removed whole and counted, and the loop goes on to the
// bytes behind it. For an unknown code, every prefix from 4 bytes up is tried.
std::optional<QByteArray> RequestSplitter::next()
{
    for (;;) {
        const int length = RequestLength(buffer_);
        if (length == 0)
            return std::nullopt;
        if (length > 0) {
            if (buffer_.size() < length)
                return std::nullopt;
            QByteArray frame = buffer_.left(length);
            buffer_.remove(0, length);
            if (HasValidCrc(frame))
                return frame;
            ++dropped_;
            continue;
        }
        // Unknown function code: the frame ends at the first matching CRC.
        for (int n = kMinFrame; n <= buffer_.size() && n <= kMaxFrame; ++n) {
            if (HasValidCrc(buffer_.left(n))) {
                QByteArray frame = buffer_.left(n);
                buffer_.remove(0, n);
                return frame;
            }
        }
        // No prefix of up to 256 bytes ends in a matching CRC, so the buffer holds no frame. It is
        // emptied and counted as one drop.
        if (buffer_.size() >= kMaxFrame) {
            buffer_.clear();
            ++dropped_;
        }
        return std::nullopt;
    }
}

} // namespace qzm::sim
