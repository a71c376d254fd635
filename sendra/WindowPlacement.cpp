/*
 * Converts a window placement to and from its ten-number settings text. Parsing rejects partial or
 * trailing input, and formatting writes the fields in the same order, rebuilding the flags from
 * the maximised state.
 */
#include "sendra/WindowPlacement.h"

#include <cstdio>
#include <string>

namespace sendra {

std::optional<WindowPlacement> ParseWindowPos(std::string_view text) {
    const std::string s(text);
    WindowPlacement p;
    // %n is stored only when the scan gets that far, so the -1 left otherwise fails the length
    // check. The format's final blank counts trailing spaces as consumed, so "1,2,3,4,5,6,7,8,9,10
    // " passes but "...,10x" does not.
    int consumed = -1;
    const int read =
        std::sscanf(s.c_str(), " %u , %u , %d , %d , %d , %d , %d , %d , %d , %d %n", &p.flags,
                    &p.showState, &p.minPosition.x, &p.minPosition.y, &p.maxPosition.x,
                    &p.maxPosition.y, &p.normalPosition.left, &p.normalPosition.top,
                    &p.normalPosition.right, &p.normalPosition.bottom, &consumed);
    if (read != 10 || consumed != static_cast<int>(s.size())) return std::nullopt;
    if (p.normalPosition.top < 0) p.normalPosition.top = 0;
    if (p.maxPosition.y < 0) p.maxPosition.y = 0;
    p.length = WindowPlacement::kLength;
    return p;
}

std::string FormatWindowPos(const WindowPlacement& p, bool maximised) {
    // Ten fields of at most 11 characters plus 9 commas make 119, so the text always fits.
    char text[160];
    std::snprintf(text, sizeof text, "%u,%u,%d,%d,%d,%d,%d,%d,%d,%d",
                  maximised ? WindowPlacement::WPF_RESTORETOMAXIMIZED : 0u, p.showState,
                  p.minPosition.x, p.minPosition.y, p.maxPosition.x, p.maxPosition.y,
                  p.normalPosition.left, p.normalPosition.top, p.normalPosition.right,
                  p.normalPosition.bottom);
    return text;
}

}  // namespace sendra
