#pragma once

#include <QByteArray>
#include <QList>

// Complete RTU frames with a valid CRC in bytes heard on a line, whoever sent
// them: requests and replies of the functions this program knows, judged by
// the lengths their shapes allow (a fixed length, or the byte count they
// carry), so random bytes are almost never taken for a frame. Pure functions.
namespace qzm::modbus
{

struct TFoundFrames {
    QList<QByteArray> frames;
    // Bytes from the start of the input that are dealt with (frames and the
    // noise between them); the rest may still become a frame.
    qsizetype consumed = 0;
};

TFoundFrames FindFrames(const QByteArray &bytes);

} // namespace qzm::modbus
