#pragma once

#include <QString>

#include <functional>

// Where the program keeps the files it writes itself (settings, logs): the
// executable's folder while that is writable, the user's configuration
// folder otherwise (an installed program lies in a read-only folder).
QString ProgramDataFolder(const QString &appDir, const std::function<bool(const QString &)> &isWritableDir,
                          const QString &userConfigDir);
// The same for this process, with the real folder test and locations.
QString ProgramDataFolder();
