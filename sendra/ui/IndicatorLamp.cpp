#include "sendra/ui/IndicatorLamp.h"

#include <QPainter>
#include <QRadialGradient>
#include <algorithm>

namespace sendra {
namespace {

// Transmit green, receive red, docking amber: the colours of a modem's front panel.
struct LampColours {
    int row;
    QColor lit;
};
constexpr int kSheetHeight = CIndicatorLamp::kTinyStyle + 3 * CIndicatorLamp::kCell;

QColor darkOf(const QColor& lit) {
    return QColor::fromHsv(lit.hsvHue(), lit.hsvSaturation() / 3, 90);
}

// Normal style: a round lamp with a highlight, as on a device panel.
void drawRoundLamp(QPainter& p, const QRect& cell, const QColor& colour, bool lit) {
    const QRectF body = QRectF(cell).adjusted(1.5, 1.5, -1.5, -1.5);
    QRadialGradient glow(body.center() - QPointF(2, 2), body.width() * 0.7);
    glow.setColorAt(0, lit ? colour.lighter(170) : darkOf(colour).lighter(130));
    glow.setColorAt(1, lit ? colour : darkOf(colour));
    p.setPen(QPen(QColor(60, 60, 60), 1));
    p.setBrush(glow);
    p.drawEllipse(body);
}

// Tiny style: a flat square lamp that still reads at a glance in the narrow window.
void drawFlatLamp(QPainter& p, const QRect& cell, const QColor& colour, bool lit) {
    const QRect body = cell.adjusted(3, 3, -4, -4);
    p.setPen(QPen(QColor(60, 60, 60), 1));
    p.setBrush(lit ? colour : darkOf(colour));
    p.drawRect(body);
}

QImage makeSheet() {
    QImage sheet(2 * CIndicatorLamp::kCell, kSheetHeight, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(Qt::transparent);
    QPainter p(&sheet);
    p.setRenderHint(QPainter::Antialiasing);
    const LampColours lamps[] = {{CIndicatorLamp::Transmit, QColor(40, 200, 60)},
                                 {CIndicatorLamp::Receive, QColor(230, 50, 40)},
                                 {CIndicatorLamp::Docking, QColor(245, 180, 30)}};
    for (const LampColours& lamp : lamps) {
        for (int state : {CIndicatorLamp::Lit, CIndicatorLamp::Dark}) {
            const bool lit = state == CIndicatorLamp::Lit;
            const int x = state * CIndicatorLamp::kCell;
            drawRoundLamp(p, QRect(x, lamp.row, CIndicatorLamp::kCell, CIndicatorLamp::kCell),
                          lamp.lit, lit);
            drawFlatLamp(p,
                         QRect(x, lamp.row + CIndicatorLamp::kTinyStyle, CIndicatorLamp::kCell,
                               CIndicatorLamp::kCell),
                         lamp.lit, lit);
        }
    }
    return sheet;
}

}  // namespace

const QImage& CIndicatorLamp::Sheet() {
    static const QImage sheet = makeSheet();
    return sheet;
}

CIndicatorLamp::CIndicatorLamp(QWidget* parent) : QWidget(parent) {
    setMinimumSize(kCell, kCell);
    m_blink.setSingleShot(true);
    m_blink.setTimerType(Qt::CoarseTimer);
    connect(&m_blink, &QTimer::timeout, this, &CIndicatorLamp::blinkEnded);
}

void CIndicatorLamp::Set(int row, int state, int styleOffset) {
    m_row = row;
    m_state = state;
    m_styleOffset = styleOffset;
    update();
}

void CIndicatorLamp::Blink(int ms) {
    m_blink.stop();
    // A lamp that is lit already looks the same: every port write blinks it, and a repaint
    // per block was most of the window's cost in a fast transfer.
    if (m_state != Lit) {
        m_state = Lit;
        update();
    }
    m_blink.start(std::max(ms, 0));
}

int CIndicatorLamp::BlinkTime(long byteCount, long baud) {
    if (baud <= 0) return kMaxBlinkMs;
    const long long ms = static_cast<long long>(byteCount) * 10000 / baud;
    return static_cast<int>(std::clamp<long long>(ms, kMinBlinkMs, kMaxBlinkMs));
}

void CIndicatorLamp::blinkEnded() {
    m_state = Dark;
    update();
}

void CIndicatorLamp::paintEvent(QPaintEvent*) {
    QRect target = rect();
    if (target.width() > kCell && target.height() > kCell) {
        target = QRect(target.center().x() - kCell / 2 + 1, target.center().y() - kCell / 2 + 1,
                       kCell, kCell);
    }
    const QRect source(kCell * m_state, m_row + m_styleOffset, kCell, kCell);
    QPainter painter(this);
    painter.drawImage(target, Sheet(), source);
}

}  // namespace sendra
