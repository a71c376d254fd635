/*
 * Converts between Qt pixels and twips for the forms, using the screen the widget is on or else
 * the primary screen. Twips per pixel is 1440 divided by the logical dots per inch, so 96 dpi
 * gives 15. A missing screen or a dpi of zero also falls back to 15. CentreOver does its
 * arithmetic in twips through the shared upgrader::CentreOver.
 */
#include "upgrader/forms/Twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <cmath>

namespace upgrader::forms {
namespace {

const QScreen* screenOf(const QWidget* widget) {
    const QScreen* screen = widget ? widget->screen() : nullptr;
    return screen ? screen : QGuiApplication::primaryScreen();
}

double perPixel(double dpi) {
    // Example: 144 dpi gives 10 twips per pixel.
    return dpi > 0 ? kTwipsPerInch / dpi : 15.0;
}

}  // namespace

double TwipsPerPixelX(const QWidget* widget) {
    const QScreen* screen = screenOf(widget);
    return perPixel(screen ? screen->logicalDotsPerInchX() : 96.0);
}

double TwipsPerPixelY(const QWidget* widget) {
    const QScreen* screen = screenOf(widget);
    return perPixel(screen ? screen->logicalDotsPerInchY() : 96.0);
}

TwipsRect FrameInTwips(const QWidget* window) {
    const QRect r = window->frameGeometry();
    const double x = TwipsPerPixelX(window), y = TwipsPerPixelY(window);
    return {r.x() * x, r.y() * y, r.width() * x, r.height() * y};
}

TwipsRect ScreenInTwips(const QWidget* window) {
    const QScreen* screen = screenOf(window);
    // With no screen at all, the size is assumed to be 800 by 600 pixels.
    const QRect r = screen ? screen->geometry() : QRect(0, 0, 800, 600);
    return {0, 0, r.width() * TwipsPerPixelX(window), r.height() * TwipsPerPixelY(window)};
}

void CentreOver(QWidget* dialog, const QWidget* main) {
    if (!main) return;
    const TwipsRect over = FrameInTwips(main);
    const TwipsRect own = FrameInTwips(dialog);
    const TwipsRect placed = upgrader::CentreOver(over, own.width, own.height);
    // Converted back with the dialog's own ratio; moving a top-level window places its frame
    // corner, which matches the outer rectangles used here.
    dialog->move(static_cast<int>(std::lround(placed.left / TwipsPerPixelX(dialog))),
                 static_cast<int>(std::lround(placed.top / TwipsPerPixelY(dialog))));
}

}  // namespace upgrader::forms
