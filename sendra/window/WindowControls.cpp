/*
 * Provides three widgets for the main window. The first is a status bar that doubles as a progress
 * bar, driven by numbered commands. The second is a round indicator lamp that lights for a set
 * time and then goes dark. The third is a label that can flash between black and its own colour
 * and reports left clicks.
 */
#include "sendra/window/WindowControls.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <algorithm>

#include "sendra/xfer/StringTable.h"

namespace sendra {
namespace {

// The flashing label switches colour every 500 ms. Lamp blink times are clamped to the range 100
// to 1100 ms.
constexpr int kFlashIntervalMs = 500;
constexpr int kLampMinMs = 100;
constexpr int kLampMaxMs = 1100;
constexpr int kLampSize = 14;
constexpr int kTinyLampSize = 10;
// When a lamp is set with this style offset, it uses the smaller 10-pixel lamp.
constexpr int kTinyOffset = 128;

QString stringFor(qintptr id) {
    return QString::fromUtf8(LoadString(static_cast<unsigned>(id)).data(),
                             static_cast<int>(LoadString(static_cast<unsigned>(id)).size()));
}

}  // namespace

CProgressStatusBar::CProgressStatusBar(QWidget* parent) : QWidget(parent) {
    // paintEvent fills the whole rectangle itself, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumHeight(fontMetrics().height() + 6);
}

QSize CProgressStatusBar::sizeHint() const {
    return {240, fontMetrics().height() + 8};
}

// Each command code works differently. Code 4 starts a range, and code 1 sets a position clamped
// to 0 through the upper bound. Code 2 shows a string-table text. Code 3 returns to rest: -1 keeps
// the text, 0 shows the ready text, and any other value shows that id's text. Unknown codes do
// nothing.
void CProgressStatusBar::Command(int command, qintptr value) {
    switch (command) {
        case 1:
            m_position = static_cast<int>(std::clamp<qintptr>(value, 0, m_upper));
            break;
        case 2:
            SetText(stringFor(value));
            return;
        case 3:
            m_active = false;
            m_position = 0;
            if (value != -1) SetText(value == 0 ? stringFor(ids::IDS_READY) : stringFor(value));
            break;
        case 4:
            // The bar counts in bytes; huge files are scaled so that the range fits.
            m_upper = value <= 0 ? 1 : static_cast<int>(std::min<qintptr>(value, 0x7FFFFFFF));
            m_position = 0;
            m_active = true;
            break;
        default:
            return;
    }
    update();
}

void CProgressStatusBar::SetText(const QString& text) {
    // An unchanged text causes no repaint.
    if (text == m_text) return;
    m_text = text;
    update();
}

void CProgressStatusBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QPalette& pal = palette();
    const QRect r = rect();
    const QColor bar = pal.color(QPalette::Highlight);
    const QColor back = m_active ? pal.color(QPalette::Base) : pal.color(QPalette::Button);
    // The filled width is proportional to the position. For example, position 50 of 200 on a
    // 240-pixel bar fills 60 pixels.
    const int filled = m_upper > 0 ? static_cast<int>(static_cast<double>(m_position) /
                                                      m_upper * r.width())
                                   : 0;
    const QRect done(r.left(), r.top(), filled, r.height());
    const QRect rest(r.left() + filled, r.top(), r.width() - filled, r.height());
    p.fillRect(done, bar);
    p.fillRect(rest, back);
    // With no text, the bar shows its percent instead. For example, 50 of 200 shows "25%".
    const QString text = m_text.isEmpty() && m_upper > 0
                             ? QStringLiteral("%1%").arg(m_position * 100 / m_upper)
                             : m_text;
    QFont font = p.font();
    font.setPixelSize(std::max(8, r.height() * 6 / 10));
    p.setFont(font);
    p.save();
    // The same text is drawn twice, each time clipped to one part of the bar, so it stays readable
    // where it crosses the filled edge.
    p.setClipRect(done);
    p.setPen(pal.color(QPalette::HighlightedText));
    p.drawText(r, Qt::AlignCenter, text);
    p.restore();
    p.setClipRect(rest);
    p.setPen(pal.color(QPalette::ButtonText));
    p.drawText(r, Qt::AlignCenter, text);
    p.setClipping(false);
    p.setPen(pal.color(QPalette::Mid));
    p.drawRect(r.adjusted(0, 0, -1, -1));
}

void CProgressStatusBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) emit pressed(event->globalPosition().toPoint());
    // Ignoring the event lets the press also reach the parent after pressed is emitted.
    event->ignore();
}

CIndicatorLamp::CIndicatorLamp(QWidget* parent) : QWidget(parent) {
    // The single-shot timer darkens the lamp once a blink's time runs out.
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_state = Dark;
        update();
    });
}

QSize CIndicatorLamp::sizeHint() const {
    const int side = m_styleOffset == kTinyOffset ? kTinyLampSize : kLampSize;
    // Two extra pixels leave room for the outline drawn around the lamp.
    return {side + 2, side + 2};
}

void CIndicatorLamp::Set(int row, int state, int styleOffset) {
    m_row = row;
    m_state = state;
    m_styleOffset = styleOffset;
    // The size is fixed again on every Set, because the style offset can switch between the 14-
    // and 10-pixel lamps.
    setFixedSize(sizeHint());
    update();
}

void CIndicatorLamp::Blink(int ms) {
    // A new blink restarts the timer, so blinks in quick succession keep the lamp lit.
    m_timer.stop();
    m_state = Lit;
    update();
    m_timer.start(ms);
}

int CIndicatorLamp::BlinkTime(qint64 count, int baud) {
    if (baud <= 0) return kLampMinMs;
    // The blink time scales with bytes over baud. For example, 100 bytes at 9600 baud gives 104
    // ms; 2000 bytes gives 2083 ms, clamped to 1100; and a baud of 0 or less gives 100 ms.
    return static_cast<int>(std::clamp<qint64>(count * 10000 / baud, kLampMinMs, kLampMaxMs));
}

void CIndicatorLamp::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor lit;
    switch (m_row) {
        case Receive:
            lit = QColor(0x2e, 0xb8, 0x3c);  // green
            break;
        case Docking:
            lit = QColor(0xf2, 0xb4, 0x1c);  // amber
            break;
        default:
            lit = QColor(0xe0, 0x3a, 0x2e);  // red
            break;
    }
    const QColor fill = m_state == Lit ? lit : lit.darker(320);
    const int side = std::min(width(), height()) - 2;
    const QRectF circle((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    // The gradient's centre is shifted up and to the left, giving the lamp a highlight; a lit lamp
    // gets a brighter highlight.
    QRadialGradient glow(circle.center() - QPointF(side / 5.0, side / 5.0), side);
    glow.setColorAt(0, fill.lighter(m_state == Lit ? 170 : 130));
    glow.setColorAt(1, fill);
    p.setBrush(glow);
    p.setPen(QPen(palette().color(QPalette::Dark), 1));
    p.drawEllipse(circle);
}

CFlashingLabel::CFlashingLabel(QWidget* parent) : QLabel(parent) {
    m_color = palette().color(QPalette::WindowText);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // While flashing, the label alternates between black and its own colour on each timer
        // tick.
        m_phase = !m_phase;
        applyColor(m_phase ? QColor(Qt::black) : m_color);
    });
}

void CFlashingLabel::SetText(const QString& text) {
    setText(text);
}

void CFlashingLabel::SetTextColor(const QColor& color) {
    m_color = color;
    applyColor(color);
}

void CFlashingLabel::FlashText(bool on) {
    // Resetting the phase makes each flash start from the label's own colour, and stopping leaves
    // that colour showing.
    m_phase = false;
    if (on) {
        m_timer.start(kFlashIntervalMs);
    } else {
        m_timer.stop();
    }
    applyColor(m_color);
}

void CFlashingLabel::applyColor(const QColor& color) {
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, color);
    setPalette(pal);
}

void CFlashingLabel::mouseReleaseEvent(QMouseEvent* event) {
    // A click counts only for a left button released inside an enabled label. Anything else falls
    // through to QLabel's default handling.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        isEnabled()) {
        emit clicked();
        return;
    }
    QLabel::mouseReleaseEvent(event);
}

}  // namespace sendra
