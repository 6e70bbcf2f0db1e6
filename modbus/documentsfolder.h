#pragma once

#include <QString>

#include <functional>

// Where the user's documents go: the configurations (Konfiguracje), profiles
// (Profile) and backups (Kopie). Beside the program while its folder is
// writable, as a program unpacked into a folder of its own keeps them; else
// "QZM konfigurator" in the user's documents folder (an installed program).
namespace DocumentsFolder
{

inline const QString UserFolderName = QStringLiteral("QZM konfigurator");

QString folder(const QString &appDir, const std::function<bool(const QString &)> &isWritableDir,
               const QString &userDocumentsDir);

// The same for a program in appDir, with the real folder test and location.
QString folder(const QString &appDir);

} // namespace DocumentsFolder
