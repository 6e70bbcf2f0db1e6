/*
 * Chooses the folder for the user's documents; the three-argument overload takes the writability
 * test and the documents location as parameters.
 */
#include "modbus/documentsfolder.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace DocumentsFolder
{

QString folder(const QString &appDir, const std::function<bool(const QString &)> &isWritableDir,
               const QString &userDocumentsDir)
{
    // With no documents location known, the program folder is used even when it is not writable.
    if (isWritableDir(appDir) || userDocumentsDir.isEmpty())
        return QDir::cleanPath(appDir);
    return QDir(userDocumentsDir).filePath(UserFolderName);
}

QString folder(const QString &appDir)
{
    return folder(
        appDir, [](const QString &dir) { return QFileInfo(dir).isWritable(); },
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
}

} // namespace DocumentsFolder
