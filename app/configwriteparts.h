#pragma once

// A configuration write sends sixteen blocks one after another: the first
// (write unlock and, for tg, the power factor), the rest of the control
// settings, language and display, the twelve outputs, and last the RS-485
// parameters with the work mode. When it stops part-way the operator must
// know which of them the device has and which not.

#include <QString>
#include <QStringList>

namespace ConfigWriteParts
{

inline constexpr int FirstBlock = 0;
inline constexpr int ControlBlock = 1;
inline constexpr int DisplayBlock = 2;
inline constexpr int FirstOutputBlock = 3;
inline constexpr int ConnectionBlock = 15;
inline constexpr int BlockCount = 16;

// The parts the device confirmed and the parts it did not, in the order
// they are written, after `confirmed` blocks; tg tells whether the first
// block carried the power factor.
QStringList Written(int confirmed, bool tg);
QStringList NotWritten(int confirmed, bool tg);

// "Zapisano: regulacja, wyświetlacz, wyjścia 1–3. Nie zapisano: wyjścia 4–12,
// parametry RS485." — or that nothing was written.
QString Text(int confirmed, bool tg);

} // namespace ConfigWriteParts
