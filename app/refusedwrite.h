#pragma once

// Exception 3 to a write reads "illegal address" in the message table, but
// from this device it means a value outside the range it accepts. The line
// that follows the message names the register, the value and the field of
// the form.

#include <QList>
#include <QString>

#include "device/configdiff.h"
#include "device/records.h"

// The cause line for a refused write of `values` from register `start`;
// `cfg` is the configuration the values came from (for the field names).
// One register names its value; a block lists each value, since the reply
// does not say which one the device refused.
QString RefusedWriteCause(quint16 start, const QList<quint16> &values, const TConfig &cfg,
                          const TConfigDiffOptions &options);

// The form's field that a holding register of the configuration belongs
// to, as the list of changes names it ("Wyjście 3: Tryb pracy"); empty for
// registers no field shows (write unlock, commands, clock) and for output
// parameters the output's mode does not use.
QString ConfigRegisterField(int reg, const TConfig &cfg, const TConfigDiffOptions &options);
