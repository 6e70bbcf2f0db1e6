/*
 * Converts between form text and numbers. ParseNumber reads with the C locale after trimming and
 * rejects non-finite results; NumberOr and SpinValue build on the two parsers. The integer
 * roundings share one template that rounds with std::nearbyint and clamps to the target type.
 * FormatUpTo3 trims the text QString::number produces.
 */
#include "device/numbertext.h"

#include <QLocale>

#include <cmath>
#include <limits>

namespace
{

template <class T> T roundClamped(double value)
{
    if (!std::isfinite(value))
        return 0;
    // Under the default rounding mode halves go to even: 2.5 gives 2, 3.5 gives 4.
    const double r = std::nearbyint(value);
    // Compared as double before the cast, because converting an out-of-range double to an integer
    // is undefined; 40000.0 into qint16 gives 32767.
    if (r < std::numeric_limits<T>::min())
        return std::numeric_limits<T>::min();
    if (r > std::numeric_limits<T>::max())
        return std::numeric_limits<T>::max();
    return T(r);
}

} // namespace

bool ParseNumber(const QString &text, double &value)
{
    bool ok = false;
    const double v = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

double NumberOr(const QString &text, double fallback)
{
    double v = fallback;
    return ParseNumber(text, v) ? v : fallback;
}

bool ParseInteger(const QString &text, int &value)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (ok)
        value = v;
    return ok;
}

int SpinValue(const QString &text, int minimum, int maximum)
{
    int v = minimum;
    if (!ParseInteger(text, v))
        return minimum;
    return qBound(minimum, v, maximum);
}

qint16 RoundToInt16(double value)
{
    return roundClamped<qint16>(value);
}

quint16 RoundToUInt16(double value)
{
    return roundClamped<quint16>(value);
}

QString FormatFixed3(double value)
{
    return QString::number(value, 'f', 3);
}

QString FormatFixed1(double value)
{
    return QString::number(value, 'f', 1);
}

QString FormatUpTo3(double value)
{
    QString s = QString::number(value, 'f', 3);
    // Strips trailing zeros, then a bare point, then the sign of a rounded negative zero: 12.500
    // gives "12.5", 10.000 gives "10", and -0.0004 gives "-0.000", then "-0", then "0".
    while (s.endsWith(QLatin1Char('0')))
        s.chop(1);
    if (s.endsWith(QLatin1Char('.')))
        s.chop(1);
    if (s == QLatin1String("-0"))
        s = QStringLiteral("0");
    return s;
}

double RoundHalfEven(double value)
{
    return std::nearbyint(value);
}

qint32 RoundToInt32(double value)
{
    return roundClamped<qint32>(value);
}
