/*
 * Checks typed values byte by byte and parses dotted addresses, without changing the values. Also
 * raises the last number of an address by one. Problem messages name the field by its caption in
 * double quotes.
 */
#include "netsetup/FieldCheck.h"

#include <algorithm>
#include <cstdint>

namespace netsetup {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Empty text fails, so an empty part such as the one in "1..2.3" is never taken as a number.
bool allDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), isDigit);
}

std::string named(std::string_view caption) {
    return "\"" + std::string(caption) + "\"";
}

}  // namespace

// Line breaks are tested before the general control-character test, which would also catch them,
// so they get their own message. Bytes from 0x80 up pass, since Latin-1 text is allowed. The first
// offending byte decides the message.
std::optional<std::string> CheckFieldText(std::string_view caption, std::string_view text,
                                          FieldKind kind) {
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\r' || c == '\n')
            return "The field " + named(caption) +
                   " contains a line break. Please remove it: the value must stay on one line "
                   "of the configuration file.";
        if (byte < 0x20 || byte == 0x7F)
            return "The field " + named(caption) +
                   " contains a control character. Please remove it: the configuration file "
                   "takes printable characters only.";
        if (c == '"' && kind == FieldKind::Quoted)
            return "The field " + named(caption) +
                   " contains a double quote (\"). Please remove it: the value is written "
                   "between double quotes in the configuration file.";
    }
    return std::nullopt;
}

// Each part must have one to three digits; leading zeros pass ("010" is 10). A trailing dot leaves
// an empty last part and fails, and "1.2.3.4.5" fails with five parts. Limiting a part to three
// digits keeps the sum from overflowing.
bool IsIPAddress(std::string_view text) {
    int parts = 0;
    std::size_t at = 0;
    while (true) {
        const std::size_t dot = text.find('.', at);
        const std::string_view part =
            text.substr(at, dot == std::string_view::npos ? std::string_view::npos : dot - at);
        if (!allDigits(part) || part.size() > 3) return false;
        int value = 0;
        for (char c : part) value = value * 10 + (c - '0');
        if (value > 255) return false;
        ++parts;
        if (dot == std::string_view::npos) break;
        at = dot + 1;
    }
    return parts == 4;
}

// Empty text where the field may not be empty fails, because its single empty part is not a
// number.
std::optional<std::string> CheckIPField(std::string_view caption, std::string_view text,
                                        bool mayBeEmpty) {
    if (text.empty() && mayBeEmpty) return std::nullopt;
    if (IsIPAddress(text)) return std::nullopt;
    return "The field " + named(caption) + " does not hold an IP address: \"" + std::string(text) +
           "\". Please enter four numbers from 0 to 255 separated by dots, for example "
           "10.16.1.10.";
}

std::string IncrementIP(std::string_view text) {
    // The dot is looked for among the last five characters only, from the right, so the
    // number after it has at most four digits.
    const std::size_t size = text.size();
    for (std::size_t k = 0; k <= 4 && k < size; ++k) {
        if (text[size - 1 - k] != '.') continue;
        const std::string_view last = text.substr(size - k);
        if (!allDigits(last)) return std::string(text);
        std::uint32_t value = 0;
        for (char c : last) value = value * 10 + static_cast<std::uint32_t>(c - '0');
        return std::string(text.substr(0, size - k)) + std::to_string(value + 1);
    }
    return std::string(text);
}

}  // namespace netsetup
