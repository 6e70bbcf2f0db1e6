/*
 * Gives an outside library a file name to write to and reads what it wrote back into memory. On
 * Linux an unnamed memory file, reached through its /proc/self/fd path, comes first; otherwise it
 * uses a file named work in a new temporary folder. reason() holds the last failure text.
 */
#include "device/workfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "device/atomicsave.h"

#include <cerrno>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

TWorkFile::TWorkFile()
{
#ifdef Q_OS_LINUX
    // The library opens the name itself: /proc gives the memory file one.
    FFd = ::memfd_create("qzm-work", MFD_CLOEXEC);
    if (FFd >= 0) {
        const QString name = QStringLiteral("/proc/self/fd/%1").arg(FFd);
        // Without a /proc entry, the descriptor is closed and the temporary folder is used.
        if (QFileInfo::exists(name)) {
            FPath = name;
            return;
        }
        ::close(FFd);
        FFd = -1;
    }
#endif
    FDir = std::make_unique<QTemporaryDir>();
    if (FDir->isValid())
        FPath = FDir->filePath(QStringLiteral("work"));
    else
        FReason = SystemErrorText(errno, QDir::tempPath());
}

TWorkFile::~TWorkFile()
{
#ifdef Q_OS_LINUX
    if (FFd >= 0)
        ::close(FFd);
#endif
}

bool TWorkFile::read(QByteArray &bytes)
{
#ifdef Q_OS_LINUX
    if (FFd >= 0) {
        struct stat st {
        };
        if (::fstat(FFd, &st) != 0) {
            FReason = SystemErrorText(errno, FPath);
            return false;
        }
        bytes.resize(qsizetype(st.st_size));
        qsizetype done = 0;
        while (done < bytes.size()) {
            // pread reads at explicit offsets, whatever the descriptor's position. An interrupted
            // call is retried, and zero bytes before the size counts as an error.
            const ssize_t n = ::pread(FFd, bytes.data() + done, size_t(bytes.size() - done), off_t(done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                FReason = SystemErrorText(n < 0 ? errno : EIO, FPath);
                return false;
            }
            done += n;
        }
        return true;
    }
#endif
    QFile file(FPath);
    errno = 0;
    if (!file.open(QIODevice::ReadOnly)) {
        FReason = SystemErrorText(errno, FPath);
        return false;
    }
    bytes = file.readAll();
    return true;
}
