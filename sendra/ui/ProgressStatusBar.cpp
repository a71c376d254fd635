/*
 * Paints a framed progress bar whose centred text is drawn twice, with complementary colours on
 * the filled and empty parts, and drives it through Command codes as well as direct setters.
 * kFileStart sets the range and switches to the window's Base colour. kPosition moves the bar,
 * while kFileEnd resets it and restores the Window colour. Each setter stores its value and
 * schedules a repaint, and most skip the repaint when nothing changed.
 */
#include "sendra/ui/ProgressStatusBar.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>
#include <algorithm>

#include "sendra/xfer/StringTable.h"

namespace sendra {
namespace {

// The text is sized to the bar, not to the window's font, so that it fills a bar of any
// height the way the status line always did.
constexpr double kTextHeightShare = 0.8;

// A negative id stands for no text and gives an empty string instead of a table lookup.
QString stringOf(qintptr id) {
    return id < 0 ? QString() : QString::fromUtf8(LoadString(static_cast<unsigned>(id)));
}

}  // namespace

CProgressStatusBar::CProgressStatusBar(QWidget* parent) : QWidget(parent) {
    // The painter fills every pixel; an erase before it would only flicker.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Both colours come from the active palette group, whether or not the window has focus.
    m_barColor = palette().color(QPalette::Active, QPalette::Highlight);
    m_bkColor = buttonFace();
}

QColor CProgressStatusBar::buttonFace() const {
    return palette().color(QPalette::Active, QPalette::Window);
}

QColor CProgressStatusBar::windowColor() const {
    return palette().color(QPalette::Active, QPalette::Base);
}

void CProgressStatusBar::setStringId(qintptr id) {
    SetWindowText(stringOf(id));
}

void CProgressStatusBar::Command(int command, qintptr value) {
    switch (command) {
        case kPosition:
            // The position is cut at the upper limit but not at the lower one; painting clamps the
            // fraction to 0..1 anyway.
            SetPos(std::min<qint64>(value, m_upper));
            break;
        case kStatusText:
            setStringId(value);
            break;
        case kFileEnd:
            // The bar returns to the Window colour with the position at 0. A value of -1 keeps the
            // current text, 0 shows IDS_READY, and any other value is shown as a string id.
            m_bkColor = buttonFace();
            SetPos(0);
            if (value != -1) setStringId(value == 0 ? ids::IDS_READY : value);
            update();
            break;
        case kFileStart:
            // A total of 0 becomes 1, keeping lower < upper so the bar is painted rather than left
            // blank. The position is not reset here.
            SetRange(0, value == 0 ? 1 : value);
            m_bkColor = windowColor();
            update();
            break;
        case kSetText:
            // The value is the address of UTF-8 text; 0 clears the text.
            SetWindowText(value ? QString::fromUtf8(reinterpret_cast<const char*>(value))
                                : QString());
            break;
        case kSetString:
            // The value is the address of a QString that is read at once; 0 clears the text.
            SetWindowText(value ? *reinterpret_cast<const QString*>(value) : QString());
            break;
        default:
            break;
    }
}

void CProgressStatusBar::SetRange(qint64 lower, qint64 upper) {
    m_lower = lower;
    m_upper = upper;
    update();
}

void CProgressStatusBar::SetPos(qint64 position) {
    // Repeated positions, common during a transfer, cause no repaint.
    if (position == m_position) return;
    m_position = position;
    update();
}

void CProgressStatusBar::SetWindowText(const QString& text) {
    if (text == m_text) return;
    m_text = text;
    update();
}

void CProgressStatusBar::SetShowText(bool show) {
    m_showText = show;
    update();
}

void CProgressStatusBar::SetBarColor(const QColor& color) {
    m_barColor = color;
    update();
}

void CProgressStatusBar::SetBkColor(const QColor& color) {
    m_bkColor = color;
    update();
}

QSize CProgressStatusBar::sizeHint() const {
    // Six pixels above the font height leave room for the frame and a margin.
    return {200, fontMetrics().height() + 6};
}

void CProgressStatusBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // A thin frame, as a progress bar has, keeps the idle bar from reading as a label.
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    const QRect area = rect().adjusted(1, 1, -1, -1);
    painter.fillRect(area, m_bkColor);
    // An empty or inverted range shows only the frame and background, with no bar and no text.
    if (m_lower >= m_upper) return;

    const double fraction = std::clamp(
        static_cast<double>(m_position - m_lower) / static_cast<double>(m_upper - m_lower), 0.0,
        1.0);
    // Example: range 0..1000, position 250, area width 200 gives a fraction of 0.25, a filled
    // width of 50, and "25%" when no text is set.
    const int filled = static_cast<int>(fraction * area.width());
    const QRect barPart(area.left(), area.top(), filled, area.height());
    const QRect emptyPart(area.left() + filled, area.top(), area.width() - filled, area.height());
    painter.fillRect(barPart, m_barColor);
    if (!m_showText) return;

    const QString text =
        m_text.isEmpty() ? QStringLiteral("%1%").arg(static_cast<int>(fraction * 100)) : m_text;
    QFont textFont = font();
    // The pixel size follows the bar's height and is at least 1, so a very short bar still gets a
    // valid font.
    textFont.setPixelSize(std::max(1, static_cast<int>(area.height() * kTextHeightShare)));
    painter.setFont(textFont);
    const int flags = Qt::AlignCenter | Qt::TextSingleLine;
    // The same text is drawn twice, each time clipped to one part, so every glyph contrasts with
    // what lies under it.
    painter.setClipRect(barPart);
    painter.setPen(m_bkColor);
    painter.drawText(area, flags, text);
    painter.setClipRect(emptyPart);
    painter.setPen(m_barColor);
    painter.drawText(area, flags, text);
}

void CProgressStatusBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    // Only the left button starts a move; a top-level window without a native handle is not moved,
    // but the press is still accepted.
    if (QWindow* handle = window()->windowHandle()) handle->startSystemMove();
    event->accept();
}

void CProgressStatusBar::changeEvent(QEvent* event) {
    // A new palette (a desktop theme change) brings new system colours for the idle bar.
    if (event->type() == QEvent::PaletteChange) {
        // Only the bar colour follows a new palette; the background keeps whatever colour was last
        // set.
        m_barColor = palette().color(QPalette::Active, QPalette::Highlight);
    }
    QWidget::changeEvent(event);
}

}  // namespace sendra
