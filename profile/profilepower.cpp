/*
 * Rounds an exact power from ten-thousandths to thousandths and writes it as fixed text in integer
 * arithmetic, with no floating point.
 */
#include "profile/profilepower.h"

#include <algorithm>

quint32 ProfilePowerThousandths(quint32 tenThousandths)
{
    // E.g. 75 ten-thousandths: 7, plus 1 for the remainder 5, is 8 thousandths.
    return tenThousandths / 10 + (tenThousandths % 10 >= 5 ? 1 : 0);
}

char *PutProfilePower(char *p, quint32 tenThousandths, int width, char decimal)
{
    static_assert(ProfilePowerDecimals == 3);
    quint32 value = ProfilePowerThousandths(tenThousandths);
    char digits[16];
    char *const end = digits + sizeof digits;
    char *q = end;
    // Filled backwards from the buffer's end: three decimals, the separator, then at least one
    // whole digit, so 8 becomes "0.008".
    for (int i = 0; i < ProfilePowerDecimals; ++i) {
        *--q = char('0' + value % 10);
        value /= 10;
    }
    *--q = decimal;
    do {
        *--q = char('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (auto length = int(end - q); length < width; ++length)
        *p++ = ' ';
    return std::copy(q, end, p);
}

QString ProfilePowerText(quint32 tenThousandths, int width, QChar decimal)
{
    char buf[48];
    // The clamp keeps the padding within the 48-character buffer.
    const char *end = PutProfilePower(buf, tenThousandths, std::clamp(width, 0, 32), char(decimal.toLatin1()));
    return QString::fromLatin1(buf, end - buf);
}

QByteArray ProfilePowerNumberFormat()
{
    return QByteArray("0.") + QByteArray(ProfilePowerDecimals, '0');
}
