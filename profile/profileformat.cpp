/*
 * Builds printf-style number and date texts with std::to_chars, so '.' is the separator whatever
 * the locale. AppendFixed first rounds an exact half away from zero, then right-aligns the digits
 * through appendPadded. FormatFixed and FormatInt wrap the Append functions and return the ASCII
 * result as a QString.
 */
#include "profile/profileformat.h"

#include <charconv>
#include <cmath>

namespace
{

// Spaces go before the text, so it ends right-aligned; a text longer than width is kept whole,
// never cut.
void appendPadded(QByteArray &out, const char *first, const char *last, int width)
{
    const auto length = int(last - first);
    if (length < width)
        out.append(width - length, ' ');
    out.append(first, length);
}

// A value wider than `digits`, such as the year 10000, is written whole.
void appendZeroPadded(QByteArray &out, int value, int digits)
{
    char buf[16];
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    const auto length = int(res.ptr - buf);
    if (length < digits)
        out.append(digits - length, '0');
    out.append(buf, length);
}

} // namespace

void AppendFixed(QByteArray &out, double value, int width, int decimals)
{
    // Infinities, NaN and decimal counts outside 0..15 take printf's own text instead.
    if (!std::isfinite(value) || decimals < 0 || decimals > 15) {
        out.append(QString::asprintf("%*.*f", width, decimals, value).toLatin1());
        return;
    }
    // An exact half at the last place rounds away from zero, as the
    // program's number texts always did (printf would go to even).
    const double scale = std::pow(10.0, decimals);
    const double scaled = std::abs(value) * scale;
    const double whole = std::floor(scaled);
    // The half must be exact: fma yields the rounding error of the product, which must be zero.
    // Scaled values of 2^52 or more have no halves. E.g. 2.5 with 0 decimals gives scaled 2.5 and
    // whole 2, so the value becomes 3.
    if (scaled - whole == 0.5 && std::fma(std::abs(value), scale, -scaled) == 0.0 && scaled < 0x1p52)
        value = std::copysign((whole + 1) / scale, value);

    char buf[400]; // the longest double in fixed notation fits
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    // to_chars reports an error only for a short buffer; printf then writes the value as adjusted
    // above.
    if (res.ec != std::errc()) {
        out.append(QString::asprintf("%*.*f", width, decimals, value).toLatin1());
        return;
    }
    appendPadded(out, buf, res.ptr, width);
}

void AppendInt(QByteArray &out, int value, int width)
{
    char buf[16];
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    appendPadded(out, buf, res.ptr, width);
}

void AppendDateTime(QByteArray &out, const QDateTime &dateTime)
{
    const QDate d = dateTime.date();
    const QTime t = dateTime.time();
    appendZeroPadded(out, d.year(), 4);
    out.append('-');
    appendZeroPadded(out, d.month(), 2);
    out.append('-');
    appendZeroPadded(out, d.day(), 2);
    out.append(' ');
    appendZeroPadded(out, t.hour(), 2);
    out.append(':');
    appendZeroPadded(out, t.minute(), 2);
}

QString FormatFixed(double value, int width, int decimals)
{
    QByteArray out;
    AppendFixed(out, value, width, decimals);
    return QString::fromLatin1(out);
}

QString FormatInt(int value, int width)
{
    QByteArray out;
    AppendInt(out, value, width);
    return QString::fromLatin1(out);
}
