/*
 * Writes files through QSaveFile, so a failed save leaves the old file in place, and turns any
 * failure into a sentence for the operator. TAtomicFile records the first failure, cancels the
 * save and makes every later call return false. SaveFailureReason then checks, in order, the
 * folder and file on disk, the errno table, a probe file and free space. Only after all of these
 * does it fall back to SystemErrorText.
 */
#include "device/atomicsave.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>
#include <QTemporaryFile>

#include <cerrno>

namespace
{

// What an errno's sentence names.
enum class Names { Nothing, File, Folder };

// text refers to one of the SaveText strings; names says whether it takes the file path, the
// folder path or no argument.
struct TErrnoText {
    int error;
    const QString &text;
    Names names;
};

// The system errors with words of their own; permissions are told by
// looking (root passes every permission check).
const TErrnoText ErrnoTexts[] = {
    {ENOSPC, SaveText::DiskFull, Names::Nothing},
#ifdef EDQUOT
    {EDQUOT, SaveText::QuotaExceeded, Names::Nothing},
#endif
    {EROFS, SaveText::ReadOnlyDisk, Names::Folder},
    {ENAMETOOLONG, SaveText::NameTooLong, Names::File},
    {EINVAL, SaveText::BadName, Names::File},
    {EILSEQ, SaveText::BadName, Names::File},
    {EFBIG, SaveText::FileTooLarge, Names::Nothing},
    {EIO, SaveText::DeviceError, Names::Nothing},
    {EMFILE, SaveText::TooManyFiles, Names::Nothing},
    {ENFILE, SaveText::TooManyFiles, Names::Nothing},
    {EBUSY, SaveText::FileBusy, Names::File},
#ifdef ETXTBSY
    {ETXTBSY, SaveText::FileBusy, Names::File},
#endif
    {ENOMEM, SaveText::OutOfMemory, Names::Nothing},
};

const TErrnoText *errnoText(int systemError)
{
    for (const TErrnoText &e : ErrnoTexts)
        if (e.error == systemError)
            return &e;
    return nullptr;
}

QString named(const TErrnoText &e, const QString &fileName)
{
    const QFileInfo info(fileName);
    switch (e.names) {
    case Names::File:
        return e.text.arg(QDir::toNativeSeparators(info.absoluteFilePath()));
    case Names::Folder:
        return e.text.arg(QDir::toNativeSeparators(info.absolutePath()));
    case Names::Nothing:
        break;
    }
    return e.text;
}

} // namespace

TAtomicFile::TAtomicFile(const QString &fileName) : FFile(fileName)
{
}

bool TAtomicFile::open()
{
    // Unbuffered: a write that fails on a full disk is reported by write()
    // and not lost in commit(), which would then replace the file.
    errno = 0;
    // errno is cleared first so a value left by earlier calls is not reported as this failure's
    // cause.
    if (FFailed || !FFile.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail(errno, 0);
    return true;
}

bool TAtomicFile::write(const char *data, qint64 size)
{
    errno = 0;
    // The bytes needed include this write too: with 1000 bytes written, a failed 500-byte write
    // checks space for 1500.
    if (FFailed || FFile.write(data, size) != size)
        return fail(errno, FWritten + size);
    FWritten += size;
    return true;
}

bool TAtomicFile::commit()
{
    errno = 0;
    if (FFailed || !FFile.commit())
        return fail(errno, FWritten);
    return true;
}

bool TAtomicFile::fail(int systemError, qint64 bytesNeeded)
{
    // Only the first failure sets the reason. cancelWriting makes a later commit discard the
    // temporary file instead of replacing the target.
    if (!FFailed) {
        FFailed = true;
        FFile.cancelWriting();
        FReason = SaveFailureReason(FFile.fileName(), bytesNeeded, systemError);
    }
    return false;
}

bool SaveFileAtomically(const QString &fileName, const QByteArray &bytes, QString *reason)
{
    TAtomicFile file(fileName);
    const bool ok = file.open() && file.write(bytes) && file.commit();
    if (!ok && reason)
        *reason = file.reason();
    return ok;
}

QString SaveFailureReason(const QString &fileName, qint64 bytesNeeded, int systemError)
{
    const QFileInfo info(fileName);
    const QString folder = QDir::toNativeSeparators(info.absolutePath());
    // A missing folder, or a name that is itself a folder, is reported before the errno, whatever
    // the errno says.
    if (!QFileInfo(info.absolutePath()).isDir())
        return SaveText::FolderMissing.arg(folder);
    if (info.isDir())
        return SaveText::IsFolder.arg(QDir::toNativeSeparators(info.absoluteFilePath()));
    if (const TErrnoText *e = errnoText(systemError))
        return named(*e, fileName);
    // Root passes every permission check: only a real file tells.
    QTemporaryFile probe(info.absolutePath() + QStringLiteral("/.qzm-probe-XXXXXX"));
    if (!probe.open())
        return SaveText::FolderNotWritable.arg(folder);
    probe.close();
    probe.remove();
    if (info.exists() && !info.isWritable())
        return SaveText::ReadOnlyFile.arg(QDir::toNativeSeparators(info.absoluteFilePath()));
    const QStorageInfo storage(info.absolutePath());
    // There are 4096 bytes of slack: needing 10000 with 12000 free still counts as full, since
    // 12000 is below 14096.
    if (storage.isValid() && storage.bytesAvailable() < bytesNeeded + 4096)
        return SaveText::DiskFull;
    return SystemErrorText(systemError, fileName);
}

QString SystemErrorText(int systemError, const QString &fileName)
{
    if (const TErrnoText *e = errnoText(systemError))
        return named(*e, fileName);
    const QString file = QDir::toNativeSeparators(QFileInfo(fileName).absoluteFilePath());
    // errno 0 means the cause is unknown, so the sentence carries no number.
    return systemError != 0 ? SaveText::SystemError.arg(file).arg(systemError) : SaveText::WriteError.arg(file);
}
