#pragma once

#include <QString>
#include <QtGlobal>

// Service options from service.ini, section SERVICE, beside the executable.
// Every call reads the file afresh: nothing is cached. A missing file or key
// gives the default; a file that exists but cannot be read gives the fallback.
class TServiceConf
{
public:
    TServiceConf() = delete;

    static constexpr int kDefaultModbusTimeout = 3000;
    static constexpr int kFallbackModbusTimeout = 0;
    // Guard values the controller expects: the write unlock written to holding
    // register 1, and the confirmation of factory settings, reset and clearing
    // of energy counters.
    static constexpr quint16 kDefaultUnlockValue = 0x5AA5;
    static constexpr quint16 kDefaultConfirmValue = 0xA55A;

    // Reply time-out in ms.
    static int ModbusTimeout();
    // Guard time in ms: after a time-out, how long the line must carry
    // nothing that could be the answer before the request goes again;
    // kGuardTimeFromTimeout (the reply time-out) unless set.
    static constexpr int kGuardTimeFromTimeout = -1;
    static int ModbusGuardTime();
    // Communication log; only the value 1 switches it on.
    static bool ServiceDebug();
    // Port log; only the value 1 switches it on.
    static bool PortServiceDebug();
    static quint16 UnlockValue();
    static quint16 ConfirmValue();

    // Folder of service.ini; the executable's folder unless set (tests).
    static QString Folder();
    static void SetFolder(const QString &folder);
    static QString FileName();
};
