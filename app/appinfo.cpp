/*
 * Turns the version number into caption text and derives, from the executable's path, its folder
 * and file name plus the paths of the settings file and the trace log. The three-argument appFiles
 * does the work. Its base folder comes from ProgramDataFolder, given the executable's folder, the
 * writability test and configDir. The one-argument form only supplies the real folder test and the
 * user's configuration folder.
 */
#include "app/appinfo.h"

#include "modbus/programfolder.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace AppInfo
{

QString versionText()
{
    // QString::number ignores the locale, so the separator is always '.'.
    return QString::number(kVersion, 'f', 2);
}

QString caption(const QString &formCaption)
{
    return formCaption + QStringLiteral(" v. ") + versionText();
}

QString replaceExe(const QString &appName, const QString &extension)
{
    // Only the first ".exe" counts, in any letter case: "Tool.EXE" with ".ini" gives "Tool.ini",
    // "a.exe.exe" gives "a.ini.exe", and "tool" gives "tool.ini".
    const qsizetype at = appName.indexOf(QLatin1String(".exe"), 0, Qt::CaseInsensitive);
    if (at < 0)
        return appName + extension;
    QString name = appName;
    name.replace(at, 4, extension);
    return name;
}

namespace
{

QString withSlash(const QString &dir)
{
    return dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/');
}

} // namespace

TAppFiles appFiles(const QString &executablePath, const std::function<bool(const QString &)> &isWritableDir,
                   const QString &configDir)
{
    const QFileInfo exe(executablePath);
    TAppFiles f;
    // Converted to '/' separators, so that withSlash's test and every path joined below use one
    // kind of separator.
    f.AppPath = withSlash(QDir::fromNativeSeparators(exe.absolutePath()));
    f.AppName = exe.fileName();
    const QString base = withSlash(ProgramDataFolder(f.AppPath, isWritableDir, configDir));
    f.FIniFileName = base + replaceExe(f.AppName, QStringLiteral(".ini"));
    // The log lies in a Logs subfolder of the same base: "qzm.exe" gives base + "Logs/qzm.xml".
    f.FLogFileName = base + QStringLiteral("Logs/") + replaceExe(f.AppName, QStringLiteral(".xml"));
    return f;
}

TAppFiles appFiles(const QString &executablePath)
{
    return appFiles(
        executablePath, [](const QString &dir) { return QFileInfo(dir).isWritable(); },
        QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation));
}

} // namespace AppInfo
