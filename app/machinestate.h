#pragma once

#include <cstdint>

// Steps of the window's device operations. The ordinals are part of the
// trace log and must not change.
enum class TMachineState : std::uint8_t {
    msNone,
    msReadConfig,
    msReadOutsConfig,
    msWriteConfig,
    msWriteConfig2,
    msWriteConfig3,
    msWaitForWriteConfig,
    msWaitForWriteRS485Config,
    msReadDateTime,
    msWriteDateTime,
    msAutoConfig,
    msWaitForAutoConfig,
    msWaitForBreakAutoConfig,
    msFactorySettings,
    msWaitForFactorySettings,
    msReset,
    msWaitForReset,
    msDeleteCounters,
    msReadWorkMode,
    msSetWorkMode,
    msManualControl,
    msWaitForManualControl,
    msWriteSpecial,
    msWriteSNPrefix,
    msWriteSNHi,
    msWriteSNLo,
    msWriteCLKOUT,
    msWriteRTCCorrection,
    msWriteProdYear,
    msWriteProdMonth,
    msWriteProdDay,
    msFormatFRAM,
    msWaitForFormatFRAM,
    msFormatFLASH,
    msWaitForFormatFLASH,
    msReadSync,
    msReadSN,
    msReadOnline,
    msReadOnline2,
    msReadOnline3,
    msReadOnline4,
    msReadOnline5,
    msReadOnline6,
    msReadProfile,
    msReadRestProfile,
    msReadSNBeforeWrite,
    msReadSNBeforeProfile,
    // Before a write: the device's configuration, for the backup and the
    // list of changes.
    msReadBackupConfig,
    msReadBackupOutputs,
    // Comparison with the device, nothing written.
    msReadSNBeforeCompare,
    msReadCompareConfig,
    msReadCompareOutputs,
};

static_assert(static_cast<int>(TMachineState::msReadSNBeforeProfile) == 46);
static_assert(static_cast<int>(TMachineState::msReadOnline) == 37);
static_assert(static_cast<int>(TMachineState::msWaitForManualControl) == 21);

// Interface chosen on the connection panel.
enum TInterfaceType { itUSB, itRS485, itEthernet };
