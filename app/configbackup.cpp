#include "app/configbackup.h"

#include "device/configfile.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

QString SaveConfigBackup(const QString &root, const QString &serial, const QDateTime &when, const TConfig &cfg,
                         QString *error)
{
    const QDir folder(QDir(root).filePath(serial.isEmpty() ? ConfigBackupText::NoSerial : serial));
    const QString stem = when.toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
    const auto name = [&](int n) {
        return folder.filePath(n == 1 ? stem + QStringLiteral(".qzm") : QStringLiteral("%1_%2.qzm").arg(stem).arg(n));
    };
    const auto fail = [&](const QString &path, const QString &why) {
        if (error)
            *error = ConfigBackupText::SaveFailed.arg(QDir::toNativeSeparators(path), why);
        return QString();
    };
    if (!QDir().mkpath(folder.path()))
        return fail(name(1), ConfigBackupText::FolderFailed);

    // Written whole under a name of its own first, then given its name by a
    // rename that never replaces an existing file.
    QTemporaryFile file(folder.filePath(QStringLiteral(".%1-XXXXXX.tmp").arg(stem)));
    const QByteArray bytes = ConfigToFileBytes(cfg) + OutputStatesToFileBytes(TOutputStates{});
    if (!file.open() || file.write(bytes) != bytes.size() || !file.flush())
        return fail(name(1), ConfigBackupText::FileFailed);
    for (int n = 1;; ++n) {
        const QString path = name(n);
        if (file.rename(path)) {
            file.setAutoRemove(false);
            return path;
        }
        // Taken: the next number. Anything else is a failure of its own.
        if (!QFileInfo::exists(path))
            return fail(path, ConfigBackupText::FileFailed);
    }
}
