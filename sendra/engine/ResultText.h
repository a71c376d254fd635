#pragma once
// What the user is told about a job result: its message text, the status line text that
// goes with it, and the message box that shows it. Used by the main window and the
// automation object.
//
// Thread safety: ResultText and ResultStatusId may be called from any thread. The message
// box function is installed once at start-up, before other threads use ShowResult.

#include <functional>
#include <string>

#include "sendra/engine/XferResults.h"

namespace sendra {

// The message text of a result. For the program's failures (0xE000xxxx) and notices
// (0xA000xxxx) the text of the result table, or "Internal Error %X" (the code in upper-case
// hexadecimal) for a code without a text; for every other value the system's text for that
// error number ("System error %u" when the system has none).
std::string ResultText(XferResult result);

// The status line text id for a result, or -1 for a result without one.
int ResultStatusId(XferResult result);

// Box styles as the message-box function takes them (the classic values).
namespace box {
inline constexpr unsigned kPlain = 0x00;        // OK button, no icon
inline constexpr unsigned kInformation = 0x40;  // OK button, information icon
}  // namespace box

// Shows a text in a message box with a style and returns the button pressed. The program
// installs its own (the start-up message-box function fits as it is); without one the
// text goes to standard error.
using MessageBoxFunction = std::function<int(const std::string& text, unsigned style)>;
void SetResultMessageBox(MessageBoxFunction function);

// No box for 0 and for 0xE000000C (whose file error was shown already); for the program's
// failures and notices the text of ResultText in a plain box; for system errors their text
// with the information icon.
void ShowResult(XferResult result);

}  // namespace sendra
