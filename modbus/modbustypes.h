#pragma once

#include <cstdint>

// Shared vocabulary of the Modbus component: request states, framing,
// interface, parity, function codes and the error codes of OnError.

// Request states of the engine. The ordinals are logged and must not change.
enum class TMachineStates : std::uint8_t {
    msNone = 0,
    msInit = 1,
    msReadCoils = 2,
    msWaitForReadCoils = 3,
    msReadDiscreteInputs = 4,
    msWaitForReadDiscreteInputs = 5,
    msReadHoldingRegs = 6,
    msWaitForReadHoldingRegs = 7,
    msReadInputRegs = 8,
    msWaitForReadInputRegs = 9,
    msWriteSingleReg = 10,
    msWaitForWriteSingleReg = 11,
    msWriteMultiRegs = 12,
    msWaitForWriteMultiRegs = 13,
    msDisconnect = 14,
    msIdle = 15,
    msDone = 16,
    msInitSlave = 17,
    msIdleSlave = 18,
    msReadHoldingRegsSlave = 19,
    msWriteSingleCoil = 20,
    msWaitForWriteSingleCoil = 21,
    msWriteMultiCoils = 22,
    msWaitForWriteMultiCoils = 23,
    msSystemError = 24,
    msReadFileRecord = 25,
    msWaitForReadFileRecord = 26,
    msWriteSingleSpecialReg = 27,
    msWaitForWriteSingleSpecialReg = 28,
};

// Framing; this program only ever uses RTU (also over TCP).
enum class TModbusProtocol : std::uint8_t { mbpNone = 0, mbpRTU = 1, mbpASCII = 2, mbpTCP = 3 };

// mbiRS485 opens the serial port (also for the USB port), mbiEthernet the TCP socket.
enum class TModbusInterface : std::uint8_t { mbiNone = 0, mbiRS485 = 1, mbiEthernet = 2 };

enum class TParity : std::uint8_t { pNone = 0, pOdd = 1, pEven = 2, pMark = 3, pSpace = 4 };

enum class TModbusMode : std::uint8_t { mbmMaster = 0, mbmSlave = 1 };

// Function codes the component issues.
namespace ModbusFunction
{
constexpr std::uint8_t ReadCoils = 0x01;
constexpr std::uint8_t ReadDiscreteInputs = 0x02;
constexpr std::uint8_t ReadHoldingRegs = 0x03;
constexpr std::uint8_t ReadInputRegs = 0x04;
constexpr std::uint8_t WriteSingleCoil = 0x05;
constexpr std::uint8_t WriteSingleReg = 0x06;
constexpr std::uint8_t WriteMultiCoils = 0x0F;
constexpr std::uint8_t WriteMultiRegs = 0x10;
constexpr std::uint8_t ReadFileRecord = 0x14;
// The controller's own function, laid out like WriteSingleReg.
constexpr std::uint8_t WriteSingleSpecialReg = 0x66;
} // namespace ModbusFunction

// Codes passed to OnError. Texts: modbus/errorcodes.h.
namespace ModbusError
{
constexpr int PortUnavailable = 0;
constexpr int PortOpenFailed = 1;
constexpr int NoReply = 4;
constexpr int NoValidConfirmation = 5;
constexpr int InvalidCrc = 7;
constexpr int InvalidDeviceId = 9;
constexpr int InvalidFunctionCode = 10;
constexpr int SystemError = 15;
constexpr int ConnectionLost = 16;
constexpr int Exception1 = 20;      // illegal function
constexpr int Exception2 = 21;      // illegal data address (too many registers)
constexpr int Exception3 = 22;      // illegal data value (start or end address)
constexpr int ReadException4 = 23;  // device failure on a read
constexpr int WriteException4 = 30; // device failure on a write
} // namespace ModbusError
