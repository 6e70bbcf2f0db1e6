#pragma once

#include <QString>
#include <QStringList>

#include <chrono>

#include "modbus/modbustypes.h"

// The controller's RS-485 line settings as the connection panel offers them,
// in one place for the panel, the command line and the bus scan.
namespace LineSettings
{

inline constexpr int Speeds[] = {1200, 4800, 9600, 19200, 56000, 115200};
inline const QStringList Frames = {QStringLiteral("8N1"), QStringLiteral("8E1"), QStringLiteral("8O1"),
                                   QStringLiteral("8M1"), QStringLiteral("8S1")};

// As the controller leaves the factory.
inline constexpr int FactorySpeed = 19200;
inline const QString FactoryFrame = QStringLiteral("8N1");
inline constexpr int FactoryAddress = 1;

bool IsSpeed(int speed);

// Parity from the frame's second character ("8N1", "8E1", ...); any other
// character leaves `current`.
TParity ParityOfFrame(const QString &frame, TParity current = TParity::pNone);

// Bits on the line per byte: start, eight data, parity unless N, stop.
int BitsPerByte(const QString &frame);

// Line time of `bytes` bytes, rounded up to whole microseconds.
std::chrono::microseconds BytesTime(int bytes, int speed, const QString &frame);

} // namespace LineSettings
