#include "app/configbackup.h"

#include "device/configfile.h"

#include <QDir>
#include <QFileInfo>

QString ConfigBackupPath(const QString &root, const QString &serial, const QDateTime &when)
{
    const QDir folder(QDir(root).filePath(serial.isEmpty() ? ConfigBackupText::NoSerial : serial));
    const QString stem = when.toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
    QString path = folder.filePath(stem + QStringLiteral(".qzm"));
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = folder.filePath(QStringLiteral("%1_%2.qzm").arg(stem).arg(n));
    return path;
}

bool SaveConfigBackup(const QString &path, const TConfig &cfg, QString *error)
{
    const auto fail = [&](const QString &why) {
        if (error)
            *error = ConfigBackupText::SaveFailed.arg(QDir::toNativeSeparators(path), why);
        return false;
    };
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return fail(ConfigBackupText::FolderFailed);
    QString why;
    if (!SaveConfigFile(path, cfg, TOutputStates{}, &why))
        return fail(why);
    return true;
}
