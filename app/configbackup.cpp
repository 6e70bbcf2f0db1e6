/*
 * Writes a backup of the device configuration into a folder named after the serial number, naming
 * the file by its timestamp and adding a counter when that name is taken. Opening with NewOnly
 * lets the system test and create the file in one step. A write that falls short removes the file,
 * and every failure returns an empty path and fills error when it is given.
 */
#include "app/configbackup.h"

#include "device/atomicsave.h"
#include "device/configfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

QString SaveConfigBackup(const QString &root, const QString &serial, const QDateTime &when, const TConfig &cfg,
                         QString *error)
{
    const QDir folder(QDir(root).filePath(serial.isEmpty() ? ConfigBackupText::NoSerial : serial));
    const QString stem = when.toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
    const auto name = [&](int n) {
        // The first try has no suffix; later ones are stem_2.qzm, stem_3.qzm and so on.
        return folder.filePath(n == 1 ? stem + QStringLiteral(".qzm") : QStringLiteral("%1_%2.qzm").arg(stem).arg(n));
    };
    const auto fail = [&](const QString &path, const QString &why) {
        if (error)
            *error = ConfigBackupText::SaveFailed.arg(QDir::toNativeSeparators(path), why);
        return QString();
    };
    if (!QDir().mkpath(folder.path()))
        return fail(name(1), ConfigBackupText::FolderFailed);

    // Created only when the name is free, which the system decides in one
    // step: two writers never get the same file, none replaces another.
    const QByteArray bytes = ConfigToFileBytes(cfg) + OutputStatesToFileBytes(TOutputStates{});
    for (int n = 1;; ++n) {
        const QString path = name(n);
        QFile file(path);
        // errno is cleared so that the reason given reflects only the call that follows.
        errno = 0;
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
            const int systemError = errno;
            // A failed open on a name that exists means the name is taken, so the next number is
            // tried; any other failure ends the attempt.
            if (QFileInfo::exists(path))
                continue; // taken: the next number
            return fail(path, SaveFailureReason(path, bytes.size(), systemError));
        }
        errno = 0;
        if (file.write(bytes) != bytes.size()) {
            const int systemError = errno;
            // Never half a backup.
            file.remove();
            return fail(path, SaveFailureReason(path, bytes.size(), systemError));
        }
        return path;
    }
}
