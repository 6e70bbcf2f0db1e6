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

// Kopie/<serial>/<YYYY-MM-DD_hh-mm-ss>.qzm under `root`; a name taken by an
// earlier backup of the same second gets "_2", "_3"... so none is replaced.
QString ConfigBackupPath(const QString &root, const QString &serial, const QDateTime &when);

// Saves the configuration (with no manual-switching flags) in one atomic
// write. On failure `error` holds the message for the operator.
bool SaveConfigBackup(const QString &path, const TConfig &cfg, QString *error);
