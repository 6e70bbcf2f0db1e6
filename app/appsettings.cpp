/*
 * Maps TStoredSettings onto the sections and keys of a TIniFile. read applies a default and an
 * accepted range to each key. write stores the values back in a fixed order, and save creates the
 * folder, writes the values and saves the file. pinnedPorts collects ports pinned to device files
 * from the SerialPorts section. The key names are kept in one place, so read and write use the
 * same keys.
 */
#include "app/appsettings.h"

#include "device/numbertext.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <cmath>

#include "modbus/inifile.h"

namespace AppSettings
{

namespace
{

const QString kComPort = QStringLiteral("ComPort");
const QString kDetectCom = QStringLiteral("DetectCOM");
const QString kWithDebug = QStringLiteral("WithDebug");
const QString kBackupBeforeWrite = QStringLiteral("BackupBeforeWrite");
const QString kInterface = QStringLiteral("Interface");
const QString kAddress = QStringLiteral("Address");
const QString kSpeed = QStringLiteral("Speed");
const QString kFrame = QStringLiteral("Frame");
const QString kIPAddress = QStringLiteral("IPAddress");
const QString kTCPPort = QStringLiteral("TCPPort");
const QString kThresholdPower = QStringLiteral("ThresholdPower");
const QString kMultiplier = QStringLiteral("Multiplier");

// A number (non-zero is true) or the words true and false; anything else
// keeps the default.
bool readBoolean(const TIniFile &ini, const QString &section, const QString &key, bool defaultValue)
{
    // An absent key keeps the default without its text being read.
    if (!ini.valueExists(section, key))
        return defaultValue;
    const QString text = ini.readString(section, key);
    qint64 n = 0;
    // An integer is tested before the words: "2" is true, "0" is false, and "yes" keeps the
    // default.
    if (TIniFile::parseInteger(text, n))
        return n != 0;
    if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    return defaultValue;
}

// Returns the value only when low <= value <= high: inRange(255, 1, 255) is 255, while inRange(0,
// 1, 255) and inRange(256, 1, 255) are empty.
std::optional<int> inRange(int value, int low, int high)
{
    if (value < low || value > high)
        return std::nullopt;
    return value;
}

} // namespace

bool hasMainSection(const TIniFile &ini)
{
    return ini.sectionExists(kMain);
}

TStoredSettings read(const TIniFile &ini)
{
    TStoredSettings s;
    s.detectCom = readBoolean(ini, kMain, kDetectCom, true);
    s.comPort = ini.readString(kMain, kComPort, QStringLiteral("COM 1")).trimmed();
    s.interfaceIndex = inRange(ini.readInteger(kConnection, kInterface, 0), 0, 2);
    // A missing Address reads as 0, which lies below 1..255, so it comes back empty rather than
    // taking a default; TCPPort behaves the same way.
    s.address = inRange(ini.readInteger(kConnection, kAddress, 0), 1, 255);
    s.speedIndex = inRange(ini.readInteger(kConnection, kSpeed, 0), 0, 5);
    s.frameIndex = inRange(ini.readInteger(kConnection, kFrame, 0), 0, 4);
    s.ipAddress = ini.readString(kConnection, kIPAddress).trimmed();
    s.tcpPort = inRange(ini.readInteger(kConnection, kTCPPort, 0), 1, 65535);
    // ThresholdPower is taken as it stands, with no range check, unlike the connection keys.
    s.thresholdPower = ini.readInteger(kPowerGuard, kThresholdPower, 10000);
    const double m = ini.readDouble(kPowerGuard, kMultiplier, 1.0);
    // Not above 0 (or not a usable number at all) means no multiplier.
    s.multiplier = std::isfinite(m) && m > 0 ? m : 1.0;
    s.withDebug = readBoolean(ini, kMain, kWithDebug, false);
    s.backupBeforeWrite = readBoolean(ini, kMain, kBackupBeforeWrite, true);
    return s;
}

void write(TIniFile &ini, const TStoredSettings &v)
{
    // The port text is wrapped in single quotes: COM 3 is written as 'COM 3'.
    ini.writeString(kMain, kComPort, QLatin1Char('\'') + v.comPort + QLatin1Char('\''));
    // While detection is on, the key is removed rather than written, because read already defaults
    // a missing DetectCOM to true; only the off state leaves a key in the file.
    if (v.detectCom)
        ini.deleteKey(kMain, kDetectCom);
    else
        ini.writeBool(kMain, kDetectCom, false);
    // An empty optional is written as 0. On the next read, 0 is valid for the three index keys but
    // out of range for Address and TCPPort, so those two come back empty again.
    ini.writeInteger(kConnection, kInterface, v.interfaceIndex.value_or(0));
    ini.writeInteger(kConnection, kAddress, v.address.value_or(0));
    ini.writeInteger(kConnection, kSpeed, v.speedIndex.value_or(0));
    ini.writeInteger(kConnection, kFrame, v.frameIndex.value_or(0));
    ini.writeString(kConnection, kIPAddress, v.ipAddress);
    ini.writeInteger(kConnection, kTCPPort, v.tcpPort.value_or(0));
    ini.writeInteger(kPowerGuard, kThresholdPower, v.thresholdPower);
    ini.writeDouble(kPowerGuard, kMultiplier, v.multiplier);
}

bool save(const QString &fileName, const TStoredSettings &values)
{
    // The user's configuration folder may not exist yet.
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    TIniFile ini(fileName);
    write(ini, values);
    return ini.save();
}

QMap<int, QString> pinnedPorts(const TIniFile &ini)
{
    // Accepts key names such as "40", "COM40" or " com 40 " and captures only the digits.
    static const QRegularExpression name(QStringLiteral("^\\s*(?:COM\\s*)?(\\d+)\\s*$"),
                                         QRegularExpression::CaseInsensitiveOption);
    QMap<int, QString> pins;
    for (const QString &key : ini.keys(kSerialPorts)) {
        const auto m = name.match(key);
        const QString device = ini.readString(kSerialPorts, key);
        // A key that does not match counts as 0 and is dropped by the range test, as is a number
        // above 65535 or a key with an empty device. "40" and "COM 40" both give 40, and
        // QMap::insert keeps the one read last.
        const int n = m.hasMatch() ? m.captured(1).toInt() : 0;
        if (n >= 1 && n <= 65535 && !device.isEmpty())
            pins.insert(n, device);
    }
    return pins;
}

QString formatUpTo3Decimals(double value)
{
    return FormatUpTo3(value);
}

} // namespace AppSettings
