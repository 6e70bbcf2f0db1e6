/*
 * Line-setting helpers: speed membership, parity read from a frame string, and transmission time.
 */
#include "app/linesettings.h"

#include <algorithm>

namespace LineSettings
{

bool IsSpeed(int speed)
{
    return std::find(std::begin(Speeds), std::end(Speeds), speed) != std::end(Speeds);
}

TParity ParityOfFrame(const QString &frame, TParity current)
{
    if (frame.size() < 2)
        return current;
    switch (frame.at(1).toLatin1()) {
    case 'N':
        return TParity::pNone;
    case 'O':
        return TParity::pOdd;
    case 'E':
        return TParity::pEven;
    case 'M':
        return TParity::pMark;
    case 'S':
        return TParity::pSpace;
    default:
        return current;
    }
}

int BitsPerByte(const QString &frame)
{
    // An unrecognised frame falls back to pNone and counts 10 bits.
    return ParityOfFrame(frame) == TParity::pNone ? 10 : 11;
}

std::chrono::microseconds BytesTime(int bytes, int speed, const QString &frame)
{
    if (speed <= 0)
        return std::chrono::microseconds(0);
    // For example, 8 bytes of 8E1 at 9600 is 88 bits: 88,000,000 / 9600 = 9166.7, rounded up to
    // 9167 µs. A speed of zero or below gives zero.
    const long long bits = (long long)bytes * BitsPerByte(frame);
    return std::chrono::microseconds((bits * 1000000 + speed - 1) / speed);
}

} // namespace LineSettings
