#pragma once
// CProgressStatusBar: the main window's progress bar, which also carries the status line.
// The text is drawn twice, clipped: over the filled part in the background colour and over
// the empty part in the bar colour, so it stays readable wherever the bar stands. With no
// text of its own the bar shows the percentage.
//
// A left-button press on the bar starts a system move of its top-level window, so that the
// small (and the captionless tiny) window can be dragged by its largest control.
//
// Thread safety: GUI thread only.

#include <QColor>
#include <QString>
#include <QWidget>

namespace sendra {

class CProgressStatusBar : public QWidget {
    Q_OBJECT
public:
    // The commands of the worker's progress message, and of the window's own calls.
    enum : int {
        kPosition = 1,    // value: position, cut at the upper limit
        kStatusText = 2,  // value: string id
        kFileEnd = 3,     // value: string id, 0 for "Ready", -1 to keep the text
        kFileStart = 4,   // value: total (0 counts as 1)
        kSetText = 5,     // value: const char* (UTF-8)
        kSetString = 6,   // value: const QString*
    };

    explicit CProgressStatusBar(QWidget* parent = nullptr);

    // One command; unknown commands are ignored.
    void Command(int command, qintptr value);

    // Byte counts: a file of 2 GiB and more does not fit an int.
    void SetRange(qint64 lower, qint64 upper);
    void SetPos(qint64 position);
    qint64 GetPos() const { return m_position; }
    qint64 GetLower() const { return m_lower; }
    qint64 GetUpper() const { return m_upper; }
    // Repaints only when the text changed.
    void SetWindowText(const QString& text);
    const QString& GetWindowText() const { return m_text; }

    void SetShowText(bool show);
    void SetBarColor(const QColor& color);
    void SetBkColor(const QColor& color);
    const QColor& GetBarColor() const { return m_barColor; }
    const QColor& GetBkColor() const { return m_bkColor; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QColor buttonFace() const;
    QColor windowColor() const;
    void setStringId(qintptr id);

    qint64 m_position = 0;
    qint64 m_lower = 0;
    qint64 m_upper = 100;
    bool m_showText = true;
    QString m_text;
    QColor m_barColor;
    QColor m_bkColor;
};

}  // namespace sendra
