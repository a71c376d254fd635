#pragma once
// What the user is told about a job result: its message text, the status line text that
// goes with it, and the message box that shows it. Used by the main window and the
// automation object.
//
// Thread safety: every function may be called from any thread; ShowResult shows its box
// through ShowMessageBox (see MessageBox.h).

#include <string>

#include "sendra/xfer/XferResults.h"

namespace sendra {

// The message text of a result. For the program's failures (0xE000xxxx) and notices
// (0xA000xxxx) the text of the result table, or "Internal Error %X" (the code in upper-case
// hexadecimal) for a code without a text; for every other value the system's text for that
// error number ("System error %u" when the system has none).
std::string ResultText(XferResult result);

// A detail that the text of one system error carries from now on, after a blank line: why
// the port could not be opened, which the error number alone does not say. An empty detail
// (or another error) replaces it; the port set-up sets it for each attempt.
void SetSystemErrorDetail(XferResult error, std::string detail);

// The port the following results concern, as the user gave it (a device path, a COM name,
// an rfc2217:// address); the port set-up sets it before each attempt.
void SetResultPort(std::string port);

// Whether a result is a failure of the port, of the connection or of the cradle on the port:
// the technician with several adapters must be told which one failed.
bool IsPortFailure(XferResult result);

// For a port failure: "Port <port>" with, for a system error, its reason in Linux terms
// ("Port /dev/ttyUSB0: no such device (ENOENT, ENODEV)."); "" for other results or before a
// port was set. ResultText adds it to the text of every port failure, after a blank line.
std::string PortFailureLine(XferResult result);

// The status line text id for a result, or -1 for a result without one.
int ResultStatusId(XferResult result);

// No box for 0 and for 0xE000000C (whose file error was shown already); for the program's
// failures and notices the text of ResultText in a plain box (MB_OK); for system errors their text
// with the information icon (MB_ICONINFORMATION).
void ShowResult(XferResult result);

}  // namespace sendra
