#pragma once

#include <QByteArray>
#include <QChar>
#include <QString>

// The one rounding of a profile power for every text that shows it: the
// .pro file, the table, the CSV export, the number format of the Excel cell
// and the chart's point label. The exact power is raw * Multiplier
// ten-thousandths of a kW (kvar); texts show thousandths, and an exact half
// goes away from zero, the way a spreadsheet rounds a cell's value for its
// number format. So 0.0075 kW is "0.008" everywhere.

inline constexpr int ProfilePowerDecimals = 3;

// The exact power: at most 65535 * 65535 ten-thousandths, within 32 bits.
inline quint32 ProfilePowerTenThousandths(quint16 raw, quint16 multiplier)
{
    return quint32(raw) * multiplier;
}

// The power in thousandths as every text shows it.
quint32 ProfilePowerThousandths(quint32 tenThousandths);

// Its text with `decimal` as separator, right-aligned in at least `width`
// characters ("%6.3f" with width 6).
QString ProfilePowerText(quint32 tenThousandths, int width = 6, QChar decimal = QLatin1Char('.'));
inline QString ProfilePowerText(quint16 raw, quint16 multiplier)
{
    return ProfilePowerText(ProfilePowerTenThousandths(raw, multiplier));
}

// The same written at `p` (room for `width` or 16 characters, whichever is
// more); returns the end.
char *PutProfilePower(char *p, quint32 tenThousandths, int width, char decimal);

// The spreadsheet number format with as many decimals: "0.000".
QByteArray ProfilePowerNumberFormat();
