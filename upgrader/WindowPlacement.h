#pragma once
// Where the wizard's window was: section "Position" of the settings file, keys made of the
// window's name and "Top", "Left", "Height", "Width" (twips, decimal) and "WindowState"
// (0 normal, 1 minimised, 2 maximised).

#include <optional>
#include <string>
#include <string_view>

#include "platform/IniFile.h"

namespace upgrader {

inline constexpr int kTwipsPerInch = 1440;
inline constexpr int kDefaultWidthTwips = 5445;
inline constexpr int kDefaultHeightTwips = 4755;

enum class WindowState { Normal = 0, Minimised = 1, Maximised = 2 };

struct TwipsRect {
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;
};

// Size and state from the file; the position too when "Top" is set, else the window is
// centred on the screen (in the normal state only; otherwise the position stays as it is).
struct PlacementToApply {
    double width = kDefaultWidthTwips;
    double height = kDefaultHeightTwips;
    WindowState state = WindowState::Normal;
    std::optional<double> left;
    std::optional<double> top;
};

PlacementToApply ReadPlacement(const platform::IniFile& ini, std::string_view windowName,
                               double screenWidth, double screenHeight);

// At closing: the rectangle only in the normal state (so a maximised window keeps its last
// normal place), the state always.
void WritePlacement(platform::IniFile& ini, std::string_view windowName, WindowState state,
                    const TwipsRect& normal);

// Left and top that centre `own` over `over`.
TwipsRect CentreOver(const TwipsRect& over, double ownWidth, double ownHeight);

}  // namespace upgrader
