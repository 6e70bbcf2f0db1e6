#pragma once

#include "device/blockio.h"
#include "device/registerblocks.h"
#include "modbus/modbusdevice.h"

// Issuing the register blocks of the map as Modbus requests.
namespace BlockRequests
{

inline void read(TModbusDevice *device, const TRegisterBlock &block)
{
    if (block.kind == TRegisterKind::rkHolding)
        device->ReadHoldingRegs(block.start, quint8(block.count));
    else
        device->ReadInputRegs(block.start, quint8(block.count));
}

template <class R> void write(TModbusDevice *device, const R &record, const TRegisterBlock &block)
{
    device->WriteMultiRegs(block.start, BlockWords(record, block));
}

} // namespace BlockRequests
