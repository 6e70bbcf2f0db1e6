#include "modbus/framefinder.h"

#include "modbus/crc16.h"

namespace qzm::modbus
{

namespace
{

// The longest frame: unit, function, byte count, 255 bytes, CRC; more
// bytes than that after a start cannot make it a frame.
constexpr qsizetype kLongest = 260;

bool CrcFits(const QByteArray &bytes, qsizetype at, qsizetype length)
{
    if (length < 4)
        return false;
    const auto *data = reinterpret_cast<const std::uint8_t *>(bytes.constData() + at);
    const std::uint16_t crc = ModbusCRC16(data, std::size_t(length - 2));
    return data[length - 2] == (crc & 0xFF) && data[length - 1] == (crc >> 8);
}

// The lengths a frame starting at `at` may have (0 where a byte needed to
// tell is not there yet).
QList<qsizetype> Lengths(const QByteArray &bytes, qsizetype at)
{
    const qsizetype left = bytes.size() - at;
    if (left < 2)
        return {};
    const int unit = std::uint8_t(bytes[at]);
    const int function = std::uint8_t(bytes[at + 1]);
    if (unit < 1 || unit > 247)
        return {};
    const auto byteAt = [&](qsizetype k) { return left > k ? qsizetype(std::uint8_t(bytes[at + k])) : -1; };
    const auto counted = [&](qsizetype k, qsizetype extra) { return byteAt(k) < 0 ? 0 : byteAt(k) + extra; };
    if (function & 0x80)
        return {5};
    switch (function) {
    case 1:
    case 2:
    case 3:
    case 4:
        return {8, counted(2, 5)};
    case 5:
    case 6:
    case 0x66:
        return {8};
    case 15:
    case 16:
        return {8, counted(6, 9)};
    case 20:
        return {counted(2, 5)};
    default:
        return {};
    }
}

} // namespace

TFoundFrames FindFrames(const QByteArray &bytes)
{
    TFoundFrames found;
    qsizetype at = 0;
    qsizetype undecided = -1; // first start that may still grow into a frame
    while (at < bytes.size()) {
        bool taken = false;
        for (const qsizetype length : Lengths(bytes, at)) {
            if (length == 0 || at + length > bytes.size()) {
                if (undecided < 0 && bytes.size() - at < kLongest)
                    undecided = at;
                continue;
            }
            if (CrcFits(bytes, at, length)) {
                found.frames << bytes.mid(at, length);
                at += length;
                undecided = -1;
                taken = true;
                break;
            }
        }
        if (!taken) {
            // A last byte alone may be the unit id of a frame to come.
            const int unit = std::uint8_t(bytes[at]);
            if (bytes.size() - at < 2 && unit >= 1 && unit <= 247 && undecided < 0)
                undecided = at;
            ++at;
        }
    }
    found.consumed = undecided < 0 ? bytes.size() : undecided;
    return found;
}

} // namespace qzm::modbus
