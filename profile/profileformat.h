#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

// printf-style number texts ("%6.3f", "%5d") with '.' as decimal separator
// whatever the process locale, and fast enough for whole profile files.

// Fixed notation with `decimals` places, right-aligned in at least `width`
// characters; an exact half at the last place rounds away from zero.
QString FormatFixed(double value, int width, int decimals);
// Decimal integer right-aligned in at least `width` characters.
QString FormatInt(int value, int width = 1);

// The same, appended to ASCII text.
void AppendFixed(QByteArray &out, double value, int width, int decimals);
void AppendInt(QByteArray &out, int value, int width = 1);
// "YYYY-mm-dd hh:nn" of a valid date-time.
void AppendDateTime(QByteArray &out, const QDateTime &dateTime);
