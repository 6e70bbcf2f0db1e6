#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <optional>

// Where a benchmark finds the device it measures.
struct Endpoint {
    QString host;
    quint16 port = 0;
};

// Starts qzm-sim with `args` and returns what follows `tag` on its first
// line. With `quiet` its standard error is dropped, so its start and stop
// lines do not break up a printed table.
inline std::optional<QString> StartSimProcess(QProcess &process, const QString &program, const QStringList &args,
                                              const QString &tag, bool quiet)
{
    if (quiet)
        process.setStandardErrorFile(QProcess::nullDevice());
    else
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, args);
    if (!process.waitForStarted(10000))
        return std::nullopt;
    while (!process.canReadLine()) {
        if (!process.waitForReadyRead(10000))
            return std::nullopt;
    }
    const QString line = QString::fromUtf8(process.readLine()).trimmed();
    if (!line.startsWith(tag))
        return std::nullopt;
    return line.mid(tag.size());
}

// Starts qzm-sim on a free loopback port and reads the address from its first
// line ("LISTEN host:port").
inline std::optional<Endpoint> StartSim(QProcess &process, const QString &program, const QStringList &extra, bool quiet)
{
    const auto address = StartSimProcess(process, program, QStringList{QStringLiteral("--port"), QStringLiteral("0")} + extra,
                                         QStringLiteral("LISTEN "), quiet);
    if (!address)
        return std::nullopt;
    const qsizetype colon = address->lastIndexOf(QLatin1Char(':'));
    return Endpoint{address->left(colon), quint16(address->mid(colon + 1).toUInt())};
}

// Starts qzm-sim on a pseudo-terminal (`--pty` and `extra`) and returns the
// device path from its first line ("PTY /dev/pts/N").
inline std::optional<QString> StartPtySim(QProcess &process, const QString &program, const QStringList &extra,
                                          bool quiet)
{
    return StartSimProcess(process, program, QStringList{QStringLiteral("--pty")} + extra, QStringLiteral("PTY "),
                           quiet);
}

// A qzm-sim child process, stopped when the object goes.
class BenchSim
{
public:
    explicit BenchSim(bool quiet = false) : FQuiet(quiet) {}
    ~BenchSim()
    {
        if (FProcess.state() != QProcess::NotRunning) {
            FProcess.terminate();
            if (!FProcess.waitForFinished(5000))
                FProcess.kill();
        }
    }
    std::optional<Endpoint> start(const QString &program, const QStringList &extra)
    {
        return StartSim(FProcess, program, extra, FQuiet);
    }
    std::optional<QString> startPty(const QString &program, const QStringList &extra)
    {
        return StartPtySim(FProcess, program, extra, FQuiet);
    }

private:
    QProcess FProcess;
    bool FQuiet;
};
