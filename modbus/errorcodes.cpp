/*
 * Gives the fixed log line for each error code and each machine state, plus a numbered line for
 * socket errors. Codes and states without a text give an empty string.
 */
#include "modbus/errorcodes.h"

// The read and write variants of exception 4 are separate codes, so the text says which direction
// failed.
QString ModbusErrorText(int code)
{
    switch (code) {
    case ModbusError::PortUnavailable:
        return QStringLiteral("Error: Port nie istnieje !!!");
    case ModbusError::PortOpenFailed:
        return QStringLiteral("Exception: Nie można otworzyć portu !!!");
    case ModbusError::NoReply:
        return QStringLiteral("Error: Nie odebrano poprawnych danych !!!");
    case ModbusError::NoValidConfirmation:
        return QStringLiteral("Error: Nie odebrano poprawnego potwierdzenia !!!");
    case ModbusError::InvalidCrc:
        return QStringLiteral("Error: Nieprawidłowa suma kontrolna (CRC).");
    case ModbusError::InvalidDeviceId:
        return QStringLiteral("Nieprawidłowy adres urządzenia. (DeviceID)");
    case ModbusError::InvalidFunctionCode:
        return QStringLiteral("Nieprawidłowy kod funkcji");
    case ModbusError::ConnectionLost:
        return QStringLiteral("Połączenie zostało utracone.");
    case ModbusError::Exception1:
        return QStringLiteral("Modbus exception: Nieznany kod funkcji");
    case ModbusError::Exception2:
        return QStringLiteral("Modbus exception: Zbyt duża ilość rejestrów do odczytania");
    case ModbusError::Exception3:
        return QStringLiteral("Modbus exception: Nieprawidłowy adres początkowy lub końcowy");
    case ModbusError::ReadException4:
        return QStringLiteral("Modbus exception: Nie można odczytać danych");
    case ModbusError::WriteException4:
        return QStringLiteral("Modbus exception: Nie można zapisać danych");
    default:
        // Code 15 is logged with the socket's own number when the error arrives.
        return {};
    }
}

// Socket error 1, for example, gives "Socket error: 1[CSError]".
QString SocketErrorText(int socketError)
{
    return QStringLiteral("Socket error: ") + QString::number(socketError) + QStringLiteral("[CSError]");
}

QString GetStateStr(TMachineStates state)
{
    using S = TMachineStates;
    // Covers the connection states and the read and file-record states; the write states fall
    // through to the default case.
    switch (state) {
    case S::msNone:
        return QStringLiteral("Wyłączona maszyna stanu");
    case S::msInit:
        return QStringLiteral("Inicjalizacja połączenia...");
    case S::msReadCoils:
        return QStringLiteral("ReadCoils");
    case S::msWaitForReadCoils:
        return QStringLiteral("Oczekiwanie na ReadCoils...");
    case S::msReadDiscreteInputs:
        return QStringLiteral("ReadDiscreteInputs");
    case S::msWaitForReadDiscreteInputs:
        return QStringLiteral("Oczekiwanie na ReadDiscreteInputs...");
    case S::msReadHoldingRegs:
        return QStringLiteral("ReadHoldingRegs");
    case S::msWaitForReadHoldingRegs:
        return QStringLiteral("Oczekiwanie na ReadHoldingRegs...");
    case S::msReadInputRegs:
        return QStringLiteral("ReadInputRegs");
    case S::msWaitForReadInputRegs:
        return QStringLiteral("Oczekiwanie na ReadInputRegs...");
    case S::msDisconnect:
        return QStringLiteral("Rozłączanie");
    case S::msIdle:
        return QStringLiteral("Nasłuch");
    case S::msReadFileRecord:
        return QStringLiteral("ReadFileRecord");
    case S::msWaitForReadFileRecord:
        return QStringLiteral("Oczekiwanie na ReadFileRecord...");
    default:
        return {};
    }
}
