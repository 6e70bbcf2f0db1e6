#pragma once

// Every file the program writes appears whole or not at all: the bytes go
// through QSaveFile, and a failure says why in the operator's words, never
// in the system's own (English) text.

#include <QByteArray>
#include <QSaveFile>
#include <QString>

// A file written in parts and put in place whole by commit(). Every call
// returns false once anything has failed; reason() then says why.
class TAtomicFile
{
public:
    explicit TAtomicFile(const QString &fileName);

    bool open();
    bool write(const char *data, qint64 size);
    bool write(const QByteArray &bytes) { return write(bytes.constData(), bytes.size()); }
    // Replaces the file with what was written; on failure the file that was
    // there stays as it was and nothing is left beside it.
    bool commit();

    const QString &reason() const { return FReason; }

private:
    bool fail(int systemError, qint64 bytesNeeded);

    QSaveFile FFile;
    qint64 FWritten = 0;
    bool FFailed = false;
    QString FReason;
};

// Writes `bytes` to `fileName` through TAtomicFile; on failure sets *reason,
// when given, to one Polish sentence.
bool SaveFileAtomically(const QString &fileName, const QByteArray &bytes, QString *reason = nullptr);

// Why a file could not be written there: the folder is missing or not
// writable, the name is a folder, the file is read-only, the disk is full...
// `systemError` is the errno of the failed call, 0 when unknown; what the
// folder and the file show decides where it tells nothing.
QString SaveFailureReason(const QString &fileName, qint64 bytesNeeded, int systemError);
// The operator's words for an errno met while writing `fileName`; the
// general sentence with the number when there are none better.
QString SystemErrorText(int systemError, const QString &fileName);

namespace SaveText
{
inline const QString FolderMissing = QStringLiteral("Folder %1 nie istnieje.");
inline const QString IsFolder = QStringLiteral("%1 jest folderem.");
inline const QString ReadOnlyFile = QStringLiteral("Plik %1 jest tylko do odczytu.");
inline const QString FolderNotWritable = QStringLiteral("Brak prawa zapisu w folderze %1.");
inline const QString DiskFull = QStringLiteral("Brak miejsca na dysku.");
inline const QString QuotaExceeded = QStringLiteral("Przekroczony przydział miejsca na dysku dla tego użytkownika.");
inline const QString ReadOnlyDisk = QStringLiteral("Dysk z folderem %1 jest tylko do odczytu.");
inline const QString NameTooLong = QStringLiteral("Nazwa pliku %1 jest za długa.");
inline const QString BadName = QStringLiteral("Nazwa pliku %1 jest niedozwolona w tym folderze.");
inline const QString FileTooLarge = QStringLiteral("Plik jest za duży dla tego dysku.");
inline const QString DeviceError = QStringLiteral("Błąd urządzenia podczas zapisu (dysk uszkodzony lub odłączony).");
inline const QString TooManyFiles = QStringLiteral("Otwartych jest zbyt wiele plików.");
inline const QString FileBusy = QStringLiteral("Plik %1 jest używany przez inny program.");
inline const QString OutOfMemory = QStringLiteral("Za mało pamięci.");
inline const QString WriteError = QStringLiteral("Błąd zapisu pliku %1.");
inline const QString SystemError = QStringLiteral("Błąd zapisu pliku %1 (błąd systemu nr %2).");
inline const QString Interrupted = QStringLiteral("Zapis przerwany.");
} // namespace SaveText
