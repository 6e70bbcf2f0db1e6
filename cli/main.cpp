#include <QCoreApplication>
#include <QLocale>

#include <cstdio>

#ifdef Q_OS_WIN
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

#include "cli/commands.h"

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Numbers are read and written with '.' whatever the system's locale.
    QLocale::setDefault(QLocale::c());

    TCliIo io;
    io.out = [](const QString &text) {
        const QByteArray bytes = text.toUtf8();
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
        std::fflush(stdout);
    };
    io.err = [](const QString &text) {
        const QByteArray bytes = text.toUtf8();
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
        std::fflush(stderr);
    };
    io.errIsTerminal = isatty(fileno(stderr)) != 0;

    return CliMain(app.arguments().mid(1), io);
}
