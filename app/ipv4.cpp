/*
 * Validates dotted IPv4 text with one octet pattern that rejects leading zeros such as 01 and
 * values over 255.
 */
#include "app/ipv4.h"

namespace
{
const QString kOctet = QStringLiteral("(25[0-5]|2[0-4]\\d|1\\d\\d|[1-9]?\\d)");
}

bool IsIPv4Address(const QString &text)
{
    static const QRegularExpression complete(QStringLiteral("^(%1\\.){3}%1$").arg(kOctet));
    return complete.match(text).hasMatch();
}

const QRegularExpression &IPv4Typing()
{
    static const QRegularExpression typing(QStringLiteral("^(%1\\.){0,3}%1?$").arg(kOctet));
    return typing;
}
