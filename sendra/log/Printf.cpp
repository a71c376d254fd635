/*
 * Formats printf-style into a std::string. It tries a 128-byte stack buffer first and formats a
 * second time only for longer results.
 */
#include "sendra/log/Printf.h"

#include <cstdarg>
#include <cstdio>

namespace sendra {

std::string Printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    // The first vsnprintf consumes args, so the second pass needs its own copy.
    va_copy(again, args);
    char small[128];
    const int n = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    std::string text;
    if (n >= 0 && static_cast<std::size_t>(n) < sizeof small) {
        text.assign(small, static_cast<std::size_t>(n));
    } else if (n >= 0) {
        text.resize(static_cast<std::size_t>(n));
        // The size + 1 lets vsnprintf write its terminating NUL into the slot std::string keeps
        // after its characters.
        std::vsnprintf(text.data(), text.size() + 1, format, again);
    }
    va_end(again);
    return text;
}

}  // namespace sendra
