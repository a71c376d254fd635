#pragma once
// CIndicatorLamp: the transmit, receive and docking lamps. Each lamp is a 16 x 16 cell of
// one image sheet: the row picks the lamp (plus 128 for the tiny window's flat style), the
// column its state (0 lit, 1 dark). Blink lights the lamp for a time; a blink during a
// blink starts the time afresh, so steady traffic keeps the lamp lit. No timer runs while
// the lamp is idle.
//
// Thread safety: GUI thread only.

#include <QImage>
#include <QTimer>
#include <QWidget>

namespace sendra {

class CIndicatorLamp : public QWidget {
    Q_OBJECT
public:
    enum : int { Transmit = 0, Receive = 16, Docking = 32 };
    enum : int { Lit = 0, Dark = 1 };
    static constexpr int kCell = 16;
    static constexpr int kTinyStyle = 128;
    static constexpr int kMinBlinkMs = 100;
    static constexpr int kMaxBlinkMs = 1100;

    explicit CIndicatorLamp(QWidget* parent = nullptr);

    // Stores the lamp's row, state and style offset and redraws.
    void Set(int row, int state, int styleOffset);
    // Stops a running blink, shows the lamp lit and darkens it after ms milliseconds.
    void Blink(int ms);

    // How long a lamp stays lit for byteCount bytes on the line: the time those bytes take
    // at the baud rate (ten bits a byte), kept between 100 and 1100 ms so that a single
    // byte is still seen and a large block does not hold the lamp on for seconds.
    static int BlinkTime(long byteCount, long baud);

    int Row() const { return m_row; }
    int State() const { return m_state; }
    int StyleOffset() const { return m_styleOffset; }
    bool IsBlinking() const { return m_blink.isActive(); }
    // The single-shot timer of a blink; its timeout darkens the lamp.
    const QTimer& BlinkTimer() const { return m_blink; }

    // The sheet of lamp images: two columns (lit, dark), rows 0/16/32 in the normal style
    // and 128/144/160 in the tiny style.
    static const QImage& Sheet();

    QSize sizeHint() const override { return {kCell, kCell}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void blinkEnded();

    int m_row = Transmit;
    int m_state = Dark;
    int m_styleOffset = 0;
    QTimer m_blink;
};

}  // namespace sendra
