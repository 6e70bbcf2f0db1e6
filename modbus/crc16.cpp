/*
 * Computes the Modbus CRC-16 byte by byte from a 256-entry table that is built at compile time.
 */
#include "modbus/crc16.h"

#include <array>

namespace qzm::modbus {

namespace {

constexpr std::array<std::uint16_t, 256> makeCrcTable()
{
    std::array<std::uint16_t, 256> table{};
    // Entry i is i put through eight rounds of shift and conditional xor, so a single lookup
    // replaces eight rounds per data byte.
    for (unsigned i = 0; i < 256; ++i) {
        std::uint16_t crc = static_cast<std::uint16_t>(i);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1u) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001u) : static_cast<std::uint16_t>(crc >> 1);
        table[i] = crc;
    }
    return table;
}

// Built at compile time: the table is a constant of the program.
constexpr auto kCrcTable = makeCrcTable();
// Checks two entries at compile time, so a changed table builder fails the build.
static_assert(kCrcTable[1] == 0xC0C1 && kCrcTable[255] == 0x4040);

} // namespace

std::uint16_t ModbusCRC16(const std::uint8_t *data, std::size_t count)
{
    std::uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < count; ++i)
        crc = static_cast<std::uint16_t>((crc >> 8) ^ kCrcTable[(crc ^ data[i]) & 0xFFu]);
    return crc;
}

} // namespace qzm::modbus
