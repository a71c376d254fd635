#pragma once
// The byte values of what a simulated wire delivered, without their times.

#include <cstdint>
#include <vector>

#include "sim/emu/UartWire.h"

namespace simtest {

inline std::vector<std::uint8_t> values(const std::vector<emu::TimedByte>& in) {
    std::vector<std::uint8_t> out;
    for (const emu::TimedByte& b : in) out.push_back(b.value);
    return out;
}

}  // namespace simtest
