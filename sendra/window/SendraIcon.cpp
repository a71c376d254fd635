/*
 * Paints the window icon in code at 16, 22, 32, 48 and 64 pixels: a rounded cradle with a green
 * lamp, a terminal body with a blue screen and six keys, and white up and down arrows on the
 * screen.
 */
#include "sendra/window/SendraIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace sendra {
namespace {

QPixmap drawIcon(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Every coordinate below lives in a 32-unit square. For example, at size 16 each unit becomes
    // half a pixel.
    p.scale(size / 32.0, size / 32.0);

    // Cradle.
    p.setPen(QPen(QColor(0x24, 0x2a, 0x33), 1));
    p.setBrush(QColor(0x4a, 0x55, 0x63));
    p.drawRoundedRect(QRectF(3, 23, 26, 7), 2, 2);
    // Terminal body and screen.
    p.setBrush(QColor(0xe9, 0xec, 0xef));
    p.drawRoundedRect(QRectF(8, 2, 16, 24), 3, 3);
    p.setBrush(QColor(0x1f, 0x6f, 0xb2));
    p.drawRect(QRectF(10.5, 5, 11, 9));
    // Keys.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x6b, 0x75, 0x82));
    for (int row = 0; row < 2; ++row) {
        for (int col = 0; col < 3; ++col) p.drawRect(QRectF(11 + col * 3.7, 16.5 + row * 3, 2.6, 2));
    }
    // Docked lamp on the cradle.
    p.setBrush(QColor(0x3c, 0xc8, 0x4a));
    p.drawEllipse(QRectF(24.5, 25.3, 2.6, 2.6));
    // Transfer arrows on the screen.
    p.setPen(QPen(Qt::white, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    QPainterPath up;
    up.moveTo(13.5, 12);
    // The arrows' shafts at x 13.5 and 18.5 sit inside the screen, which spans x 10.5 to 21.5.
    up.lineTo(13.5, 7);
    up.moveTo(11.8, 8.7);
    up.lineTo(13.5, 7);
    up.lineTo(15.2, 8.7);
    p.drawPath(up);
    QPainterPath down;
    down.moveTo(18.5, 7);
    down.lineTo(18.5, 12);
    down.moveTo(16.8, 10.3);
    down.lineTo(18.5, 12);
    down.lineTo(20.2, 10.3);
    p.drawPath(down);
    return pixmap;
}

}  // namespace

QIcon SendraIcon() {
    QIcon icon;
    // One pixmap per size lets QIcon pick the closest drawn size instead of scaling a single
    // image.
    for (int size : {16, 22, 32, 48, 64}) icon.addPixmap(drawIcon(size));
    return icon;
}

}  // namespace sendra
