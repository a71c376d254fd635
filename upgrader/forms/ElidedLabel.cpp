/*
 * Paints the text itself, cut to the width it has, so a layout can squeeze the label without
 * widening its frame.
 */
#include "upgrader/forms/ElidedLabel.h"

#include <QPainter>
#include <QStyle>

// A zero minimum width lets layouts shrink the label freely.
QSize ElidedLabel::minimumSizeHint() const {
    return {0, QLabel::minimumSizeHint().height()};
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect area = contentsRect();
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
    // Set while painting, so the tooltip follows every resize.
    setToolTip(shown == text() ? QString() : text());
    style()->drawItemText(&painter, area, Qt::AlignLeft | Qt::AlignVCenter, palette(), isEnabled(),
                          shown, foregroundRole());
}
