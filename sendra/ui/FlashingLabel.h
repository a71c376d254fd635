#pragma once
// CFlashingLabel: a label that can flash its text (the port status and the overwrite
// dialog's file name). While flashing, every other 500 ms phase draws the text in the
// colour of the label's own background, or in black when it has none, so a port error
// alternates between its colour and black. A click emits clicked().
//
// Thread safety: GUI thread only.

#include <QBasicTimer>
#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>
#include <optional>

namespace sendra {

class CFlashingLabel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFlashMs = 500;

    explicit CFlashingLabel(QWidget* parent = nullptr);

    void SetText(const QString& text);
    const QString& GetText() const { return m_text; }
    void SetTextColor(const QColor& color);
    const QColor& GetTextColor() const { return m_textColor; }
    // A background of the label's own; without one it shows the button face.
    void SetBkColor(const QColor& color);
    void SetFont(const QFont& font);
    void SetAlignment(Qt::Alignment alignment);
    void FlashText(bool on);
    bool IsFlashing() const { return m_flash.isActive(); }
    // The flash timer (0 when none); each of its QTimerEvents toggles the phase.
    int FlashTimerId() const { return m_flash.timerId(); }

    QSize sizeHint() const override;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QColor currentTextColor() const;

    QString m_text;
    QColor m_textColor;
    std::optional<QColor> m_background;
    Qt::Alignment m_alignment = Qt::AlignLeft | Qt::AlignVCenter;
    QBasicTimer m_flash;
    bool m_phase = false;
};

}  // namespace sendra
