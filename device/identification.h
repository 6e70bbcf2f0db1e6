#pragma once

// Identification of the connected device as the status bar shows it.

#include <QString>

#include "device/records.h"

// "major.minor.patch" of bits 23..16, 15..8 and 7..0.
QString FwVersionToStr(quint32 firmwareVersion);

// "021-1234567": the serial number with three and seven digits; empty when
// both words are all ones (nothing stored).
QString SerialNumberDigits(quint16 snPrefix, quint32 sn);
// Status bar panel 1: the serial number with three and seven digits, or no
// number when both words are all ones (nothing stored).
QString SerialNumberText(quint16 snPrefix, quint32 sn);
// Panel 2: firmware version.
QString FirmwareText(quint32 firmwareVersion);
// Panel 3: production date, or the bare caption when it is not a valid date.
QString ProductionDateText(const TProductionDate &date);
// Panel 4: time of the last clock synchronisation, or the bare caption when it
// is not a valid date and time.
QString LastSyncText(const TLastSyncDateTime &sync);

// Panel 1 of an identification block.
inline QString SerialNumberText(const TOnline &online)
{
    return SerialNumberText(online.SNPrefix, online.SN);
}
