#pragma once
// How paths and command-line switches look on the system the suite is built for. Pure
// data: the rules that use it are written once and take the style as a parameter, so that
// both forms can be tested on any machine.

#include <string_view>

namespace platform {

struct PathStyle {
    char separator;                   // the one separator normalised paths use
    bool driveLetters;                // "X:" prefixes and "\\server" shares exist
    std::string_view switchPrefixes;  // characters that start a command-line switch
};

// Windows: both separators are accepted, drives and shares exist, "/x" and "-x" are switches.
inline constexpr PathStyle kWindowsStyle{'\\', true, "-/"};
// POSIX: "/" is the only separator and starts every absolute path, so only "-" starts a
// switch; a backslash is an ordinary character of a file name.
inline constexpr PathStyle kPosixStyle{'/', false, "-"};

#ifdef _WIN32
inline constexpr PathStyle kNativeStyle = kWindowsStyle;
#else
inline constexpr PathStyle kNativeStyle = kPosixStyle;
#endif

}  // namespace platform
