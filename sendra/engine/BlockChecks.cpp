#include "sendra/engine/BlockChecks.h"

#include <array>

namespace sendra {
namespace {

// Entry i is the CRC of byte i shifted into an all-zero register, most significant bit first.
constexpr std::array<std::uint16_t, 256> makeCrcTable() {
    std::array<std::uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        std::uint16_t crc = static_cast<std::uint16_t>(i << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<std::uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
        table[i] = crc;
    }
    return table;
}

constexpr auto kCrcTable = makeCrcTable();

}  // namespace

std::uint16_t Crc16(std::span<const std::uint8_t> data) {
    std::uint16_t crc = 0;
    for (std::uint8_t byte : data)
        crc = static_cast<std::uint16_t>((crc << 8) ^ kCrcTable[((crc >> 8) ^ byte) & 0xFF]);
    return crc;
}

std::uint8_t Checksum8(std::span<const std::uint8_t> data) {
    std::uint8_t sum = 0;
    for (std::uint8_t byte : data) sum = static_cast<std::uint8_t>(sum + byte);
    return sum;
}

}  // namespace sendra
