/*
 * Formats the connected device's identification for the status bar panels: serial number, firmware
 * version, production date and last clock synchronisation, each falling back to a bare caption
 * when no valid value is stored.
 */
#include "device/identification.h"

#include <QDate>
#include <QTime>

namespace
{

const QString SerialNumberFmt = QStringLiteral("Nr: %1");
const QString SerialNumberNone = QStringLiteral("Nr: ");
const QString FirmwareFmt = QStringLiteral("Fw.: %1");
const QString ProductionDateFmt = QStringLiteral("Data produkcji: %1");
const QString ProductionDateNone = QStringLiteral("Data produkcji:");
const QString SyncFmt = QStringLiteral("Synch.: %1");
const QString SyncNone = QStringLiteral("Synchronizacja:");

// Both words all ones, in prefix and serial, mean that no serial number is stored.
constexpr quint16 NoSNPrefix = 0xFFFF;
constexpr quint32 NoSN = 0xFFFFFFFF;

bool validDate(int y, int m, int d)
{
    // Limits the year to 1..9999 so that the four-digit date format holds; QDate alone accepts
    // wider years.
    return y >= 1 && y <= 9999 && QDate::isValid(y, m, d);
}

QString dateText(int y, int m, int d)
{
    return QString::asprintf("%04d-%02d-%02d", y, m, d);
}

} // namespace

QString FwVersionToStr(quint32 v)
{
    // Bits above 23 are ignored; for example 0x010300 gives "1.3.0".
    return QString::asprintf("%d.%d.%d", int((v >> 16) & 0xFF), int((v >> 8) & 0xFF), int(v & 0xFF));
}

QString SerialNumberDigits(quint16 snPrefix, quint32 sn)
{
    // Both words must be all ones; one alone is still formatted.
    if (snPrefix == NoSNPrefix && sn == NoSN)
        return {};
    // Unsigned: a serial of all ones with a real prefix is shown as stored.
    return QStringLiteral("%1-%2").arg(snPrefix, 3, 10, QLatin1Char('0')).arg(sn, 7, 10, QLatin1Char('0'));
}

QString SerialNumberText(quint16 snPrefix, quint32 sn)
{
    const QString digits = SerialNumberDigits(snPrefix, sn);
    return digits.isEmpty() ? SerialNumberNone : SerialNumberFmt.arg(digits);
}

QString FirmwareText(quint32 firmwareVersion)
{
    return FirmwareFmt.arg(FwVersionToStr(firmwareVersion));
}

QString ProductionDateText(const TProductionDate &date)
{
    if (!validDate(date.Year, date.Month, date.Day))
        return ProductionDateNone;
    return ProductionDateFmt.arg(dateText(date.Year, date.Month, date.Day));
}

QString LastSyncText(const TLastSyncDateTime &sync)
{
    // No seconds are stored, so the time is checked with seconds set to zero.
    if (!validDate(sync.Year, sync.Month, sync.Day) || !QTime::isValid(sync.Hour, sync.Minute, 0))
        return SyncNone;
    return SyncFmt.arg(dateText(sync.Year, sync.Month, sync.Day) +
                       QString::asprintf(" %02d:%02d", int(sync.Hour), int(sync.Minute)));
}
