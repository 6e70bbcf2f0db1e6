#pragma once

// The device's configuration saved before a write changes it: one .qzm per
// write, never deleted by the program, in Kopie/<serial>/<date_time>.qzm.

#include <QDateTime>
#include <QString>

#include "device/records.h"

namespace ConfigBackupText
{
inline const QString Folder = QStringLiteral("Kopie");
inline const QString NoSerial = QStringLiteral("bez-numeru");
inline const QString SaveFailed =
    QStringLiteral("Nie można zapisać kopii konfiguracji urządzenia (%1): %2\nZapis do urządzenia nie został "
                   "rozpoczęty.");
inline const QString FolderFailed = QStringLiteral("nie można utworzyć folderu");
} // namespace ConfigBackupText

// Saves the configuration (with no manual-switching flags) as a new file
// Kopie/<serial>/<YYYY-MM-DD_hh-mm-ss>.qzm under `root`. A name already
// taken — by an earlier backup of the same second or by another program
// saving at the same moment — gets "_2", "_3"... instead: no backup ever
// replaces another, and one that cannot be written whole is removed.
// Returns the path saved; empty on failure, with the message for the
// operator in `error`.
QString SaveConfigBackup(const QString &root, const QString &serial, const QDateTime &when, const TConfig &cfg,
                         QString *error);
