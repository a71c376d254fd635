#pragma once
// The forms keep their sizes and positions in twips (1440 to the inch), as the settings file
// stores them; Qt works in pixels of the window's screen.

#include <QRect>

#include "upgrader/WindowPlacement.h"

class QWidget;

namespace upgrader::forms {

// Twips per pixel across and down, from the screen's logical dots per inch.
double TwipsPerPixelX(const QWidget* widget);
double TwipsPerPixelY(const QWidget* widget);

// The window's outer rectangle (with its frame) in twips.
TwipsRect FrameInTwips(const QWidget* window);
// The screen's size in twips.
TwipsRect ScreenInTwips(const QWidget* window);

// Moves `dialog` so that its outer rectangle is centred over `main`'s.
void CentreOver(QWidget* dialog, const QWidget* main);

}  // namespace upgrader::forms
