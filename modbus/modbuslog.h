#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <QtGlobal>

#include <functional>

// The link a log is about: it names the daily files and prefixes the lines.
struct TLogChannel {
    bool ethernet = false;
    int comNumber = 1;
    QString ethIP;
    quint16 ethPort = 0;
    quint8 deviceId = 1;
};

enum class TPortDirection : quint8 { pdReceived, pdSent };

// The daily communication and port logs under LOGS/<year>/<month>/<day>
// beside the executable. Each write opens, appends and closes its file;
// a write that fails is dropped without notice.
class TModbusLog
{
public:
    TModbusLog();

    // Folder that holds LOGS: the program's data folder (ProgramDataFolder) unless set.
    QString baseFolder() const;
    void setBaseFolder(const QString &folder) { FBaseFolder = folder; }

    const TLogChannel &channel() const { return FChannel; }
    void setChannel(const TLogChannel &channel) { FChannel = channel; }

    // FDebug: the communication log; FDebugPort: the port log.
    bool commEnabled() const { return FCommEnabled; }
    void setCommEnabled(bool on) { FCommEnabled = on; }
    bool portEnabled() const { return FPortEnabled; }
    void setPortEnabled(bool on) { FPortEnabled = on; }

    // Replaces the clock (tests).
    void setClock(std::function<QDateTime()> clock) { FClock = std::move(clock); }

    // The component's log line: to the communication log when it is on.
    void AddLog(const QString &text) const;
    // One line of the communication log, when it is on.
    void WriteCommLog(const QString &text) const;
    // Received chunk or sent frame, when the port log is on. With `note` the
    // bytes are a text written alone.
    void WritePortLog(const QByteArray &bytes, TPortDirection direction, bool note = false) const;
    void WritePortNote(const QString &note) const;

    // Today's files for the current channel.
    QString commLogPath() const;
    QString portLogPath() const;

    // LOGS/<year>/<month>/<day> under `base`, without leading zeros.
    static QString LogFolder(const QString &base, const QDate &date);
    static QString CommLogFileName(const TLogChannel &channel, const QDate &date);
    static QString PortLogFileName(const TLogChannel &channel, const QDate &date);
    static QString CommLine(const TLogChannel &channel, const QTime &time, const QString &text);
    static QString PortLine(const QByteArray &bytes, TPortDirection direction, const QTime &time);

private:
    bool append(const QString &path, const QByteArray &bytes) const;

    QString FBaseFolder;
    TLogChannel FChannel;
    bool FCommEnabled = false;
    bool FPortEnabled = false;
    std::function<QDateTime()> FClock;
};
