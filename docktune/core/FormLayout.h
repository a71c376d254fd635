#pragma once
// Placement and labels shared by the program's forms.

#include <string>

namespace docktune {

struct Point {
    int x = 0;
    int y = 0;
};

// Where a form goes to be centred on the screen: (screen − form) / 2 in each direction.
// Forms that are minimised or maximised are left where they are.
Point CentredPosition(int screenWidth, int screenHeight, int formWidth, int formHeight);

// "Build " + major as two digits + "." + minor as three digits + "." + revision as three
// digits: "Build 01.002.003".
std::string BuildLabel(int major, int minor, int revision);
// The label of this build of the program.
std::string ProgramBuildLabel();

}  // namespace docktune
