#pragma once
// sendra's manual: an HTML page beside the program ("help/index.html" in the build tree)
// or under <prefix>/share/veltrix/help once installed, opened in the desktop's browser by
// xdg-open; when that fails, a message names the file.
// The contexts the pages ask for are anchors of the page.

#include <string>

namespace sendra {

inline constexpr int kHelpContextCradles = 100;
inline constexpr int kHelpContextCommandLine = 101;
inline constexpr const char* kHelpViewer = "xdg-open";

// The manual's path for the program in programDirectory (with its trailing separator), or
// empty when it is not there.
std::string FindHelpFile(const std::string& programDirectory);

// Opens the manual at a context (0: the top); shows a message when it is missing or
// cannot be opened.
void OpenProgramHelp(int context = 0);
// The same at a named place of the manual ("" is the top).
void OpenProgramHelpAt(const std::string& anchor);

}  // namespace sendra
