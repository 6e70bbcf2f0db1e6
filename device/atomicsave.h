#pragma once

// Every file the program writes appears whole or not at all: the bytes go
// through QSaveFile, and a failure says why in the operator's words.

#include <QByteArray>
#include <QString>

// Writes `bytes` to `fileName`, replacing the file only once all of it is
// written. On failure returns false, leaves no partial file and, when given,
// sets *reason to one Polish sentence.
bool SaveFileAtomically(const QString &fileName, const QByteArray &bytes, QString *reason = nullptr);

// Why a file could not be written there: the folder is missing or not
// writable, the name is a folder, the file is read-only, the disk is full.
// `systemText` is the system's own text, used when nothing better is known.
QString SaveFailureReason(const QString &fileName, qint64 bytesNeeded, const QString &systemText);

namespace SaveText
{
inline const QString FolderMissing = QStringLiteral("Folder %1 nie istnieje.");
inline const QString IsFolder = QStringLiteral("%1 jest folderem.");
inline const QString ReadOnlyFile = QStringLiteral("Plik %1 jest tylko do odczytu.");
inline const QString FolderNotWritable = QStringLiteral("Brak prawa zapisu w folderze %1.");
inline const QString DiskFull = QStringLiteral("Brak miejsca na dysku.");
inline const QString WriteError = QStringLiteral("Błąd zapisu pliku (%1).");
} // namespace SaveText
