#pragma once

#include <QMap>
#include <QString>

#include <optional>

class TIniFile;

// What the settings file beside the program remembers between runs: the
// connection panel and the power guard. Reading applies each key's default
// and accepted range; a value outside its range comes back empty, so that
// the control keeps what it holds.
struct TStoredSettings {
    bool detectCom = true;
    QString comPort = QStringLiteral("COM 1");
    std::optional<int> interfaceIndex = 0; // 0 USB, 1 RS485, 2 Ethernet
    std::optional<int> address;            // Modbus address, 1..255
    std::optional<int> speedIndex = 0;     // index in the speed list
    std::optional<int> frameIndex = 0;     // index in the frame list
    QString ipAddress;
    std::optional<int> tcpPort; // 1..65535
    int thresholdPower = 10000; // W
    double multiplier = 1.0;    // above 0
    bool withDebug = false;
    // [Main] BackupBeforeWrite: the device's configuration is saved before
    // every write; 0 (or false) turns it off. Read, never written.
    bool backupBeforeWrite = true;
};

namespace AppSettings
{

inline const QString kMain = QStringLiteral("Main");
inline const QString kConnection = QStringLiteral("Connection");
inline const QString kPowerGuard = QStringLiteral("PowerGuard");
inline const QString kSerialPorts = QStringLiteral("SerialPorts");

// The file is loaded only when it has this section; else only the port list is built.
bool hasMainSection(const TIniFile &ini);

TStoredSettings read(const TIniFile &ini);

// Writes the keys in their fixed order: the port in single quotes, the
// detection key deleted while detection is on, then the connection and the
// power guard. WithDebug is never written.
void write(TIniFile &ini, const TStoredSettings &values);

// Loads the file, writes the values and saves it; false when the file could
// not be written (the caller ignores it: closing never fails).
bool save(const QString &fileName, const TStoredSettings &values);

// Ports pinned to devices, "COM 40=/dev/pts/3": number -> device.
QMap<int, QString> pinnedPorts(const TIniFile &ini);

// Text of a number in the pattern "0.###": at most three decimals, no
// trailing zeros, '.' as separator.
QString formatUpTo3Decimals(double value);

} // namespace AppSettings
