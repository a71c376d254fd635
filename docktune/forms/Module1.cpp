/*
 * Centres a Qt form on its own screen, or on the primary screen when it has none, and leaves it
 * where it is when there is no screen at all.
 */
#include "docktune/forms/Module1.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "docktune/core/FormLayout.h"

namespace docktune {

void CenterForm(QWidget* form) {
    if (form->isMinimized() || form->isMaximized()) return;
    QScreen* screen = form->screen() ? form->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->geometry();
    // The frame geometry includes the title bar and borders, so the whole window is centred.
    const QSize size = form->frameGeometry().size();
    const Point p = CentredPosition(area.width(), area.height(), size.width(), size.height());
    form->move(area.x() + p.x, area.y() + p.y);
}

}  // namespace docktune
