#pragma once

// A file for a library that writes only to a file name (the Excel writer,
// the chart's savers), read back whole to be saved like every other file.
// On Linux it lives in memory with no name on disk, so nothing of it stays
// behind however the program ends (interrupted, killed); elsewhere it is a
// file in a temporary folder, removed when the object goes.

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <memory>

class TWorkFile
{
public:
    TWorkFile();
    ~TWorkFile();
    TWorkFile(const TWorkFile &) = delete;
    TWorkFile &operator=(const TWorkFile &) = delete;

    // False when no such file could be made; reason() says why.
    bool isValid() const { return !FPath.isEmpty(); }
    // The name to give the library.
    const QString &path() const { return FPath; }
    // What the library wrote; false (and reason()) when it cannot be read.
    bool read(QByteArray &bytes);
    const QString &reason() const { return FReason; }

private:
    int FFd = -1;
    std::unique_ptr<QTemporaryDir> FDir;
    QString FPath;
    QString FReason;
};
