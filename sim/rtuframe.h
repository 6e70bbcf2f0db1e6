#pragma once

// RTU framing on the simulator's side: where a request ends, the CRC, and the
// reply frames.

#include <QByteArray>

#include <cstdint>
#include <optional>

namespace qzm::sim
{

// Frame length a buffered request will have, judged by its function code:
// 0 while too few bytes are there to tell, -1 when the function code does not
// give a length (then the frame ends where a CRC matches).
int RequestLength(const QByteArray &buffer);

bool HasValidCrc(const QByteArray &frame);
// The frame with its CRC appended, low byte first.
QByteArray WithCrc(QByteArray frame);

std::uint16_t Word(const QByteArray &bytes, int offset);
void AppendWord(QByteArray &bytes, std::uint16_t value);

QByteArray ExceptionPdu(std::uint8_t function, std::uint8_t code);

// Cuts a byte stream into request frames. Frames with a bad CRC are dropped
// whole; a request of unknown length is cut where a CRC matches.
class RequestSplitter
{
public:
    void append(const QByteArray &bytes) { buffer_.append(bytes); }
    // The next complete frame with a valid CRC (unit id, PDU, CRC).
    std::optional<QByteArray> next();
    void clear() { buffer_.clear(); }
    bool isEmpty() const { return buffer_.isEmpty(); }
    int droppedFrames() const { return dropped_; }

private:
    QByteArray buffer_;
    int dropped_ = 0;
};

} // namespace qzm::sim
