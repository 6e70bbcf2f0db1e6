/*
 * Decides, from one seeded Mersenne Twister, whether each reply is harmed and how, and describes
 * the outcome as text. Each call of next draws its random numbers in a fixed order, so the same
 * seed and the same sequence of replies reproduce the same damage.
 */
#include "sim/linechaos.h"

#include "sim/rtuframe.h"

namespace qzm::sim
{

namespace
{

constexpr int kHarms = 7;
constexpr int kMaxNoise = 16;
constexpr int kMaxSplitPauseMs = 20;
// Twice: the copy follows at once (in the same write) or up to this much later.
constexpr int kMaxTwiceGapMs = 5;

} // namespace

QString LineDamage::describe() const
{
    switch (harm) {
    case LineHarm::None:
        return QStringLiteral("none");
    case LineHarm::Drop:
        return QStringLiteral("dropped");
    case LineHarm::FlipBit:
        return QStringLiteral("a bit flipped");
    case LineHarm::NoiseInFront:
        return QStringLiteral("noise in front");
    case LineHarm::ForeignInFront:
        return QStringLiteral("another unit's frame in front");
    case LineHarm::Twice:
        return QStringLiteral("sent twice, %1 ms apart").arg(gapMs);
    case LineHarm::Split:
        return QStringLiteral("split after %1 bytes, %2 ms pause").arg(splitAt).arg(gapMs);
    case LineHarm::AfterTimeout:
        return QStringLiteral("sent %1 ms late").arg(gapMs);
    }
    // Reached only for values outside the enumerators.
    return {};
}

LineChaos::LineChaos(quint32 seed, int perMille, int lateMs) : rng_(seed), perMille_(perMille), lateMs_(lateMs) {}

QByteArray LineChaos::noise(int count)
{
    QByteArray bytes(count, '\0');
    // Each byte is uniform over 0..255.
    for (char &b : bytes)
        b = char(below(256));
    return bytes;
}

LineDamage LineChaos::next(const QByteArray &reply, int unit)
{
    LineDamage d;
    d.bytes = reply;
    // One draw per reply whatever happens, so a seed replays the same line.
    const int roll = below(1000);
    // Both draws happen before the checks below, so unharmed replies advance the generator as
    // harmed ones do. Example: perMille 50 harms rolls 0..49, about one reply in twenty; kind 0..6
    // picks the case, and 6 lands in default.
    const int kind = below(kHarms);
    // Replies shorter than two bytes pass unharmed.
    if (roll >= perMille_ || reply.size() < 2)
        return d;
    switch (kind) {
    case 0:
        d.harm = LineHarm::Drop;
        break;
    case 1: {
        d.harm = LineHarm::FlipBit;
        // Example: bit 13 flips bit 5 of byte 1.
        const int bit = below(int(reply.size()) * 8);
        d.bytes[bit / 8] = char(quint8(d.bytes[bit / 8]) ^ (1 << (bit % 8)));
        break;
    }
    case 2:
        d.harm = LineHarm::NoiseInFront;
        d.bytes.prepend(noise(1 + below(kMaxNoise)));
        break;
    case 3: {
        d.harm = LineHarm::ForeignInFront;
        // Drops the two CRC bytes, gives the copy another unit id and recomputes the CRC: unit 5
        // becomes 6, unit 247 becomes 1.
        QByteArray foreign = reply.left(reply.size() - 2);
        foreign[0] = char(unit % 247 + 1);
        d.bytes.prepend(WithCrc(foreign));
        break;
    }
    case 4:
        d.harm = LineHarm::Twice;
        d.gapMs = below(kMaxTwiceGapMs + 1);
        break;
    case 5:
        d.harm = LineHarm::Split;
        // 1..size-1, so both parts are non-empty.
        d.splitAt = 1 + below(int(reply.size()) - 1);
        d.gapMs = 1 + below(kMaxSplitPauseMs);
        break;
    default:
        d.harm = LineHarm::AfterTimeout;
        d.gapMs = lateMs_;
        break;
    }
    return d;
}

} // namespace qzm::sim
