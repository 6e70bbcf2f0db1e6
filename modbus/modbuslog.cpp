/*
 * Writes two daily logs, the communication log and the raw port log, as files under
 * LOGS/year/month/day in a base folder, with one file per log kind, day and channel. Every write
 * rebuilds the path from the injected clock, so a run that crosses midnight starts new files. Each
 * append creates the folder if it is missing, writes and flushes. Failures and exceptions are
 * swallowed and reported at most as a false result, so logging never stops the caller.
 */
#include "modbus/modbuslog.h"

#include "modbus/programfolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace
{

const QString kLogsFolder = QStringLiteral("LOGS");
const QString kCommLogName = QStringLiteral("communication_modbus");
const QString kPortLogName = QStringLiteral("port_modbus");
// The logs are read with Windows tools as well.
const QString kLineBreak = QStringLiteral("\r\n");

QString twoDigits(int n)
{
    // Pads with zeros to two digits: COM 3 gives "03", and COM 12 stays "12".
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

// The address comes from the operator: keep it from leaving the log folder
// or making an invalid file name.
QString fileNamePart(const QString &text)
{
    QString out = text;
    // Control characters and the characters Windows forbids in file names become underscores, so
    // the IP "a/b:1" becomes "a_b_1".
    for (QChar &c : out)
        if (c.unicode() < 0x20 || QStringLiteral("/\\:*?\"<>|").contains(c))
            c = QLatin1Char('_');
    return out;
}

QString logFileName(const QString &kind, const TLogChannel &channel, const QDate &date)
{
    // The name is the log kind, then day_month_year, then a PORTIP_ or PORTCOM_ suffix for the
    // channel.
    QString name = kind + date.toString(QStringLiteral("dd_MM_yyyy"));
    if (channel.ethernet)
        name += QStringLiteral(" PORTIP_") + fileNamePart(channel.ethIP) + QLatin1Char('_') +
                QString::number(channel.ethPort);
    else
        name += QStringLiteral(" PORTCOM_") + twoDigits(channel.comNumber);
    return name + QStringLiteral(".log");
}

} // namespace

TModbusLog::TModbusLog() : FClock([] { return QDateTime::currentDateTime(); })
{
}

QString TModbusLog::baseFolder() const
{
    // An empty base folder means ProgramDataFolder, so setting an empty folder restores the
    // default.
    return FBaseFolder.isEmpty() ? ProgramDataFolder() : FBaseFolder;
}

QString TModbusLog::LogFolder(const QString &base, const QDate &date)
{
    // Month and day are not zero-padded here, unlike in the file name, so the fifth day of a month
    // goes to folder "5".
    return QDir(base).filePath(kLogsFolder + QLatin1Char('/') + QString::number(date.year()) + QLatin1Char('/') +
                               QString::number(date.month()) + QLatin1Char('/') + QString::number(date.day()));
}

QString TModbusLog::CommLogFileName(const TLogChannel &channel, const QDate &date)
{
    return logFileName(kCommLogName, channel, date);
}

QString TModbusLog::PortLogFileName(const TLogChannel &channel, const QDate &date)
{
    return logFileName(kPortLogName, channel, date);
}

QString TModbusLog::CommLine(const TLogChannel &channel, const QTime &time, const QString &text)
{
    QString prefix = time.toString(QStringLiteral("HH:mm:ss:zzz"));
    if (channel.ethernet)
        prefix += QStringLiteral(":IP:") + channel.ethIP + QLatin1Char(':') + QString::number(channel.ethPort);
    else
        prefix += QStringLiteral(":COM_") + twoDigits(channel.comNumber);
    prefix += QLatin1Char(':') + QString::number(channel.deviceId) + QLatin1Char(':');
    // Each entry is wrapped in CRLF on both sides, so successive entries appear separated by an
    // empty line.
    return kLineBreak + prefix + text + kLineBreak;
}

QString TModbusLog::PortLine(const QByteArray &bytes, TPortDirection direction, const QTime &time)
{
    const bool sent = direction == TPortDirection::pdSent;
    QString line = time.toString(QStringLiteral("HH:mm:ss.zzz")) + QLatin1Char(' ');
    for (char b : bytes)
        line += QLatin1Char(sent ? '[' : '<') + QStringLiteral("%1").arg(quint8(b), 2, 16, QLatin1Char('0')).toUpper() +
                QLatin1Char(sent ? ']' : '>');
    // Received chunks run on in one line; a sent frame stands on its own.
    return sent ? kLineBreak + line + kLineBreak : line;
}

QString TModbusLog::commLogPath() const
{
    const QDate today = FClock().date();
    return QDir(LogFolder(baseFolder(), today)).filePath(CommLogFileName(FChannel, today));
}

QString TModbusLog::portLogPath() const
{
    const QDate today = FClock().date();
    return QDir(LogFolder(baseFolder(), today)).filePath(PortLogFileName(FChannel, today));
}

bool TModbusLog::append(const QString &path, const QByteArray &bytes) const
{
    try {
        if (!QDir().mkpath(QFileInfo(path).absolutePath()))
            return false;
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
            return false;
        // A short write makes the result false even when the flush succeeds.
        const bool written = file.write(bytes) == bytes.size();
        return file.flush() && written;
    } catch (...) {
        // Logging must never disturb the communication.
        return false;
    }
}

void TModbusLog::AddLog(const QString &text) const
{
    WriteCommLog(text);
}

void TModbusLog::WriteCommLog(const QString &text) const
{
    if (!FCommEnabled)
        return;
    try {
        const QDateTime now = FClock();
        append(commLogPath(), CommLine(FChannel, now.time(), text).toUtf8());
    } catch (...) {
    }
}

void TModbusLog::WritePortLog(const QByteArray &bytes, TPortDirection direction, bool note) const
{
    if (!FPortEnabled)
        return;
    try {
        // A note is appended as it is given, with no time stamp and no hex, and its direction is
        // ignored.
        append(portLogPath(), note ? bytes : PortLine(bytes, direction, FClock().time()).toLatin1());
    } catch (...) {
    }
}

void TModbusLog::WritePortNote(const QString &note) const
{
    // The direction passed here does not matter, because note is true.
    WritePortLog(note.toUtf8(), TPortDirection::pdReceived, true);
}
