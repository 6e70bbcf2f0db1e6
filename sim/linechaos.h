#pragma once

// The chaos fault: a seeded choice of which replies a noisy line spoils and how.

#include <QByteArray>
#include <QString>

#include <random>

namespace qzm::sim
{

enum class LineHarm { None, Drop, FlipBit, NoiseInFront, ForeignInFront, Twice, Split, AfterTimeout };

// What happens to one reply on the way. `bytes` is what to send (the reply,
// changed or with something in front); Twice sends it again `gapMs` later,
// Split sends the first `splitAt` bytes, then the rest `gapMs` later;
// AfterTimeout sends it `gapMs` after the request arrived.
struct LineDamage {
    LineHarm harm = LineHarm::None;
    QByteArray bytes;
    int splitAt = 0;
    int gapMs = 0;
    QString describe() const;
};

class LineChaos
{
public:
    // `perMille` replies in a thousand are harmed; those sent after the
    // time-out are `lateMs` late.
    LineChaos(quint32 seed, int perMille, int lateMs);

    // The fate of the next reply (unit id, PDU, CRC) of unit `unit`.
    LineDamage next(const QByteArray &reply, int unit);

private:
    int below(int n) { return int(rng_() % quint32(n)); }
    QByteArray noise(int count);

    std::mt19937 rng_;
    int perMille_;
    int lateMs_;
};

} // namespace qzm::sim
