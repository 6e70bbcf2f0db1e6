#pragma once

#include <QMap>
#include <QString>

// Serial ports are known to the program by number ("COM n"), as on Windows.
// On other systems the number maps to a device by one fixed rule:
//
//   1 ..  99  ->  /dev/ttyS{n-1}
//   100 .. 199 ->  /dev/ttyUSB{n-100}
//   200 .. 299 ->  /dev/ttyACM{n-200}
//
// and any number can be pinned to an arbitrary device (a pseudo-terminal, a
// /dev/serial/by-id path) in the [SerialPorts] section of the settings file,
// e.g. "COM 40=/dev/pts/3". A pinned number wins over the rule.
namespace SerialPortNames {

// Pinned ports, number -> device path; set once from the settings file.
void setPinnedPorts(const QMap<int, QString> &pinned);
QMap<int, QString> pinnedPorts();

// Device name (or path) that QSerialPort opens for a port number.
QString deviceForNumber(int comNumber);

// Port number of a device name or path, or 0 when it has none under the rule
// and is not pinned.
int numberForDevice(const QString &device);

// Parses "COM 3", "COM3", "3" or a device path to a port number (0 when
// unknown); a path not covered by the rule or the pins is pinned to a free
// number from 300 upward so it can still be selected.
int parsePortArgument(const QString &text);

} // namespace SerialPortNames
