/*
 * Builds and parses the Y-Modem header block, whose data is a lowercased file name, a NUL, then
 * the decimal length and octal modification time, all zero-padded to 128 or 1024 bytes. Parsing
 * takes the name up to the first NUL and then reads up to six integers, the way scanf would,
 * counting how many it read. The file also picks the name the header carries and formats a header
 * time as UTC text for the log.
 */
#include "sendra/engine/YModemHeader.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <ctime>
#include <limits>
#include <string_view>

#include "platform/ShortName.h"
#include "sendra/xfer/XferProtocol.h"

namespace sendra {
namespace {

bool isBlank(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

int digitValue(char c, int base) {
    if (c < '0' || c > '9') return -1;
    const int value = c - '0';
    return value < base ? value : -1;
}

// One integer read the way scanf reads %ld, %lo or %d: leading white space skipped, an
// optional sign, then at least one digit of the base. Values beyond the range saturate.
bool scanInteger(std::string_view& text, int base, std::int64_t& value) {
    std::size_t at = 0;
    while (at < text.size() && isBlank(text[at])) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    const std::size_t firstDigit = at;
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    std::int64_t magnitude = 0;
    for (; at < text.size() && digitValue(text[at], base) >= 0; ++at) {
        const int digit = digitValue(text[at], base);
        // The test is made before multiplying, so an oversized value clamps to kMax instead of
        // overflowing; for base 10, any magnitude above (kMax - digit) / 10 saturates.
        magnitude = magnitude > (kMax - digit) / base ? kMax : magnitude * base + digit;
    }
    // With no digit, the text and the value are left as they were, and the false return ends the
    // field loop in ParseYModemBlock0.
    if (at == firstDigit) return false;
    value = negative ? -magnitude : magnitude;
    text.remove_prefix(at);
    return true;
}

std::string formatFields(const FileStamp& stamp) {
    std::array<char, 64> text{};
    const auto modified =
        static_cast<unsigned long long>(std::max<std::int64_t>(stamp.modified, 0));
    std::snprintf(text.data(), text.size(), "%lld %llo", static_cast<long long>(stamp.length),
                  modified);
    return text.data();
}

}  // namespace

std::string SystemShortName(const std::filesystem::path& fullPath) {
    const auto shortPath = platform::shortPath(fullPath);
    return shortPath ? shortPath->filename().string() : std::string();
}

std::string HeaderFileName(const std::filesystem::path& fullPath,
                           const ShortNameFunction& shortName) {
    std::string name = shortName ? shortName(fullPath) : std::string();
    // An empty short name, or no function at all, falls back to the path's own file name;
    // filename() then drops any directory part either one carries.
    if (name.empty()) name = fullPath.filename().string();
    return std::filesystem::path(name).filename().string();
}

bool GenerateYModemBlock0(BlockBuffer& buffer, std::string& fileName,
                          const std::optional<FileStamp>& stamp) {
    std::transform(fileName.begin(), fileName.end(), fileName.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const std::string fields = stamp ? formatFields(*stamp) : std::string();

    // Name, NUL, fields and the NUL that ends them.
    const std::size_t needed = fileName.size() + 1 + fields.size() + 1;
    buffer.fill(0);
    // For example, a 20-byte name with fields of 30 bytes needs 52 bytes and fits a 128-byte
    // block.
    buffer.setBlockSize(needed <= kSmallBlock ? kSmallBlock : kLargeBlock);
    // The last byte stays NUL, so the fields always end with a NUL even when they are cut.
    const std::size_t room = buffer.blockSize() - 1;
    const std::size_t nameLength = std::min(fileName.size(), room);
    std::memcpy(buffer.data(), fileName.data(), nameLength);
    // The fields are written only if the name leaves room for the separating NUL and at least one
    // more byte.
    if (nameLength + 1 < room) {
        const std::size_t fieldLength = std::min(fields.size(), room - nameLength - 1);
        std::memcpy(buffer.data() + nameLength + 1, fields.data(), fieldLength);
    }
    buffer.setByteCount(buffer.blockSize());
    return true;
}

bool ParseYModemBlock0(const BlockBuffer& buffer, YModemHeader& header) {
    header = YModemHeader{};
    header.length = 0;
    // An empty name is the header that ends a batch.
    if (buffer.data()[0] == 0) return false;

    const auto block = buffer.block();
    const auto text = std::string_view(reinterpret_cast<const char*>(block.data()), block.size());
    const std::size_t nameEnd = std::min(text.find('\0'), text.size());
    header.name = std::string(text.substr(0, nameEnd));

    std::string_view fields = nameEnd < text.size() ? text.substr(nameEnd + 1) : std::string_view();
    fields = fields.substr(0, std::min(fields.find('\0'), fields.size()));
    std::int64_t* const targets[] = {&header.length, &header.modified,  &header.mode,
                                     &header.serial, &header.filesLeft, &header.bytesLeft};
    const int bases[] = {10, 8, 8, 8, 10, 10};
    while (header.fieldsRead < 6 &&
           scanInteger(fields, bases[header.fieldsRead], *targets[header.fieldsRead]))
        ++header.fieldsRead;

    // This keeps an announced length of 0 apart from a missing one, before both (and any negative
    // length) become kUnknownLength.
    header.announcedEmpty = header.fieldsRead >= 1 && header.length == 0;
    if (header.length <= 0) header.length = kUnknownLength;
    return true;
}

std::string HeaderTimeText(std::int64_t secondsSince1970) {
    const auto time = static_cast<std::time_t>(secondsSince1970);
    std::tm utc{};
    std::array<char, 64> text{};
    // Times that gmtime_r cannot convert show as "?".
    if (gmtime_r(&time, &utc) == nullptr) return "?";
    std::strftime(text.data(), text.size(), "%Y.%m.%d - %H:%M:%S (GMT)", &utc);
    return text.data();
}

}  // namespace sendra
