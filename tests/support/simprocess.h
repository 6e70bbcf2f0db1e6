#pragma once

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include "support/childprocess.h"

// Runs qzm-sim for one test: on a free TCP port (or a pseudo-terminal) with a
// write log in a temporary folder, stopped when the object goes.
class SimProcess
{
public:
    ~SimProcess() { stop(); }

    static QString binary()
    {
        return QProcessEnvironment::systemEnvironment().value(QStringLiteral("QZM_BIN_DIR")) +
               QStringLiteral("/qzm-sim");
    }

    // Starts the simulator; false (with a test warning) when it does not come up.
    bool start(const QStringList &args = {}, bool pty = false)
    {
        stop();
        logPath = dir.filePath(QStringLiteral("writes-%1.log").arg(++runs));
        QStringList all = args;
        all << QStringLiteral("--write-log") << logPath;
        if (pty)
            all << QStringLiteral("--pty");
        else
            all << QStringLiteral("--port") << QStringLiteral("0");
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        EndWithTest(process);
        process.start(binary(), all);
        if (!process.waitForStarted(5000))
            return false;
        for (int i = 0; i < 100 && !process.canReadLine(); ++i)
            process.waitForReadyRead(100);
        const QString first = QString::fromUtf8(process.readLine()).trimmed();
        if (first.startsWith(QLatin1String("LISTEN "))) {
            port = first.section(QLatin1Char(':'), -1).toInt();
            return port > 0;
        }
        if (first.startsWith(QLatin1String("PTY "))) {
            ptyPath = first.mid(4);
            return true;
        }
        qWarning("qzm-sim did not start: %s", qPrintable(first));
        return false;
    }

    void stop()
    {
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            if (!process.waitForFinished(3000)) {
                process.kill();
                process.waitForFinished(3000);
            }
        }
    }

    // Lines of the write log so far.
    QStringList writes() const
    {
        QFile f(logPath);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    QTemporaryDir dir;
    QProcess process;
    QString logPath;
    QString ptyPath;
    int port = 0;
    int runs = 0;
};
