/*
 * Keeps one window's placement in the settings file's position section, each key being the window
 * name directly followed by the field name. ReadPlacement turns the stored text into numbers and
 * fills in defaults, and it centres the window on the screen when no top is stored. WritePlacement
 * stores whole twips. CentreOver is plain arithmetic that the Qt forms share.
 */
#include "upgrader/WindowPlacement.h"

#include <cmath>

#include "upgrader/UpgradeSettings.h"

namespace upgrader {
namespace {

// No separator: "frmMain" and "Top" give the key "frmMainTop".
std::string key(std::string_view windowName, std::string_view what) {
    return std::string(windowName) + std::string(what);
}

// Text that is not a number reads as 0 rather than as the default, because atof returns 0 when it
// cannot parse.
double number(const platform::IniFile& ini, std::string_view windowName, std::string_view what,
              std::string_view defaultValue) {
    return std::atof(
        ReadSetting(ini, kPositionSection, key(windowName, what), defaultValue).c_str());
}

// Rounds to the nearest whole twip, halves away from zero: 1234.5 is stored as "1235".
std::string text(double twips) {
    return std::to_string(static_cast<long>(std::lround(twips)));
}

}  // namespace

PlacementToApply ReadPlacement(const platform::IniFile& ini, std::string_view windowName,
                               double screenWidth, double screenHeight) {
    PlacementToApply p;
    p.height = number(ini, windowName, "Height", "4755");
    p.width = number(ini, windowName, "Width", "5445");
    // The cast truncates, so "2.7" reads as 2. Any value other than 1 or 2, including 3 or a
    // negative one, leaves the state normal.
    const int state = static_cast<int>(number(ini, windowName, "WindowState", "0"));
    if (state == 1 || state == 2) p.state = static_cast<WindowState>(state);
    // Only the presence of Top decides this branch; a missing Left then reads as 0.
    if (!ReadSetting(ini, kPositionSection, key(windowName, "Top"), "").empty()) {
        p.top = number(ini, windowName, "Top", "0");
        p.left = number(ini, windowName, "Left", "0");
    } else if (p.state == WindowState::Normal) {
        // Example: a screen 19200 twips wide and the default width 5445 give left = 9600 - 2722.5
        // = 6877.5.
        p.left = screenWidth / 2 - p.width / 2;
        p.top = screenHeight / 2 - p.height / 2;
    }
    return p;
}

void WritePlacement(platform::IniFile& ini, std::string_view windowName, WindowState state,
                    const TwipsRect& normal) {
    if (state == WindowState::Normal) {
        ini.writeString(kPositionSection, key(windowName, "Top"), text(normal.top));
        ini.writeString(kPositionSection, key(windowName, "Left"), text(normal.left));
        ini.writeString(kPositionSection, key(windowName, "Height"), text(normal.height));
        ini.writeString(kPositionSection, key(windowName, "Width"), text(normal.width));
    }
    ini.writeString(kPositionSection, key(windowName, "WindowState"),
                    std::to_string(static_cast<int>(state)));
}

// Example: over.left 1000 and width 6000 with ownWidth 3000 give left 2500. A dialog wider than
// `over` gets a left smaller than over.left.
TwipsRect CentreOver(const TwipsRect& over, double ownWidth, double ownHeight) {
    return {over.left + (over.width - ownWidth) / 2, over.top + (over.height - ownHeight) / 2,
            ownWidth, ownHeight};
}

}  // namespace upgrader
