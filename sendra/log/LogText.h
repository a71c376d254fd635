#pragma once
// Text that came from the line (names a terminal chose, a cradle's reply) goes into log lines
// only in a form that cannot split a line or drive the viewer's terminal.

#include <string>
#include <string_view>

namespace sendra {

// Control characters (0x00-0x1F, 0x7F) written as "\xNN", so that the text stays on its
// line; other bytes are kept.
std::string LogSafeText(std::string_view text);

}  // namespace sendra
