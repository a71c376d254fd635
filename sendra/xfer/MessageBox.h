#pragma once
// Every message box of sendra (start-up messages and job results alike) goes through
// ShowMessageBox. The window layer installs a
// handler that shows a real box; without one (before the window exists, or in a program
// run without a display) the text goes to standard error and the box's default answer is
// returned.
//
// Thread safety: SetMessageBoxHandler is meant for start-up, before other threads exist;
// ShowMessageBox may be called from any thread and calls the handler on that thread.

#include <string>

namespace sendra {

// Box styles (buttons and icon, combined with |) and answers, in the classic numbering.
enum : unsigned {
    MB_OK = 0x00,
    MB_OKCANCEL = 0x01,
    MB_YESNO = 0x04,
    MB_ICONSTOP = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONEXCLAMATION = 0x30,
    MB_ICONINFORMATION = 0x40,
};
enum : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

class IMessageBoxHandler {
public:
    virtual ~IMessageBoxHandler() = default;
    // Shows text with the given style and returns the button the user chose.
    virtual int show(const std::string& text, unsigned style) = 0;
};

// Installs handler (nullptr: back to standard error). The handler must outlive its use.
void SetMessageBoxHandler(IMessageBoxHandler* handler);

int ShowMessageBox(const std::string& text, unsigned style = MB_OK);

// Where a box's text goes when nobody can be asked: one line on standard error.
void WriteMessageToStandardError(const std::string& text);

}  // namespace sendra
