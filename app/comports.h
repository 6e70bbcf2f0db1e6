#pragma once

#include <QStringList>

#include <functional>

// Serial-port discovery: the port list of the connection panel is made of
// texts "COM " + number, sorted by number.
namespace ComPorts
{

// Raw entries of the system's serial-device map, one per port, each a port
// name such as "COM3" (Windows' map holds exactly these). Replaceable, so
// that tests can present any set of ports.
using TSystemPortSource = std::function<QStringList()>;

// Installs a source of port names; an empty function restores the system's.
void setSystemPortSource(TSystemPortSource source);

// The ports present: on Windows the COM names, elsewhere the serial devices
// that have a number under the serial-port number rule, plus the pinned
// ports whose device exists.
QStringList systemPortNames();

// "COM " + number of every entry holding "COM" followed by a number, sorted
// by number; duplicates stay, anything else is skipped.
QStringList GetSystemComPorts();

// With a positive count "COM 1" .. "COM count"; with 0 the system's ports.
QStringList GetComPortList(int count);

// Port number of a list text ("COM 7" -> 7), or -1 when the text holds none
// between 1 and 65535.
int GetComNumber(const QString &selectedText);

// Part of text before the first delimiter, or empty when there is none.
QString CopyBefore(const QString &text, const QString &delimiter);

// Index a list should select for text: its own index, else fallback when the
// list has more items than fallback, else -1 (nothing).
int IndexToSelect(const QStringList &items, const QString &text, int fallback);

} // namespace ComPorts
