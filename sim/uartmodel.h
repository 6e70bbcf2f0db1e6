#pragma once

// What a UART reads from bytes another UART sent with other settings: the
// garbage of a wrong speed, bit by bit. Start bit, data bits least
// significant first, the parity bit, one stop bit; each bit sampled in its
// middle, a new byte started by the first low level after the stop bit.

#include "sim/ptylinecheck.h"

#include <QByteArray>

namespace qzm::sim
{

// `bytes` sent back to back on `sender`'s line as `receiver` reads them. A
// receiver with parity delivers a byte with a parity or framing error as 0x00
// (the parity check on, as serial layers set it with parity); without parity
// it delivers the bits it sampled.
QByteArray ReadAcrossLines(const QByteArray &bytes, const SerialLine &sender, const SerialLine &receiver);

} // namespace qzm::sim
