#pragma once
// The "Quick Help" text of each frame, option, check box and button, by the control's name.
// The two windows share the texts of the controls they have in common.

#include <string_view>

namespace netsetup {

// The help text of the control on the window ("Form1" or "Form2"); "" for a control
// without one.
std::string_view QuickHelpText(std::string_view formName, std::string_view controlName);

}  // namespace netsetup
