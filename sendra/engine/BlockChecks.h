#pragma once
// The two integrity checks of a block. Both always cover the whole data field, padding
// included, never the start byte or the block-number bytes.

#include <cstdint>
#include <span>

namespace sendra {

// CRC-16/XMODEM: polynomial 0x1021, initial value 0, no reflection, no final XOR; sent high
// byte first. "123456789" gives 0x31C3.
std::uint16_t Crc16(std::span<const std::uint8_t> data);

// Sum of the bytes in an 8-bit accumulator that wraps.
std::uint8_t Checksum8(std::span<const std::uint8_t> data);

}  // namespace sendra
