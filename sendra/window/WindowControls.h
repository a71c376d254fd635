#pragma once
// The status controls of the main window: the progress-and-status bar, the indicator lamps
// and the flashing port label, with the operations the window uses.

#include <QColor>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QWidget>

namespace sendra {

// A progress bar that also carries the status line. Command numbers are those of the
// worker's progress message.
class CProgressStatusBar : public QWidget {
    Q_OBJECT
public:
    explicit CProgressStatusBar(QWidget* parent = nullptr);
    // 1 position, 2 string id, 3 file end (string id, or -1 to keep the text), 4 total,
    // 5/6 text (SetText).
    void Command(int command, qintptr value);
    void SetText(const QString& text);
    QString Text() const { return m_text; }
    int Position() const { return m_position; }
    int Upper() const { return m_upper; }
    QSize sizeHint() const override;

signals:
    // A left-button press: the main window is dragged from here too.
    void pressed(QPoint globalPos);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    int m_position = 0;
    int m_upper = 100;
    bool m_active = false;  // a file runs: the empty part shows the window colour
    QString m_text;
};

// A small round lamp: transmit (row 0), receive (row 16) or docking (row 32).
class CIndicatorLamp : public QWidget {
    Q_OBJECT
public:
    enum Row { Transmit = 0, Receive = 16, Docking = 32 };
    enum State { Lit = 0, Dark = 1 };
    explicit CIndicatorLamp(QWidget* parent = nullptr);
    void Set(int row, int state, int styleOffset);
    // Lit now, dark after ms; a second call restarts the time.
    void Blink(int ms);
    bool IsLit() const { return m_state == Lit; }
    // How long a lamp stays lit for count bytes at baud: count × 10000 / baud ms, at least
    // 100 and at most 1100.
    static int BlinkTime(qint64 count, int baud);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int m_row = Transmit;
    int m_state = Dark;
    int m_styleOffset = 0;
    QTimer m_timer;
};

// A label whose text can flash (between its colour and black, every 500 ms) and that
// reports clicks.
class CFlashingLabel : public QLabel {
    Q_OBJECT
public:
    explicit CFlashingLabel(QWidget* parent = nullptr);
    void SetText(const QString& text);
    void SetTextColor(const QColor& color);
    void FlashText(bool on);
    bool IsFlashing() const { return m_timer.isActive(); }
    QColor TextColor() const { return m_color; }

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void applyColor(const QColor& color);

    QColor m_color;
    bool m_phase = false;
    QTimer m_timer;
};

}  // namespace sendra
