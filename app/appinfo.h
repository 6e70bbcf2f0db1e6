#pragma once

#include <QString>

#include <functional>

// The program's version and the names of its files.
namespace AppInfo
{

// Shown as "1.03": always two decimals and a full stop.
inline constexpr double kVersion = 1.03;

QString versionText();

// formCaption + " v. " + version.
QString caption(const QString &formCaption);

struct TAppFiles {
    QString AppPath;      // folder of the executable, with a trailing '/'
    QString AppName;      // file name of the executable, with extension
    QString FIniFileName; // settings file
    QString FLogFileName; // trace log
};

// Replaces the first ".exe" (any letter case) of the name by the extension,
// or appends the extension when the name has none, so that a settings file
// never takes the executable's own name.
QString replaceExe(const QString &appName, const QString &extension);

// Names derived from the executable's path. The settings file and the trace
// log lie beside the executable; when its folder is not writable (an
// installed program), they lie in configDir instead.
TAppFiles appFiles(const QString &executablePath, const std::function<bool(const QString &)> &isWritableDir,
                   const QString &configDir);

// The same with the real folder test and the user's configuration folder.
TAppFiles appFiles(const QString &executablePath);

} // namespace AppInfo
