#pragma once

// The one check of a configuration's values before it is written: every
// register of every block the write sends, against the ranges the device
// accepts. The window and qzm-cli both run it (through the sequencer) before
// anything reaches the device, so that a value the device would refuse
// never leaves half a configuration written.

#include <QString>

#include "device/configdiff.h"
#include "device/records.h"

namespace ConfigCheckText
{
// Field, its value as the form shows it, what the device accepts.
inline const QString OutOfRange =
    QStringLiteral("Nieprawidłowa wartość w konfiguracji: %1 = %2 (dozwolone: %3).\nNic nie zostało zapisane.");
inline const QString Between = QStringLiteral("od %1 do %2");
inline const QString ContinuousOr = QStringLiteral("%1 lub %2");
inline const QString ModeCodes = QStringLiteral("kody trybów od %1 do %2");
} // namespace ConfigCheckText

struct TConfigValueCheck {
    QString message; // empty when the device accepts every value
    TConfigField field; // the first field refused, with its register
    bool ok() const { return message.isEmpty(); }
};

// The first value the device would refuse, in the order the write sends
// them; `options` choose the factor written (tg or cos) and the captions.
// The hysteresis is left to the correction for the device's firmware, which
// runs once the firmware is known and always gives an accepted value.
TConfigValueCheck CheckConfigValues(const TConfig &cfg, const TConfigDiffOptions &options);
