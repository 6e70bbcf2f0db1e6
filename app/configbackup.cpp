#include "app/configbackup.h"

#include "device/configfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <atomic>

namespace
{

// Numbers the temporary files of this process.
std::atomic<int> TemporaryNumber{0};

} // namespace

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

    // Written whole under a name no other writer uses, then given its name by
    // a rename that never replaces an existing file.
    const QByteArray bytes = ConfigToFileBytes(cfg) + OutputStatesToFileBytes(TOutputStates{});
    QFile file;
    while (!file.isOpen()) {
        file.setFileName(folder.filePath(QStringLiteral(".%1-%2-%3.tmp")
                                             .arg(stem)
                                             .arg(QCoreApplication::applicationPid())
                                             .arg(TemporaryNumber.fetch_add(1))));
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered) && !file.exists())
            return fail(name(1), ConfigBackupText::FileFailed);
    }
    const bool written = file.write(bytes) == bytes.size();
    file.close();
    if (!written || file.error() != QFileDevice::NoError) {
        file.remove();
        return fail(name(1), ConfigBackupText::FileFailed);
    }
    for (int n = 1;; ++n) {
        const QString path = name(n);
        if (QFile::rename(file.fileName(), path))
            return path;
        // Taken: the next number. Anything else is a failure of its own.
        if (!QFileInfo::exists(path)) {
            file.remove();
            return fail(path, ConfigBackupText::FileFailed);
        }
    }
}
