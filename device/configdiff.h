#pragma once

// What a configuration write would change on the device: every field that
// differs between the device's configuration and the one to be written, in
// the form's own words and units. The window's dialog and qzm-cli both show
// this list; the configuration report lists the same fields of one
// configuration.

#include <QList>
#include <QString>

#include "device/configconv.h"
#include "device/records.h"

struct TConfigChange {
    QString field;  // "Napięcie znam. baterii [V]", "Wyjście 3: Tryb pracy", ...
    QString before; // as the form would show the device's value
    QString after;  // as the form would show the value to be written
};

struct TConfigDiffOptions {
    bool tgEntry = true;   // the power factor as tg (true) or cos, as the form shows it
    int fwIndex = fw130;   // the firmware presentation (hysteresis, output parameters)
};

// The fields a configuration write sends (control, connection and work mode,
// language and display, the twelve outputs), in form order; the clock is not
// written by it and not compared. `target` holds the values as they will be
// written (hysteresis already corrected for the device's firmware). A field
// that means something else on the device (another display mode, another
// output mode) shows there as ConfigDiffText::NotApplicable.
QList<TConfigChange> CompareConfigs(const TConfig &device, const TConfig &target, const TConfigDiffOptions &options);

// One field of a configuration in the form's words: its caption (without
// the colon, with its unit) and its value as the form shows it.
struct TConfigField {
    int output = -1; // 0..11 for a field of that output, -1 for the others
    int reg = 0;     // the holding register that carries the value
    QString label;   // "Napięcie znam. baterii [V]", "Tryb pracy", ...
    QString value;
};

// Every register a write of the configuration sends (but the unlock word)
// as a field, in form order; an output's parameters under the captions of
// its own mode, including rows the form hides for the firmware.
QList<TConfigField> ListConfigFields(const TConfig &cfg, const TConfigDiffOptions &options);

// The form's field that holding register `reg` carries when it holds
// `value` in `cfg` (a display parameter is a screen or a time by the
// display mode, an output's fifth parameter a power or a threshold by its
// mode). Registers the form does not edit get a name of their own, any
// other "Rejestr N".
TConfigField ConfigFieldForRegister(int reg, quint16 value, const TConfig &cfg, const TConfigDiffOptions &options);

// "Wyjście 3: Tryb pracy" for an output's field, the label otherwise.
QString ConfigFieldName(const TConfigField &field);

// One line per change: "field: before → after".
QString FormatConfigChanges(const QList<TConfigChange> &changes);

namespace ConfigDiffText
{
inline const QString NoChanges = QStringLiteral("Konfiguracja w urządzeniu jest taka sama jak zapisywana.");
inline const QString NoChangesAsk = NoChanges + QStringLiteral("\r\nCzy mimo to zapisać?");
inline const QString Arrow = QStringLiteral(" → ");
// A field that has no meaning in that configuration.
inline const QString NotApplicable = QStringLiteral("—");
// A value outside the form's list.
inline const QString OutsideList = QStringLiteral("%1 (spoza listy)");
inline const QString Register = QStringLiteral("Rejestr %1");
} // namespace ConfigDiffText
