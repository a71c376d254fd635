#pragma once
// The record in which a second sendra process hands its argument vector to the running
// one. Layout (all numbers 32-bit little-endian):
//
//   0        argument count N (signed)
//   4        N offsets, one per argument, of its text from the start of the record
//   4 + 4N   8 reserved bytes
//   12 + 4N  the N arguments, argv[0] first, each ended by a zero byte (S bytes in all)
//   12+4N+S  4 reserved bytes
//
// The record is 16 + 4N + S bytes long. The reserved bytes are written as zeros.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sendra {

// Identifies the record among the copy-data messages a window may receive.
inline constexpr std::uint32_t kForwardedCommandLineId = 0x2728292B;

std::vector<std::uint8_t> BuildForwardedRecord(const std::vector<std::string>& argv);

// The arguments of a record, or nothing when it is not a sound record: too short for its
// count, a negative or zero count, an offset outside the argument area, an argument
// without its zero byte inside the record, or arguments that overlap (two offsets into
// the same text). Never reads outside data[0, size), and what it returns is never larger
// than the record.
std::optional<std::vector<std::string>> ParseForwardedRecord(const std::uint8_t* data,
                                                             std::size_t size);

}  // namespace sendra
