/*
 * Lays out the controller's configuration and online memory as packed structs whose byte offsets
 * follow the register offsets, so each register block lands in its record at a fixed byte offset.
 * pack(1) removes padding, which lets 32-bit fields sit at offsets that are not multiples of four.
 * TConfig mirrors holding registers, TOnline mirrors input registers, and TProfileAddress holds
 * the two profile pointers on their own; TOutputState is not device memory. The static_asserts at
 * the end pin every size and the listed offsets, so a field that is added or moved fails to
 * compile until the numbers agree.
 */
#pragma once

// The controller's memory as the tool keeps it: packed records whose 16-bit
// words follow the register order. Values are held in host order; the
// register block table (registerblocks.h) says where each block lands and
// which of its fields are 32-bit.

#include <QtGlobal>

#include <array>
#include <cstddef>

// Sizes the output arrays in TConfig and TOnline and the manual-switching states; the 72 output
// registers and the operation table's 12 rows follow from it.
inline constexpr int OutputCount = 12;
// Harmonics per phase; together with PhaseCount this gives the 45-word harmonic arrays, which make
// the 90 registers of Online2 for voltage and current.
inline constexpr int HarmonicCount = 15;
inline constexpr int PhaseCount = 3;

#pragma pack(push, 1)

// ---------------------------------------------------------------- TConfig

struct TControlCfg {
    qint16 Tg;                 // target tg x1000, negative for a capacitive network
    quint16 Cos;               // target cos x1000
    qint16 Hysteresis;         // fw 1.0.0: dead-zone shift in %, later: hysteresis x1000
    quint16 CurrentMultiplier; // x10
    quint16 RatedVoltage;      // V
};

// Registers 7..13, which are also read alone as the "date and time" block.
struct TDateTimeCfg {
    quint16 Year;
    quint16 Month;
    quint16 Day;
    quint16 Hour;
    quint16 Minute;
    quint16 Second;
    quint16 AutoTimeChange;
};

// Registers 14..16; the connection write block extends to register 17 to take in Mode and is sent
// last by ConfigWriteBlocks.
struct TConnectionCfg {
    quint16 ModbusAddr;
    quint16 RS485Speed; // index into the speed list
    quint16 RS485Frame; // index into the frame list
};

// Registers 19..21, written as the counter-clearing block; for example, 0x0005 in WorkTimeCntr
// selects outputs 1 and 3.
struct TDeleteCntrCfg {
    quint16 WorkTimeCntr; // bit n-1: clear the work time of output n
    quint16 OnCntr;       // bit n-1: clear the switch-on counter of output n
    quint16 EnergyCntr;   // confirmation value clears the energy counters
};

// Registers 25..27, written together with Language (register 24) as one block.
struct TDisplayCfg {
    quint16 Mode;          // 0 static, 1 dynamic
    quint16 Param;         // static: screen, dynamic: change time in s
    quint16 BacklightTime; // 0: always on
};

// Output mode codes (TOutputCfg::Mode); 4..6 are never produced by the tool.
enum TOutputModeCode : quint16 {
    omOff = 0,
    omStageL1 = 1,
    omStageL2 = 2,
    omStageL3 = 3,
    omStage3Phase = 7,
    omPowerGuard = 8,
    omOverVoltage = 9,
    omUnderVoltage = 10,
    // Codes 11 and 12 write five registers, code 0 writes only Mode, and every other code writes
    // all six (OutputBlockLength).
    omSupplyError = 11,
    omCompensationError = 12,
    omBankOverCurrent = 13,
    omTHDu = 14,
    omTHDi = 15,
    omOverTemperature = 16,
};

// Six words, 12 bytes, matching Regs::OutputRegs: output n, counted from 0, occupies registers 101
// + 6n to 106 + 6n and TConfig bytes from 54 + 12n.
struct TOutputCfg {
    quint16 Mode; // TOutputModeCode
    quint16 Param1;
    quint16 Param2;
    quint16 Param3;
    quint16 Param4;
    // The one signed parameter, and the register left out of the write for modes 11 and 12.
    qint16 Param5;
};

struct TProductionDate {
    quint16 Year;
    quint16 Month;
    quint16 Day;
};

// Factory-only values: travel in the record and the configuration file only.
struct TSpecialCfg {
    // Bytes 198..213 lie past the end of the Outputs block at byte 197, so no register block in
    // the map covers them.
    quint16 SNPrefix;
    quint32 SN;
    quint16 ClkOut;
    quint16 RTC;
    TProductionDate ProductionDate;
};

// 214 bytes, or 107 words: registers 1..27 fill bytes 0..53, registers 101..172 fill bytes
// 54..197, and the 8 words of Special end the record. Register numbers jump from 27 to 101 while
// the bytes stay contiguous, which is why a block carries both a start register and a byte offset.
struct TConfig {
    // Register 1, the first register of every configuration write.
    quint16 UnlockWrite;
    TControlCfg Control;
    TDateTimeCfg DateTime;
    TConnectionCfg Connection;
    // Register 17, the end of the connection write block, so the work mode is written after
    // everything else in a configuration write.
    quint16 Mode;
    quint16 AutoConfig;
    TDeleteCntrCfg DeleteCntr;
    quint16 FactorySettings;
    quint16 Reset;
    // Register 24, the first of the language and display write block.
    quint16 Language;
    TDisplayCfg Display;
    TOutputCfg Outputs[OutputCount];
    TSpecialCfg Special;
};

// ---------------------------------------------------------------- TOnline

struct TOnlinePower {
    // Each group is L1, L2, L3, then the total; all twelve are wide fields of Online1 at registers
    // 1..24.
    qint32 PL1, PL2, PL3, P;  // W
    qint32 QL1, QL2, QL3, Q;  // var
    quint32 SL1, SL2, SL3, S; // VA
};

struct TPowerFactor {
    // Registers 25..32; row 3 of the factor table reads the totals Tg and Cos.
    qint16 TgL1, TgL2, TgL3, Tg;      // x1000
    quint16 CosL1, CosL2, CosL3, Cos; // x1000
};

struct TVoltage {
    // Registers 33..38: three phase voltages, then three line-to-line voltages.
    quint16 UL1, UL2, UL3, UL12, UL23, UL31; // 0.01 V
};

struct TCurrent {
    // Registers 39..46, two words each; INeutral is the fourth row of the current table.
    qint32 IL1, IL2, IL3, INeutral; // 0.01 A
};

struct TAttachedPower {
    qint32 QL1, QL2, QL3, Q; // var
};

struct TAngle {
    quint16 FiUL1, FiUL2, FiUL3, FiIL1, FiIL2, FiIL3; // 0.1 degree
};

struct TTHD {
    quint16 THDUL1, THDUL2, THDUL3, THDIL1, THDIL2, THDIL3; // 0.01 %
};

struct TEnergy {
    quint32 EPP, EPM, EQ1, EQ2, EQ3, EQ4; // 0.1 kWh / kvarh
};

struct TOutputOperation {
    quint16 OnCount;
    quint16 WorkTime;    // h
    quint16 Degradation; // %
};

struct TOutputTimes {
    qint16 OnOffTime;     // s
    qint16 DischargeTime; // s
};

struct TLastSyncDateTime {
    quint16 Year, Month, Day, Hour, Minute;
};

struct TOnline {
    TOnlinePower Power;
    TPowerFactor PowerFactor;
    TVoltage Voltage;
    TCurrent Current;
    // Register 47: 50000 means 50.000 Hz.
    quint16 Frequency;  // 0.001 Hz
    quint16 Asymmetry;  // 0.01 %
    // Register 49; the two marker constants below share this field and are compared before the 0.1
    // scaling.
    qint16 Temperature; // 0.1 degC; markers below
    // Byte 98, register 50: a 32-bit field at an offset that is not a multiple of four, which only
    // pack(1) allows.
    qint32 P15;         // W
    // Registers 52..59, shown in the Qz [kvar] column.
    TAttachedPower AttachedPower;
    // Registers 60..63, shown unscaled in the Qz [%] column.
    quint16 QL1Percent, QL2Percent, QL3Percent, QPercent;
    // Registers 64 and 65, the same registers that ProfilePointers reads alone into
    // TProfileAddress.
    quint16 LastProfileAddr, HighestProfileAddr;
    // Registers 66..71; THD follows at 72..77, the end of Online1.
    TAngle Angle;
    TTHD THD;
    // Harmonics 1..15 of L1, then L2, then L3.
    quint16 VoltageHarmonic[PhaseCount * HarmonicCount]; // 0.01 V
    // Starts at byte 244, register 146, right after the 45 voltage words; the index is phase * 15
    // + harmonic - 1, so harmonic 1 of L2 is index 15.
    quint16 CurrentHarmonic[PhaseCount * HarmonicCount]; // 0.01 A
    // Registers 201..212, six 32-bit counters and the wide fields of Online3.
    TEnergy Energy;
    // Registers 213..248, three words per output: output n, counted from 0, starts at register 213
    // + 3n.
    TOutputOperation OutputOperationData[OutputCount];
    // Registers 301..324, two words per output, which is the whole of Online4.
    TOutputTimes OutputCounter[OutputCount];
    // Registers 401..406 together with LastSyncDateTime, which is the whole of Online5.
    quint16 SummerTime;
    TLastSyncDateTime LastSyncDateTime;
    // Registers 501..509 from here through RTC make up Online6, whose two wide fields are SN and
    // FirmwareVersion.
    quint16 SNPrefix;
    quint32 SN;
    // For example, 0x010203 reads as 1.2.3.
    quint32 FirmwareVersion; // bits 23..16 major, 15..8 minor, 7..0 patch
    TProductionDate ProductionDate;
    quint16 RTC;
};

// Filled by ProfilePointers (registers 64..65) without reading the whole online record.
struct TProfileAddress {
    quint16 LastProfileAddr;
    quint16 HighestProfileAddr;
};

// Manual-switching choice of one output; not device memory, travels only in
// the configuration file (one byte each, 0 or 1).
struct TOutputState {
    // One byte each under pack(1), so 12 outputs make the 24 bytes checked below.
    bool ChangeState;
    bool State;
    // Defaulted: two states are equal when both flags match.
    friend bool operator==(const TOutputState &, const TOutputState &) = default;
};

#pragma pack(pop)

using TOutputStates = std::array<TOutputState, OutputCount>;

// Temperature markers of the sensor.
inline constexpr qint16 TemperatureBadCrc = -3000;
// otherCell matches these exact values before scaling; any other value reads as tenths of a
// degree.
inline constexpr qint16 TemperatureNoSensor = -2730;

// ------------------------------------------------------------ layout checks
// Byte offsets are those of the register order (two bytes per register) and
// of the configuration file.

static_assert(sizeof(TOutputCfg) == 12);
static_assert(sizeof(TProductionDate) == 6);
static_assert(sizeof(TSpecialCfg) == 16);
// 27 + 72 + 8 words: the first 27 registers, 12 outputs of 6 words, and Special.
static_assert(sizeof(TConfig) == 214 && sizeof(TConfig) == 107 * 2);

static_assert(offsetof(TConfig, UnlockWrite) == 0);
static_assert(offsetof(TConfig, Control.Tg) == 2);
static_assert(offsetof(TConfig, Control.Cos) == 4);
static_assert(offsetof(TConfig, Control.Hysteresis) == 6);
static_assert(offsetof(TConfig, Control.CurrentMultiplier) == 8);
static_assert(offsetof(TConfig, Control.RatedVoltage) == 10);
static_assert(offsetof(TConfig, DateTime.Year) == 12);
static_assert(offsetof(TConfig, DateTime.Month) == 14);
static_assert(offsetof(TConfig, DateTime.Day) == 16);
static_assert(offsetof(TConfig, DateTime.Hour) == 18);
static_assert(offsetof(TConfig, DateTime.Minute) == 20);
static_assert(offsetof(TConfig, DateTime.Second) == 22);
static_assert(offsetof(TConfig, DateTime.AutoTimeChange) == 24);
static_assert(offsetof(TConfig, Connection.ModbusAddr) == 26);
static_assert(offsetof(TConfig, Connection.RS485Speed) == 28);
static_assert(offsetof(TConfig, Connection.RS485Frame) == 30);
static_assert(offsetof(TConfig, Mode) == 32);
static_assert(offsetof(TConfig, AutoConfig) == 34);
static_assert(offsetof(TConfig, DeleteCntr.WorkTimeCntr) == 36);
static_assert(offsetof(TConfig, DeleteCntr.OnCntr) == 38);
static_assert(offsetof(TConfig, DeleteCntr.EnergyCntr) == 40);
static_assert(offsetof(TConfig, FactorySettings) == 42);
static_assert(offsetof(TConfig, Reset) == 44);
static_assert(offsetof(TConfig, Language) == 46);
static_assert(offsetof(TConfig, Display.Mode) == 48);
static_assert(offsetof(TConfig, Display.Param) == 50);
static_assert(offsetof(TConfig, Display.BacklightTime) == 52);
static_assert(offsetof(TConfig, Outputs) == 54);
static_assert(offsetof(TConfig, Outputs[1]) == 54 + 12);
// 54 + 132 + 10 = 196, the last word of the last output.
static_assert(offsetof(TConfig, Outputs[11].Param5) == 54 + 11 * 12 + 10);
static_assert(offsetof(TOutputCfg, Mode) == 0);
static_assert(offsetof(TOutputCfg, Param1) == 2);
static_assert(offsetof(TOutputCfg, Param2) == 4);
static_assert(offsetof(TOutputCfg, Param3) == 6);
static_assert(offsetof(TOutputCfg, Param4) == 8);
static_assert(offsetof(TOutputCfg, Param5) == 10);
static_assert(offsetof(TConfig, Special.SNPrefix) == 198);
static_assert(offsetof(TConfig, Special.SN) == 200);
static_assert(offsetof(TConfig, Special.ClkOut) == 204);
static_assert(offsetof(TConfig, Special.RTC) == 206);
static_assert(offsetof(TConfig, Special.ProductionDate.Year) == 208);
static_assert(offsetof(TConfig, Special.ProductionDate.Month) == 210);
static_assert(offsetof(TConfig, Special.ProductionDate.Day) == 212);

// 77 + 90 + 48 + 24 + 6 + 9 words: the six online blocks laid end to end.
static_assert(sizeof(TOnline) == 254 * 2);
static_assert(sizeof(TOnlinePower) == 48);
static_assert(sizeof(TOutputOperation) == 6);
static_assert(sizeof(TOutputTimes) == 4);

static_assert(offsetof(TOnline, Power.PL1) == 0);
static_assert(offsetof(TOnline, Power.PL2) == 4);
static_assert(offsetof(TOnline, Power.PL3) == 8);
static_assert(offsetof(TOnline, Power.P) == 12);
static_assert(offsetof(TOnline, Power.QL1) == 16);
static_assert(offsetof(TOnline, Power.QL2) == 20);
static_assert(offsetof(TOnline, Power.QL3) == 24);
static_assert(offsetof(TOnline, Power.Q) == 28);
static_assert(offsetof(TOnline, Power.SL1) == 32);
static_assert(offsetof(TOnline, Power.SL2) == 36);
static_assert(offsetof(TOnline, Power.SL3) == 40);
static_assert(offsetof(TOnline, Power.S) == 44);
static_assert(offsetof(TOnline, PowerFactor.TgL1) == 48);
static_assert(offsetof(TOnline, PowerFactor.TgL2) == 50);
static_assert(offsetof(TOnline, PowerFactor.TgL3) == 52);
static_assert(offsetof(TOnline, PowerFactor.Tg) == 54);
static_assert(offsetof(TOnline, PowerFactor.CosL1) == 56);
static_assert(offsetof(TOnline, PowerFactor.CosL2) == 58);
static_assert(offsetof(TOnline, PowerFactor.CosL3) == 60);
static_assert(offsetof(TOnline, PowerFactor.Cos) == 62);
static_assert(offsetof(TOnline, Voltage.UL1) == 64);
static_assert(offsetof(TOnline, Voltage.UL2) == 66);
static_assert(offsetof(TOnline, Voltage.UL3) == 68);
static_assert(offsetof(TOnline, Voltage.UL12) == 70);
static_assert(offsetof(TOnline, Voltage.UL23) == 72);
static_assert(offsetof(TOnline, Voltage.UL31) == 74);
static_assert(offsetof(TOnline, Current.IL1) == 76);
static_assert(offsetof(TOnline, Current.IL2) == 80);
static_assert(offsetof(TOnline, Current.IL3) == 84);
static_assert(offsetof(TOnline, Current.INeutral) == 88);
static_assert(offsetof(TOnline, Frequency) == 92);
static_assert(offsetof(TOnline, Asymmetry) == 94);
static_assert(offsetof(TOnline, Temperature) == 96);
static_assert(offsetof(TOnline, P15) == 98);
static_assert(offsetof(TOnline, AttachedPower.QL1) == 102);
static_assert(offsetof(TOnline, AttachedPower.QL2) == 106);
static_assert(offsetof(TOnline, AttachedPower.QL3) == 110);
static_assert(offsetof(TOnline, AttachedPower.Q) == 114);
static_assert(offsetof(TOnline, QL1Percent) == 118);
static_assert(offsetof(TOnline, QL2Percent) == 120);
static_assert(offsetof(TOnline, QL3Percent) == 122);
static_assert(offsetof(TOnline, QPercent) == 124);
static_assert(offsetof(TOnline, LastProfileAddr) == 126);
static_assert(offsetof(TOnline, HighestProfileAddr) == 128);
static_assert(offsetof(TOnline, Angle.FiUL1) == 130);
static_assert(offsetof(TOnline, Angle.FiUL2) == 132);
static_assert(offsetof(TOnline, Angle.FiUL3) == 134);
static_assert(offsetof(TOnline, Angle.FiIL1) == 136);
static_assert(offsetof(TOnline, Angle.FiIL2) == 138);
static_assert(offsetof(TOnline, Angle.FiIL3) == 140);
static_assert(offsetof(TOnline, THD.THDUL1) == 142);
static_assert(offsetof(TOnline, THD.THDUL2) == 144);
static_assert(offsetof(TOnline, THD.THDUL3) == 146);
static_assert(offsetof(TOnline, THD.THDIL1) == 148);
static_assert(offsetof(TOnline, THD.THDIL2) == 150);
static_assert(offsetof(TOnline, THD.THDIL3) == 152);
// 154 = 77 * 2: the harmonics start right after the 77 words of Online1.
static_assert(offsetof(TOnline, VoltageHarmonic) == 154);
// 244 = 154 + 90, after the 45 voltage words.
static_assert(offsetof(TOnline, CurrentHarmonic) == 244);
// 334 = 244 + 90, after the 45 current words.
static_assert(offsetof(TOnline, Energy.EPP) == 334);
static_assert(offsetof(TOnline, Energy.EPM) == 338);
static_assert(offsetof(TOnline, Energy.EQ1) == 342);
static_assert(offsetof(TOnline, Energy.EQ2) == 346);
static_assert(offsetof(TOnline, Energy.EQ3) == 350);
static_assert(offsetof(TOnline, Energy.EQ4) == 354);
// 358 = 334 + 24, after the six 4-byte energy counters.
static_assert(offsetof(TOnline, OutputOperationData) == 358);
static_assert(offsetof(TOutputOperation, OnCount) == 0);
static_assert(offsetof(TOutputOperation, WorkTime) == 2);
static_assert(offsetof(TOutputOperation, Degradation) == 4);
// 430 = 358 + 12 * 6.
static_assert(offsetof(TOnline, OutputCounter) == 430);
static_assert(offsetof(TOutputTimes, OnOffTime) == 0);
static_assert(offsetof(TOutputTimes, DischargeTime) == 2);
// 478 = 430 + 12 * 4.
static_assert(offsetof(TOnline, SummerTime) == 478);
static_assert(offsetof(TOnline, LastSyncDateTime.Year) == 480);
static_assert(offsetof(TOnline, LastSyncDateTime.Month) == 482);
static_assert(offsetof(TOnline, LastSyncDateTime.Day) == 484);
static_assert(offsetof(TOnline, LastSyncDateTime.Hour) == 486);
static_assert(offsetof(TOnline, LastSyncDateTime.Minute) == 488);
static_assert(offsetof(TOnline, SNPrefix) == 490);
static_assert(offsetof(TOnline, SN) == 492);
static_assert(offsetof(TOnline, FirmwareVersion) == 496);
static_assert(offsetof(TOnline, ProductionDate.Year) == 500);
static_assert(offsetof(TOnline, ProductionDate.Month) == 502);
static_assert(offsetof(TOnline, ProductionDate.Day) == 504);
static_assert(offsetof(TOnline, RTC) == 506);

static_assert(sizeof(TProfileAddress) == 4);
static_assert(offsetof(TProfileAddress, HighestProfileAddr) == 2);

// TOutputState is two bytes in the file only because bool takes one byte.
static_assert(sizeof(bool) == 1 && sizeof(TOutputState) == 2);
static_assert(sizeof(TOutputStates) == 24);
