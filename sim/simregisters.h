#pragma once

// The simulated controller's memory map. Register numbers are 1-based, as the
// program passes them; the wire carries the number less one.

#include <array>
#include <cstdint>

namespace qzm::sim
{

// Modbus function codes the simulator answers.
enum FunctionCode : std::uint8_t {
    fcReadCoils = 1,
    fcReadDiscreteInputs = 2,
    fcReadHoldingRegs = 3,
    fcReadInputRegs = 4,
    fcWriteSingleCoil = 5,
    fcWriteSingleReg = 6,
    fcWriteMultiCoils = 15,
    fcWriteMultiRegs = 16,
    fcReadFileRecord = 20,
    fcWriteSingleSpecialReg = 0x66,
};

enum ExceptionCode : std::uint8_t {
    exIllegalFunction = 1,
    exIllegalAddress = 2,
    exIllegalValue = 3,
    exDeviceFailure = 4,
};

struct RegisterBlock {
    int first;
    int count;
    constexpr int last() const { return first + count - 1; }
    constexpr bool contains(int start, int n) const { return n > 0 && start >= first && start + n - 1 <= last(); }
};

// Holding registers: the configuration.
inline constexpr std::array<RegisterBlock, 2> kHoldingBlocks{{{1, 27}, {101, 72}}};
inline constexpr int kHoldingMax = 172;

// Input registers: live readings, counters, identification.
inline constexpr std::array<RegisterBlock, 6> kInputBlocks{
    {{1, 77}, {101, 90}, {201, 48}, {301, 24}, {401, 6}, {501, 9}}};
inline constexpr int kInputMax = 509;

inline constexpr int kOutputCount = 12; // also the coils 1..12

namespace hr
{
inline constexpr int UnlockWrite = 1;
inline constexpr int Tg = 2;
inline constexpr int Cos = 3;
inline constexpr int Hysteresis = 4;
inline constexpr int CurrentMultiplier = 5;
inline constexpr int RatedVoltage = 6;
inline constexpr int Year = 7; // Year, Month, Day, Hour, Minute, Second follow
inline constexpr int Month = 8;
inline constexpr int Day = 9;
inline constexpr int Hour = 10;
inline constexpr int Minute = 11;
inline constexpr int Second = 12;
inline constexpr int AutoTimeChange = 13;
inline constexpr int ModbusAddr = 14;
inline constexpr int RS485Speed = 15;
inline constexpr int RS485Frame = 16;
inline constexpr int Mode = 17;
inline constexpr int AutoConfig = 18;
inline constexpr int WorkTimeCntr = 19;
inline constexpr int OnCntr = 20;
inline constexpr int EnergyCntr = 21;
inline constexpr int FactorySettings = 22;
inline constexpr int Reset = 23;
inline constexpr int Language = 24;
inline constexpr int DisplayMode = 25;
inline constexpr int DisplayParam = 26;
inline constexpr int BacklightTime = 27;
inline constexpr int Outputs = 101; // output n: Outputs + OutputSize*(n-1) .. +5
inline constexpr int OutputSize = 6;
// Offsets inside one output block.
inline constexpr int OutMode = 0;
inline constexpr int OutParam1 = 1;
inline constexpr int OutParam5 = 5;
} // namespace hr

namespace ir
{
inline constexpr int PL1 = 1;  // 32-bit P L1..L3, P: 1..8
inline constexpr int QL1 = 9;  // 32-bit Q: 9..16
inline constexpr int SL1 = 17; // 32-bit S: 17..24
inline constexpr int TgL1 = 25;
inline constexpr int CosL1 = 29;
inline constexpr int UL1 = 33; // UL1..UL3, UL12, UL23, UL31
inline constexpr int IL1 = 39; // 32-bit IL1..IL3, INeutral: 39..46
inline constexpr int Frequency = 47;
inline constexpr int Asymmetry = 48;
inline constexpr int Temperature = 49;
inline constexpr int P15 = 50;         // 32-bit
inline constexpr int AttachedQL1 = 52; // 32-bit QL1..QL3, Q: 52..59
inline constexpr int QL1Percent = 60;  // 60..63
inline constexpr int LastProfileAddr = 64;
inline constexpr int HighestProfileAddr = 65;
inline constexpr int FiUL1 = 66;            // FiUL1..3, FiIL1..3: 66..71
inline constexpr int THDUL1 = 72;           // THDUL1..3, THDIL1..3: 72..77
inline constexpr int VoltageHarmonic = 101; // 15 per phase
inline constexpr int CurrentHarmonic = 146;
inline constexpr int HarmonicCount = 15;
inline constexpr int EPP = 201;             // 32-bit EPP, EPM, EQ1..EQ4: 201..212
inline constexpr int OutputOperation = 213; // OnCount, WorkTime, Degradation per output
inline constexpr int OutputOperationSize = 3;
inline constexpr int OutputCounter = 301; // OnOffTime, DischargeTime per output
inline constexpr int OutputCounterSize = 2;
inline constexpr int SummerTime = 401;
inline constexpr int LastSyncYear = 402; // Year, Month, Day, Hour, Minute
inline constexpr int SNPrefix = 501;
inline constexpr int SN = 502;              // 32-bit
inline constexpr int FirmwareVersion = 504; // 32-bit
inline constexpr int ProductionYear = 506;  // Year, Month, Day
inline constexpr int RTC = 509;
} // namespace ir

// Output mode codes that the simulator acts on.
namespace om
{
inline constexpr int Off = 0;
inline constexpr int StageL1 = 1;
inline constexpr int StageL3 = 3;
inline constexpr int StageThreePhase = 7;
inline constexpr int PowerGuard = 8;
inline constexpr int OverVoltage = 9;
inline constexpr int UnderVoltage = 10;
inline constexpr int THDu = 14;
inline constexpr int THDi = 15;
inline constexpr int OverTemperature = 16;
inline constexpr int Highest = 16;
} // namespace om

inline constexpr std::uint16_t kDefaultUnlockValue = 0x5AA5;
inline constexpr std::uint16_t kDefaultConfirmValue = 0xA55A;

// Profile memory: one record per slot, 10000 records per file.
inline constexpr int kProfileRecordsPerFile = 10000;
inline constexpr int kProfileMaxSlots = 38544;
inline constexpr int kProfileRecordRegs = 40;    // firmware 1.3.0
inline constexpr int kProfileRecordRegsOld = 39; // earlier firmware: no Multiplier
inline constexpr int kFileRecordReferenceType = 6;

} // namespace qzm::sim
