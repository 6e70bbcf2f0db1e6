/*
 * Builds register blocks for per-output and whole-configuration writes, and finds which mirrored
 * block holds a register. An output block's start register and byte offset are computed from the
 * output index, and the write variant shortens its count according to the mode.
 */
#include "device/registerblocks.h"

int OutputBlockLength(quint16 modeCode)
{
    switch (modeCode) {
    case omOff:
        return 1;
    case omSupplyError:
    case omCompensationError:
        return 5; // no threshold in Param5
    default:
        return Regs::OutputRegs;
    }
}

TRegisterBlock OutputBlock(int outputIdx)
{
    Q_ASSERT(outputIdx >= 0 && outputIdx < OutputCount);
    return TRegisterBlock{"output",
                          TRegisterKind::rkHolding,
                          TRecordKind::rkConfig,
                          quint16(Regs::FirstOutput + Regs::OutputRegs * outputIdx),
                          Regs::OutputRegs,
                          quint16(offsetof(TConfig, Outputs) + sizeof(TOutputCfg) * outputIdx)};
}

TRegisterBlock OutputWriteBlock(int outputIdx, quint16 modeCode)
{
    TRegisterBlock b = OutputBlock(outputIdx);
    b.count = quint16(OutputBlockLength(modeCode));
    return b;
}

const TRegisterBlock *BlockContaining(TRegisterKind kind, int reg)
{
    // A linear scan of MemoryBlocks that returns the first match. Holding and input register
    // numbers overlap (Configuration and Online1 both start at 1), so the kind must match as well.
    for (const TRegisterBlock *b : Blocks::MemoryBlocks)
        if (b->kind == kind && b->contains(reg))
            return b;
    return nullptr;
}

QList<TRegisterBlock> ConfigWriteBlocks(const TConfig &cfg, bool tgEntry)
{
    QList<TRegisterBlock> blocks{tgEntry ? Blocks::WriteUnlockTg : Blocks::WriteUnlockCos,
                                 tgEntry ? Blocks::WriteControlTg : Blocks::WriteControlCos, Blocks::WriteDisplay};
    for (int i = 0; i < OutputCount; ++i)
        blocks << OutputWriteBlock(i, cfg.Outputs[i].Mode);
    blocks << Blocks::WriteConnection;
    return blocks;
}
