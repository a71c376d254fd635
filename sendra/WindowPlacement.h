#pragma once
// The main window's placement record and its "WindowPos" text in the settings store.

#include <optional>
#include <string>
#include <string_view>

namespace sendra {

struct WindowPoint {
    int x = -1;
    int y = -1;
    bool operator==(const WindowPoint&) const = default;
};

struct WindowRect {
    int left = -1;
    int top = -1;
    int right = 0;
    int bottom = 0;
    bool operator==(const WindowRect&) const = default;
};

struct WindowPlacement {
    static constexpr unsigned kLength = 44;
    static constexpr unsigned WPF_RESTORETOMAXIMIZED = 2;
    static constexpr unsigned kShowStateNotGiven = 11;  // above the show states 0 to 10

    unsigned length = kLength;
    unsigned flags = 0;
    unsigned showState = kShowStateNotGiven;
    WindowPoint minPosition;
    WindowPoint maxPosition;
    WindowRect normalPosition;

    bool operator==(const WindowPlacement&) const = default;
};

// Reads a "WindowPos" text: exactly ten comma-separated numbers (flags, show state, the
// minimised x and y, the maximised x and y, the normal rectangle's left, top, right and
// bottom), blanks allowed around them. Anything else gives nothing. A negative normal top
// and maximised y are raised to 0; the length is set to 44.
std::optional<WindowPlacement> ParseWindowPos(std::string_view text);

// The "WindowPos" text of a placement, with the flags 0, or WPF_RESTORETOMAXIMIZED when
// the window is maximised.
std::string FormatWindowPos(const WindowPlacement& placement, bool maximised);

}  // namespace sendra
