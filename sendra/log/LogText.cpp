/*
 * Decides which bytes of a log text count as control characters and escapes them. TextUnitAt
 * splits the text into units: one ASCII byte, one well-formed UTF-8 character, or one stray byte.
 * LogSafeText walks the text unit by unit. It copies ordinary units unchanged and writes every
 * byte of a control unit as "\xNN".
 */
#include "sendra/log/LogText.h"

#include <cstdio>

namespace sendra {

namespace {

// The length of the well-formed UTF-8 character at `at`, or 0.
std::size_t Utf8Length(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    // The second byte must lie in low..high. The leads E0, ED, F0 and F4 narrow this range, so
    // overlong forms, surrogates and code points above U+10FFFF are rejected.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (at + length > text.size()) return 0;
    if (byte(at + 1) < low || byte(at + 1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
    return length;
}

}  // namespace

TextUnit TextUnitAt(std::string_view text, std::size_t at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x20 || byte == 0x7F) return {1, true};
    if (byte < 0x80) return {1, false};
    const std::size_t length = Utf8Length(text, at);
    // A stray byte 0x80-0x9F is a control; for example, a lone 0x9B gives {1, true}. A stray byte
    // from 0xA0 up is kept.
    if (length == 0) return {1, byte <= 0x9F};
    // C2 80 to C2 9F encode the C1 controls; for example, C2 9B is written as "\xC2\x9B".
    return {length, byte == 0xC2 && static_cast<unsigned char>(text[at + 1]) <= 0x9F};
}

std::string LogSafeText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const TextUnit unit = TextUnitAt(text, i);
        for (const std::size_t end = i + unit.length; i < end; ++i) {
            if (!unit.control) {
                out += text[i];
                continue;
            }
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(text[i]));
            out += escaped;
        }
    }
    return out;
}

}  // namespace sendra
