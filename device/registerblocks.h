#pragma once

// The controller's register map, described once as data. Every register
// number the tool uses is defined here; everything else refers to these names.
// Register numbers are 1-based, as the Modbus component takes them.

#include <QList>
#include <QtGlobal>

#include <cstddef>
#include <span>

#include "device/records.h"

enum class TRegisterKind : quint8 { rkHolding, rkInput };

// Which record a block lands in.
enum class TRecordKind : quint8 { rkConfig, rkOnline, rkProfileAddress };

template <class R> struct TRecordTraits;
template <> struct TRecordTraits<TConfig> {
    static constexpr TRecordKind kind = TRecordKind::rkConfig;
};
template <> struct TRecordTraits<TOnline> {
    static constexpr TRecordKind kind = TRecordKind::rkOnline;
};
template <> struct TRecordTraits<TProfileAddress> {
    static constexpr TRecordKind kind = TRecordKind::rkProfileAddress;
};

struct TRegisterBlock {
    const char *name;
    TRegisterKind kind;
    TRecordKind record;
    quint16 start;  // first register
    quint16 count;  // registers
    quint16 offset; // byte offset of the first register in the record
    // Byte offsets (in the record) of the 32-bit fields inside the block; the
    // device sends their high word in the lower-numbered register.
    std::span<const quint16> wideFields = {};

    constexpr int byteCount() const { return 2 * count; }
    constexpr int last() const { return start + count - 1; }
    constexpr bool contains(int reg) const { return reg >= start && reg <= last(); }
    // Byte offset in the record of a register of this block.
    constexpr int offsetOf(int reg) const { return offset + 2 * (reg - start); }
    // Register of this block that holds the record byte `byteOffset`.
    constexpr int registerAt(std::size_t byteOffset) const { return start + (int(byteOffset) - offset) / 2; }
};

namespace Regs
{

// Single registers written by the device commands (holding).
inline constexpr quint16 UnlockWrite = 1;
inline constexpr quint16 AutoTimeChange = 13;
inline constexpr quint16 Mode = 17;
inline constexpr quint16 AutoConfig = 18;
inline constexpr quint16 WorkTimeCntr = 19;
inline constexpr quint16 OnCntr = 20;
inline constexpr quint16 EnergyCntr = 21;
inline constexpr quint16 FactorySettings = 22;
inline constexpr quint16 Reset = 23;

// Coil n switches output n in manual mode.
inline constexpr quint16 FirstOutputCoil = 1;
constexpr quint16 OutputCoil(int outputIdx)
{
    return quint16(FirstOutputCoil + outputIdx);
}

// Registers of one output block.
inline constexpr quint16 FirstOutput = 101;
inline constexpr quint16 OutputRegs = 6;
inline constexpr quint16 AllOutputRegs = OutputCount * OutputRegs;

} // namespace Regs

namespace Blocks
{

using TK = TRegisterKind;
using TR = TRecordKind;

inline constexpr quint16 Online1Wide[] = {
    offsetof(TOnline, Power.PL1),
    offsetof(TOnline, Power.PL2),
    offsetof(TOnline, Power.PL3),
    offsetof(TOnline, Power.P),
    offsetof(TOnline, Power.QL1),
    offsetof(TOnline, Power.QL2),
    offsetof(TOnline, Power.QL3),
    offsetof(TOnline, Power.Q),
    offsetof(TOnline, Power.SL1),
    offsetof(TOnline, Power.SL2),
    offsetof(TOnline, Power.SL3),
    offsetof(TOnline, Power.S),
    offsetof(TOnline, Current.IL1),
    offsetof(TOnline, Current.IL2),
    offsetof(TOnline, Current.IL3),
    offsetof(TOnline, Current.INeutral),
    offsetof(TOnline, P15),
    offsetof(TOnline, AttachedPower.QL1),
    offsetof(TOnline, AttachedPower.QL2),
    offsetof(TOnline, AttachedPower.QL3),
    offsetof(TOnline, AttachedPower.Q),
};
inline constexpr quint16 Online3Wide[] = {
    offsetof(TOnline, Energy.EPP), offsetof(TOnline, Energy.EPM), offsetof(TOnline, Energy.EQ1),
    offsetof(TOnline, Energy.EQ2), offsetof(TOnline, Energy.EQ3), offsetof(TOnline, Energy.EQ4),
};
inline constexpr quint16 Online6Wide[] = {offsetof(TOnline, SN), offsetof(TOnline, FirmwareVersion)};

// Read blocks.
inline constexpr TRegisterBlock Configuration{
    "configuration", TK::rkHolding, TR::rkConfig, 1, 27, offsetof(TConfig, UnlockWrite)};
inline constexpr TRegisterBlock Outputs{"outputs",         TK::rkHolding,       TR::rkConfig,
                                        Regs::FirstOutput, Regs::AllOutputRegs, offsetof(TConfig, Outputs)};
inline constexpr TRegisterBlock DateTime{
    "date and time", TK::rkHolding, TR::rkConfig, 7, 7, offsetof(TConfig, DateTime)};
inline constexpr TRegisterBlock WorkMode{"work mode", TK::rkHolding,          TR::rkConfig, Regs::Mode,
                                         1,           offsetof(TConfig, Mode)};
// Read for its value only; the progress is not stored.
inline constexpr TRegisterBlock AutoConfigProgress{
    "auto-configuration progress", TK::rkHolding, TR::rkConfig, Regs::AutoConfig, 1, offsetof(TConfig, AutoConfig)};
inline constexpr TRegisterBlock Online1{"online 1", TK::rkInput, TR::rkOnline, 1, 77, offsetof(TOnline, Power),
                                        Online1Wide};
inline constexpr TRegisterBlock Online2{"online 2", TK::rkInput, TR::rkOnline,
                                        101,        90,          offsetof(TOnline, VoltageHarmonic)};
inline constexpr TRegisterBlock Online3{"online 3", TK::rkInput, TR::rkOnline, 201, 48, offsetof(TOnline, Energy),
                                        Online3Wide};
inline constexpr TRegisterBlock Online4{"online 4", TK::rkInput, TR::rkOnline,
                                        301,        24,          offsetof(TOnline, OutputCounter)};
inline constexpr TRegisterBlock Online5{"online 5", TK::rkInput, TR::rkOnline, 401, 6, offsetof(TOnline, SummerTime)};
inline constexpr TRegisterBlock Online6{"online 6", TK::rkInput, TR::rkOnline, 501, 9, offsetof(TOnline, SNPrefix),
                                        Online6Wide};
inline constexpr TRegisterBlock ProfilePointers{
    "profile pointers", TK::rkInput, TR::rkProfileAddress, 64, 2, offsetof(TProfileAddress, LastProfileAddr)};

// Configuration write groups, in the order they are sent.
inline constexpr TRegisterBlock WriteUnlockTg{
    "unlock and tg", TK::rkHolding, TR::rkConfig, Regs::UnlockWrite, 2, offsetof(TConfig, UnlockWrite)};
inline constexpr TRegisterBlock WriteUnlockCos{
    "unlock", TK::rkHolding, TR::rkConfig, Regs::UnlockWrite, 1, offsetof(TConfig, UnlockWrite)};
inline constexpr TRegisterBlock WriteControlTg{
    "control after tg", TK::rkHolding, TR::rkConfig, 4, 3, offsetof(TConfig, Control.Hysteresis)};
inline constexpr TRegisterBlock WriteControlCos{"control after cos",           TK::rkHolding, TR::rkConfig, 3, 4,
                                                offsetof(TConfig, Control.Cos)};
inline constexpr TRegisterBlock WriteDisplay{"language and display",     TK::rkHolding, TR::rkConfig, 24, 4,
                                             offsetof(TConfig, Language)};
inline constexpr TRegisterBlock WriteConnection{"connection and work mode",   TK::rkHolding, TR::rkConfig, 14, 4,
                                                offsetof(TConfig, Connection)};

// Device command blocks.
inline constexpr TRegisterBlock DeleteCounters{
    "counter clearing", TK::rkHolding, TR::rkConfig, Regs::WorkTimeCntr, 3, offsetof(TConfig, DeleteCntr)};

// The blocks that together cover the device memory the tool mirrors, for
// looking up where a register lives (no two of them overlap).
inline constexpr const TRegisterBlock *MemoryBlocks[] = {&Configuration, &Outputs, &Online1, &Online2,
                                                         &Online3,       &Online4, &Online5, &Online6};

// Every named block, for listing and checks.
inline constexpr const TRegisterBlock *AllBlocks[] = {
    &Configuration,   &Outputs,         &DateTime,        &WorkMode,       &AutoConfigProgress,
    &Online1,         &Online2,         &Online3,         &Online4,        &Online5,
    &Online6,         &ProfilePointers, &WriteUnlockTg,   &WriteUnlockCos, &WriteControlTg,
    &WriteControlCos, &WriteDisplay,    &WriteConnection, &DeleteCounters,
};

} // namespace Blocks

// Registers written for output `outputIdx` (0..11): the mode alone for code 0,
// mode and the four times for the alarms without a threshold (11, 12), all six
// otherwise.
int OutputBlockLength(quint16 modeCode);
TRegisterBlock OutputWriteBlock(int outputIdx, quint16 modeCode);
// All six registers of one output.
TRegisterBlock OutputBlock(int outputIdx);

// The blocks of a configuration write, in the order they are sent: unlock
// with tg (or unlock alone for a cos entry), the control values, language
// and display, the twelve outputs each as long as its mode needs, and the
// connection with the work mode last.
QList<TRegisterBlock> ConfigWriteBlocks(const TConfig &cfg, bool tgEntry);

// The mirrored block holding register `reg` of kind `kind`, or nullptr.
const TRegisterBlock *BlockContaining(TRegisterKind kind, int reg);

// ------------------------------------------------------------ map checks
// Ties the register map to the record layout: each named field sits at its
// register.

namespace RegisterMapChecks
{

template <class R> constexpr bool fits(const TRegisterBlock &b)
{
    if (b.record != TRecordTraits<R>::kind || b.count == 0 || b.offset + b.byteCount() > int(sizeof(R)))
        return false;
    for (quint16 w : b.wideFields)
        if (w < b.offset || w + 4 > b.offset + b.byteCount() || (w - b.offset) % 2 != 0)
            return false;
    return true;
}

constexpr bool at(const TRegisterBlock &b, std::size_t byteOffset, int reg)
{
    return b.contains(reg) && b.offsetOf(reg) == int(byteOffset);
}

using namespace Blocks;

static_assert(fits<TConfig>(Configuration) && fits<TConfig>(Outputs) && fits<TConfig>(DateTime) &&
              fits<TConfig>(WorkMode) && fits<TConfig>(AutoConfigProgress) && fits<TConfig>(WriteUnlockTg) &&
              fits<TConfig>(WriteUnlockCos) && fits<TConfig>(WriteControlTg) && fits<TConfig>(WriteControlCos) &&
              fits<TConfig>(WriteDisplay) && fits<TConfig>(WriteConnection) && fits<TConfig>(DeleteCounters));
static_assert(fits<TOnline>(Online1) && fits<TOnline>(Online2) && fits<TOnline>(Online3) && fits<TOnline>(Online4) &&
              fits<TOnline>(Online5) && fits<TOnline>(Online6));
static_assert(fits<TProfileAddress>(ProfilePointers));

// Registers 1..27 are the first 54 bytes of the configuration; the outputs follow.
static_assert(Configuration.offset + Configuration.byteCount() == offsetof(TConfig, Outputs));
static_assert(Outputs.offset + Outputs.byteCount() == offsetof(TConfig, Special));
static_assert(at(Configuration, offsetof(TConfig, UnlockWrite), Regs::UnlockWrite));
static_assert(at(Configuration, offsetof(TConfig, Control.Tg), 2));
static_assert(at(Configuration, offsetof(TConfig, Control.Cos), 3));
static_assert(at(Configuration, offsetof(TConfig, Control.Hysteresis), 4));
static_assert(at(Configuration, offsetof(TConfig, Control.CurrentMultiplier), 5));
static_assert(at(Configuration, offsetof(TConfig, Control.RatedVoltage), 6));
static_assert(at(Configuration, offsetof(TConfig, DateTime.Year), 7));
static_assert(at(Configuration, offsetof(TConfig, DateTime.Second), 12));
static_assert(at(Configuration, offsetof(TConfig, DateTime.AutoTimeChange), Regs::AutoTimeChange));
static_assert(at(Configuration, offsetof(TConfig, Connection.ModbusAddr), 14));
static_assert(at(Configuration, offsetof(TConfig, Connection.RS485Frame), 16));
static_assert(at(Configuration, offsetof(TConfig, Mode), Regs::Mode));
static_assert(at(Configuration, offsetof(TConfig, AutoConfig), Regs::AutoConfig));
static_assert(at(Configuration, offsetof(TConfig, DeleteCntr.WorkTimeCntr), Regs::WorkTimeCntr));
static_assert(at(Configuration, offsetof(TConfig, DeleteCntr.OnCntr), Regs::OnCntr));
static_assert(at(Configuration, offsetof(TConfig, DeleteCntr.EnergyCntr), Regs::EnergyCntr));
static_assert(at(Configuration, offsetof(TConfig, FactorySettings), Regs::FactorySettings));
static_assert(at(Configuration, offsetof(TConfig, Reset), Regs::Reset));
static_assert(at(Configuration, offsetof(TConfig, Language), 24));
static_assert(at(Configuration, offsetof(TConfig, Display.Mode), 25));
static_assert(at(Configuration, offsetof(TConfig, Display.BacklightTime), 27));
static_assert(at(Outputs, offsetof(TConfig, Outputs[1].Mode), 107));
static_assert(at(Outputs, offsetof(TConfig, Outputs[11].Param5), 172));
static_assert(at(DateTime, offsetof(TConfig, DateTime.AutoTimeChange), Regs::AutoTimeChange));
static_assert(at(WriteControlTg, offsetof(TConfig, Control.RatedVoltage), 6));
static_assert(at(WriteControlCos, offsetof(TConfig, Control.RatedVoltage), 6));
static_assert(at(WriteDisplay, offsetof(TConfig, Display.BacklightTime), 27));
static_assert(at(WriteConnection, offsetof(TConfig, Mode), Regs::Mode));
static_assert(at(DeleteCounters, offsetof(TConfig, DeleteCntr.EnergyCntr), Regs::EnergyCntr));

static_assert(at(Online1, offsetof(TOnline, Power.PL1), 1));
static_assert(at(Online1, offsetof(TOnline, Power.QL1), 9));
static_assert(at(Online1, offsetof(TOnline, Power.SL1), 17));
static_assert(at(Online1, offsetof(TOnline, Power.S), 23));
static_assert(at(Online1, offsetof(TOnline, PowerFactor.TgL1), 25));
static_assert(at(Online1, offsetof(TOnline, PowerFactor.CosL1), 29));
static_assert(at(Online1, offsetof(TOnline, PowerFactor.Cos), 32));
static_assert(at(Online1, offsetof(TOnline, Voltage.UL1), 33));
static_assert(at(Online1, offsetof(TOnline, Voltage.UL31), 38));
static_assert(at(Online1, offsetof(TOnline, Current.IL1), 39));
static_assert(at(Online1, offsetof(TOnline, Current.INeutral), 45));
static_assert(at(Online1, offsetof(TOnline, Frequency), 47));
static_assert(at(Online1, offsetof(TOnline, Asymmetry), 48));
static_assert(at(Online1, offsetof(TOnline, Temperature), 49));
static_assert(at(Online1, offsetof(TOnline, P15), 50));
static_assert(at(Online1, offsetof(TOnline, AttachedPower.QL1), 52));
static_assert(at(Online1, offsetof(TOnline, AttachedPower.Q), 58));
static_assert(at(Online1, offsetof(TOnline, QL1Percent), 60));
static_assert(at(Online1, offsetof(TOnline, QPercent), 63));
static_assert(at(Online1, offsetof(TOnline, LastProfileAddr), ProfilePointers.start));
static_assert(at(Online1, offsetof(TOnline, HighestProfileAddr), ProfilePointers.last()));
static_assert(at(Online1, offsetof(TOnline, Angle.FiUL1), 66));
static_assert(at(Online1, offsetof(TOnline, Angle.FiIL3), 71));
static_assert(at(Online1, offsetof(TOnline, THD.THDUL1), 72));
static_assert(at(Online1, offsetof(TOnline, THD.THDIL3), 77));
static_assert(at(Online2, offsetof(TOnline, VoltageHarmonic[15]), 116));
static_assert(at(Online2, offsetof(TOnline, VoltageHarmonic[30]), 131));
static_assert(at(Online2, offsetof(TOnline, CurrentHarmonic), 146));
static_assert(at(Online2, offsetof(TOnline, CurrentHarmonic[44]), 190));
static_assert(at(Online3, offsetof(TOnline, Energy.EPP), 201));
static_assert(at(Online3, offsetof(TOnline, Energy.EQ4), 211));
static_assert(at(Online3, offsetof(TOnline, OutputOperationData), 213));
static_assert(at(Online3, offsetof(TOnline, OutputOperationData[1]), 216));
static_assert(at(Online3, offsetof(TOnline, OutputOperationData[11].Degradation), 248));
static_assert(at(Online4, offsetof(TOnline, OutputCounter), 301));
static_assert(at(Online4, offsetof(TOnline, OutputCounter[1]), 303));
static_assert(at(Online4, offsetof(TOnline, OutputCounter[11].DischargeTime), 324));
static_assert(at(Online5, offsetof(TOnline, SummerTime), 401));
static_assert(at(Online5, offsetof(TOnline, LastSyncDateTime.Year), 402));
static_assert(at(Online5, offsetof(TOnline, LastSyncDateTime.Minute), 406));
static_assert(at(Online6, offsetof(TOnline, SNPrefix), 501));
static_assert(at(Online6, offsetof(TOnline, SN), 502));
static_assert(at(Online6, offsetof(TOnline, FirmwareVersion), 504));
static_assert(at(Online6, offsetof(TOnline, ProductionDate.Year), 506));
static_assert(at(Online6, offsetof(TOnline, ProductionDate.Day), 508));
static_assert(at(Online6, offsetof(TOnline, RTC), 509));
// The six blocks tile the whole online record.
static_assert(Online1.offset + Online1.byteCount() == Online2.offset);
static_assert(Online2.offset + Online2.byteCount() == Online3.offset);
static_assert(Online3.offset + Online3.byteCount() == Online4.offset);
static_assert(Online4.offset + Online4.byteCount() == Online5.offset);
static_assert(Online5.offset + Online5.byteCount() == Online6.offset);
static_assert(Online6.offset + Online6.byteCount() == sizeof(TOnline));

} // namespace RegisterMapChecks
