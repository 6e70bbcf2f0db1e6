#include "device/atomicsave.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStorageInfo>
#include <QTemporaryFile>

bool SaveFileAtomically(const QString &fileName, const QByteArray &bytes, QString *reason)
{
    QSaveFile file(fileName);
    // Unbuffered: a write that fails on a full disk is reported here and not
    // lost in commit().
    const bool ok =
        file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) && file.write(bytes) == bytes.size() && file.commit();
    if (!ok) {
        const QString systemText = file.errorString();
        file.cancelWriting();
        if (reason)
            *reason = SaveFailureReason(fileName, bytes.size(), systemText);
    }
    return ok;
}

QString SaveFailureReason(const QString &fileName, qint64 bytesNeeded, const QString &systemText)
{
    const QFileInfo info(fileName);
    const QString folder = QDir::toNativeSeparators(info.absolutePath());
    if (!QFileInfo(info.absolutePath()).isDir())
        return SaveText::FolderMissing.arg(folder);
    if (info.isDir())
        return SaveText::IsFolder.arg(QDir::toNativeSeparators(info.absoluteFilePath()));
    // Root passes every permission check: only a real file tells.
    QTemporaryFile probe(info.absolutePath() + QStringLiteral("/.qzm-probe-XXXXXX"));
    if (!probe.open())
        return SaveText::FolderNotWritable.arg(folder);
    probe.close();
    probe.remove();
    if (info.exists() && !info.isWritable())
        return SaveText::ReadOnlyFile.arg(QDir::toNativeSeparators(info.absoluteFilePath()));
    const QStorageInfo storage(info.absolutePath());
    if (storage.isValid() && storage.bytesAvailable() < bytesNeeded + 4096)
        return SaveText::DiskFull;
    return SaveText::WriteError.arg(systemText);
}
