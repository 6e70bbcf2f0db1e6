#pragma once

#include <QSerialPort>

// Sets the parity of an open serial port completely: the parity bits of the
// line (none left over from the port's previous user, such as the mark/space
// flag) and the check of every received byte, which Qt leaves off. A byte
// that fails its parity or framing then arrives as 0x00, so the frame fails
// its CRC at once instead of passing a wrong bit on. Returns false when the
// system refused; does nothing where the port is not a POSIX terminal.
bool ApplySerialParity(qintptr handle, QSerialPort::Parity parity);
