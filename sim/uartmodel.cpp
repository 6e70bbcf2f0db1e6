#include "sim/uartmodel.h"

#include <vector>

namespace qzm::sim
{

namespace
{

bool ParityBit(unsigned value, int dataBits, char parity)
{
    int ones = 0;
    for (int b = 0; b < dataBits; ++b)
        ones += (value >> b) & 1;
    switch (parity) {
    case 'E':
        return ones % 2 != 0;
    case 'O':
        return ones % 2 == 0;
    case 'M':
        return true;
    default: // 'S'
        return false;
    }
}

std::vector<bool> Waveform(const QByteArray &bytes, const SerialLine &line)
{
    std::vector<bool> bits;
    for (const char c : bytes) {
        const unsigned value = std::uint8_t(c) & ((1u << line.dataBits) - 1);
        bits.push_back(false);
        for (int b = 0; b < line.dataBits; ++b)
            bits.push_back((value >> b) & 1);
        if (line.parity != 'N')
            bits.push_back(ParityBit(value, line.dataBits, line.parity));
        bits.push_back(true);
    }
    return bits;
}

} // namespace

QByteArray ReadAcrossLines(const QByteArray &bytes, const SerialLine &sender, const SerialLine &receiver)
{
    if (sender.baud <= 0 || receiver.baud <= 0)
        return {};
    const std::vector<bool> bits = Waveform(bytes, sender);
    // Time counts in units of 1 / (sender baud × receiver baud) seconds, so
    // both bit lengths are whole numbers and nothing is rounded.
    const long long senderBit = receiver.baud;
    const long long receiverBit = sender.baud;
    const long long end = (long long)bits.size() * senderBit;
    // Half a receiver bit counted in units of half a unit: times are doubled.
    const auto level = [&](long long doubledTime) {
        const long long index = doubledTime / (2 * senderBit);
        return index >= (long long)bits.size() || bits[std::size_t(index)];
    };
    const int frameBits = 1 + receiver.dataBits + (receiver.parity != 'N' ? 1 : 0) + 1;
    QByteArray out;
    long long t = 0; // doubled time from which a start bit is looked for
    while (t < 2 * end) {
        // The first low level at or after t.
        long long index = t / (2 * senderBit);
        if (level(t)) {
            ++index;
            while (index < (long long)bits.size() && bits[std::size_t(index)])
                ++index;
            if (index >= (long long)bits.size())
                break;
        }
        const long long start = std::max(t, index * 2 * senderBit);
        const auto sample = [&](int k) { return level(start + (2 * k + 1) * receiverBit); };
        if (sample(0)) {
            // A glitch shorter than half a bit: no start bit after all.
            t = start + receiverBit;
            continue;
        }
        unsigned value = 0;
        for (int b = 0; b < receiver.dataBits; ++b)
            value |= unsigned(sample(1 + b)) << b;
        bool ok = sample(frameBits - 1);
        if (receiver.parity != 'N')
            ok = ok && sample(1 + receiver.dataBits) == ParityBit(value, receiver.dataBits, receiver.parity);
        out.append(char(receiver.parity != 'N' && !ok ? 0 : value));
        t = start + (2 * (frameBits - 1) + 1) * receiverBit;
    }
    return out;
}

} // namespace qzm::sim
