#pragma once

// The line settings a client set on the pseudo-terminal. A pty carries bytes
// whatever speed and parity its ends ask for, so the simulator reads what the
// client's serial layer set (the terminal settings are the slave side's,
// shared by every descriptor of it) and answers only when they are its own.

#include <optional>

namespace qzm::sim
{

struct SerialLine {
    int baud = 0;
    char parity = 'N'; // N, E, O, M (mark) or S (space)
    int dataBits = 8;

    bool operator==(const SerialLine &) const = default;
};

enum class LineMatch {
    Same,
    OtherFrame, // same speed, other parity or data bits: the device's UART rejects the bytes
    OtherSpeed, // the device's UART reads garbage
};

LineMatch CompareLines(const SerialLine &client, const SerialLine &device);

// The settings of the terminal behind `fd` (either end of a pty); nothing
// when they cannot be read.
std::optional<SerialLine> ReadSerialLine(int fd);
// Sets speed, parity and data bits of the terminal behind `fd`, the rest as
// it is; false when refused.
bool WriteSerialLine(int fd, const SerialLine &line);

} // namespace qzm::sim
