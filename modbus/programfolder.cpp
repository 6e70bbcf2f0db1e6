/*
 * Chooses between the executable's folder and the user configuration folder; the form without
 * arguments supplies the real paths and a writability test.
 */
#include "modbus/programfolder.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStandardPaths>

QString ProgramDataFolder(const QString &appDir, const std::function<bool(const QString &)> &isWritableDir,
                          const QString &userConfigDir)
{
    // An empty configuration path keeps appDir even when it is not writable.
    return isWritableDir(appDir) || userConfigDir.isEmpty() ? appDir : userConfigDir;
}

QString ProgramDataFolder()
{
    return ProgramDataFolder(
        QCoreApplication::applicationDirPath(), [](const QString &dir) { return QFileInfo(dir).isWritable(); },
        QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation));
}
