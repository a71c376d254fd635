/*
 * Draws one line of text over a fill of its own and flashes it with a QBasicTimer. Each timer
 * event flips a phase flag, and paintEvent picks the text colour from that flag. The setters store
 * a value and schedule a repaint; those that change the text's size also update the geometry, so
 * layouts see the new sizeHint.
 */
#include "sendra/ui/FlashingLabel.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimerEvent>

namespace sendra {

CFlashingLabel::CFlashingLabel(QWidget* parent) : QWidget(parent) {
    // paintEvent fills the whole rect, so Qt need not erase the widget before painting.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The palette colour is read once here; a later palette change does not alter m_textColor.
    m_textColor = palette().color(QPalette::Active, QPalette::WindowText);
}

void CFlashingLabel::SetText(const QString& text) {
    if (text == m_text) return;
    m_text = text;
    updateGeometry();
    update();
}

void CFlashingLabel::SetTextColor(const QColor& color) {
    m_textColor = color;
    update();
}

void CFlashingLabel::SetBkColor(const QColor& color) {
    m_background = color;
    update();
}

void CFlashingLabel::SetFont(const QFont& newFont) {
    setFont(newFont);
    updateGeometry();
    update();
}

void CFlashingLabel::SetAlignment(Qt::Alignment alignment) {
    m_alignment = alignment;
    update();
}

void CFlashingLabel::FlashText(bool on) {
    if (on) {
        // Starting only when idle keeps a repeated call from restarting the 500 ms period.
        if (!m_flash.isActive()) m_flash.start(kFlashMs, this);
    } else {
        m_flash.stop();
        // Clearing the phase makes the text show in its own colour once flashing stops.
        m_phase = false;
    }
    update();
}

QColor CFlashingLabel::currentTextColor() const {
    if (!m_phase) return m_textColor;
    return m_background ? *m_background : QColor(Qt::black);
}

QSize CFlashingLabel::sizeHint() const {
    const QFontMetrics metrics = fontMetrics();
    // The extra 4 and 2 pixels cover the 1-pixel side insets in paintEvent. Example: text 14 px
    // wide in a font 13 px high gives 18 by 15.
    return {metrics.horizontalAdvance(m_text) + 4, metrics.height() + 2};
}

void CFlashingLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), m_background ? *m_background : palette().color(QPalette::Window));
    painter.setPen(currentTextColor());
    painter.setFont(font());
    painter.drawText(rect().adjusted(1, 0, -1, 0), int(m_alignment) | Qt::TextSingleLine, m_text);
}

void CFlashingLabel::timerEvent(QTimerEvent* event) {
    // Events from other timers, or one still queued after stop, go to QWidget and do not flip the
    // phase.
    if (event->timerId() != m_flash.timerId() || !m_flash.isActive()) {
        return QWidget::timerEvent(event);
    }
    m_phase = !m_phase;
    update();
}

void CFlashingLabel::mouseReleaseEvent(QMouseEvent* event) {
    // Only a release inside the label counts, so dragging off it before releasing emits nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit clicked();
    }
    QWidget::mouseReleaseEvent(event);
}

}  // namespace sendra
