#pragma once
// CAvailComboBox: a drop-down list whose items may be unavailable (a port that is busy, a
// cradle kind the port cannot drive). Bit 0 of an item's data tells: set available, clear
// unavailable. Unavailable items are listed in grey so the user sees what exists, but they
// cannot be chosen: a click on one leaves the list open, the keyboard skips them, and a
// selection of one made by program is undone as soon as the event loop runs: the previous
// item comes back, with a currentIndexChanged of its own, so listeners end on the item
// that stands.
//
// Thread safety: GUI thread only.

#include <QComboBox>
#include <QVariant>

namespace sendra {

class CAvailComboBox : public QComboBox {
    Q_OBJECT
public:
    static inline const QColor kUnavailableColor{128, 128, 128};

    explicit CAvailComboBox(QWidget* parent = nullptr);

    // Appends an item; returns its index.
    int AddItem(const QString& text, qint64 value);
    // Changes an item's data, and with it whether it is available.
    void SetItemData(int index, qint64 value);
    qint64 GetItemData(int index) const;
    // True for an index at or beyond the item count, else bit 0 of the item's data.
    bool Available(int index) const;
    // Selects the first item with exactly this text; false (and nothing changes) when there
    // is none or it is unavailable.
    bool SelectString(const QString& text);
    // Widens the drop-down list so the widest item fits beside a scroll bar.
    void FitDropDownWidth();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyAvailability(int index);
    void onIndexChanged(int index);

    int m_lastGood = -1;
    bool m_restoring = false;
};

}  // namespace sendra
