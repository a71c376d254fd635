#include "sendra/ForwardedCommandLine.h"

#include <cstring>

#include "sendra/LittleEndian.h"

namespace sendra {

std::vector<std::uint8_t> BuildForwardedRecord(const std::vector<std::string>& argv) {
    const std::size_t n = argv.size();
    std::size_t textBytes = 0;
    for (const std::string& a : argv) textBytes += std::strlen(a.c_str()) + 1;
    std::vector<std::uint8_t> record(16 + 4 * n + textBytes, 0);
    PutU32(record.data(), static_cast<std::uint32_t>(n));
    std::size_t at = 12 + 4 * n;
    for (std::size_t i = 0; i < n; ++i) {
        PutU32(record.data() + 4 + 4 * i, static_cast<std::uint32_t>(at));
        // An argument ends at its first zero byte, as it does in the receiver.
        const std::size_t length = std::strlen(argv[i].c_str());
        std::memcpy(record.data() + at, argv[i].data(), length);
        at += length + 1;
    }
    return record;
}

std::optional<std::vector<std::string>> ParseForwardedRecord(const std::uint8_t* data,
                                                             std::size_t size) {
    if (data == nullptr || size < 16) return std::nullopt;
    const auto count = static_cast<std::int32_t>(GetU32(data));
    if (count <= 0) return std::nullopt;
    const std::uint64_t textStart = 12 + 4 * static_cast<std::uint64_t>(count);
    if (textStart >= size) return std::nullopt;
    std::vector<std::string> argv;
    argv.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        const std::uint32_t offset = GetU32(data + 4 + 4 * static_cast<std::size_t>(i));
        if (offset < textStart || offset >= size) return std::nullopt;
        const void* end = std::memchr(data + offset, 0, size - offset);
        if (end == nullptr) return std::nullopt;
        argv.emplace_back(reinterpret_cast<const char*>(data) + offset,
                          static_cast<const std::uint8_t*>(end) - (data + offset));
    }
    return argv;
}

}  // namespace sendra
