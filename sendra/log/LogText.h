#pragma once
// Text that came from the line (names a terminal chose, a cradle's reply) goes into log lines
// only in a form that cannot split a line or drive the viewer's terminal.

#include <cstddef>
#include <string>
#include <string_view>

namespace sendra {

// Control characters written as "\xNN" (each byte), so that the text stays on its line and
// cannot drive a terminal: 0x00-0x1F, 0x7F and the C1 controls, U+0080-U+009F in UTF-8
// (C2 80 .. C2 9F) and a byte 0x80-0x9F that is not part of a UTF-8 character (a terminal
// in an 8-bit mode takes 0x9B for CSI). Other bytes are kept.
std::string LogSafeText(std::string_view text);

// The character that starts at `at`: its bytes (a well-formed UTF-8 character, else one
// byte) and whether it is a control character in the sense above.
struct TextUnit {
    std::size_t length = 1;
    bool control = false;
};
TextUnit TextUnitAt(std::string_view text, std::size_t at);

}  // namespace sendra
