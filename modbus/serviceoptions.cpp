/*
 * Reads single keys from the SERVICE section of the options file, loading the file anew on each
 * call. It turns their text into range-checked integers or switches, with per-key defaults. The
 * file's folder is the executable's folder unless SetFolder has replaced it.
 */
#include "modbus/serviceoptions.h"

#include "modbus/inifile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <limits>
#include <optional>

namespace
{

const QString kFileName = QStringLiteral("service.ini");
const QString kSection = QStringLiteral("SERVICE");

QString &folderOverride()
{
    static QString folder;
    return folder;
}

// The key's text; nullopt when the file exists but cannot be read.
std::optional<QString> readKey(const QString &key)
{
    TIniFile ini;
    ini.setFileName(TServiceConf::FileName());
    // Only a failed load yields nullopt here. Whatever readString returns for an absent key then
    // goes through the same parsing as any other text.
    if (!ini.load())
        return std::nullopt;
    return ini.readString(kSection, key);
}

bool switchOn(const QString &key)
{
    const std::optional<QString> text = readKey(key);
    qint64 value = 0;
    // Exactly 1 switches the option on; "2", -1, or an unreadable file all give false.
    return text && TIniFile::parseInteger(*text, value) && value == 1;
}

quint16 guardValue(const QString &key, quint16 defaultValue)
{
    const std::optional<QString> text = readKey(key);
    qint64 value = 0;
    // Values outside 0..0xFFFF fall back to the default instead of being truncated; 65536 would
    // otherwise become 0.
    if (!text || !TIniFile::parseInteger(*text, value) || value < 0 || value > 0xFFFF)
        return defaultValue;
    return quint16(value);
}

} // namespace

int TServiceConf::ModbusTimeout()
{
    const std::optional<QString> text = readKey(QStringLiteral("ModbusTimeout"));
    // An unreadable file gives the fallback 0. Text that does not parse, or is out of range, gives
    // the 3000 ms default.
    if (!text)
        return kFallbackModbusTimeout;
    qint64 value = 0;
    // A negative time-out would wrap to weeks of waiting as an unsigned count.
    if (!TIniFile::parseInteger(*text, value) || value < 0 || value > std::numeric_limits<int>::max())
        return kDefaultModbusTimeout;
    return int(value);
}

int TServiceConf::ModbusGuardTime()
{
    const std::optional<QString> text = readKey(QStringLiteral("ModbusGuardTime"));
    qint64 value = 0;
    // Ten minutes is far beyond any line; more is a typing error.
    if (!text || !TIniFile::parseInteger(*text, value) || value < 0 || value > 600000)
        return kGuardTimeFromTimeout;
    return int(value);
}

bool TServiceConf::ServiceDebug()
{
    return switchOn(QStringLiteral("ServiceDebug"));
}

bool TServiceConf::PortServiceDebug()
{
    return switchOn(QStringLiteral("PortServiceDebug"));
}

quint16 TServiceConf::UnlockValue()
{
    return guardValue(QStringLiteral("UnlockValue"), kDefaultUnlockValue);
}

quint16 TServiceConf::ConfirmValue()
{
    return guardValue(QStringLiteral("ConfirmValue"), kDefaultConfirmValue);
}

QString TServiceConf::Folder()
{
    // An empty override counts as none, so SetFolder with an empty string restores the
    // executable's folder.
    if (!folderOverride().isEmpty())
        return folderOverride();
    return QCoreApplication::applicationDirPath();
}

void TServiceConf::SetFolder(const QString &folder)
{
    folderOverride() = folder;
}

QString TServiceConf::FileName()
{
    return QDir(Folder()).filePath(kFileName);
}
