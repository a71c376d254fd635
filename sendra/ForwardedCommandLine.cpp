#include "sendra/ForwardedCommandLine.h"

#include <algorithm>
#include <cstring>
#include <utility>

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
    // The arguments must lie side by side in the record, none sharing a byte with another:
    // what is built from a record is then never larger than the record, and each byte is
    // looked at once. (Offsets that overlap would let a few megabytes ask for copies of
    // hundreds of gigabytes.) Their order in the vector is free.
    std::vector<std::pair<std::uint32_t, std::int32_t>> starts;  // offset, argument index
    starts.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        const std::uint32_t offset = GetU32(data + 4 + 4 * static_cast<std::size_t>(i));
        if (offset < textStart || offset >= size) return std::nullopt;
        starts.emplace_back(offset, i);
    }
    std::sort(starts.begin(), starts.end());
    std::vector<std::string> argv(static_cast<std::size_t>(count));
    for (std::size_t k = 0; k < starts.size(); ++k) {
        const std::size_t offset = starts[k].first;
        // The zero byte that ends this argument comes before the next argument begins.
        const std::size_t limit = k + 1 < starts.size() ? starts[k + 1].first : size;
        if (limit <= offset) return std::nullopt;
        const void* end = std::memchr(data + offset, 0, limit - offset);
        if (end == nullptr) return std::nullopt;
        argv[static_cast<std::size_t>(starts[k].second)].assign(
            reinterpret_cast<const char*>(data) + offset,
            static_cast<const std::uint8_t*>(end) - (data + offset));
    }
    return argv;
}

}  // namespace sendra
