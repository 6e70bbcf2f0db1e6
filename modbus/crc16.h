#pragma once

#include <cstddef>
#include <cstdint>

namespace qzm::modbus {

// Modbus CRC-16 (reflected polynomial 0xA001, initial value 0xFFFF, no final
// inversion) over the first `count` bytes of `data`. On the wire the result is
// sent low byte first.
std::uint16_t ModbusCRC16(const std::uint8_t *data, std::size_t count);

} // namespace qzm::modbus
