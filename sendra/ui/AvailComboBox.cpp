#include "sendra/ui/AvailComboBox.h"

#include <QAbstractItemView>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStyle>
#include <algorithm>

namespace sendra {

CAvailComboBox::CAvailComboBox(QWidget* parent) : QComboBox(parent) {
    connect(this, &QComboBox::currentIndexChanged, this, &CAvailComboBox::onIndexChanged);
    // Installed after the drop-down's own filter, so it sees the clicks first.
    view()->viewport()->installEventFilter(this);
}

bool CAvailComboBox::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (watched == view()->viewport() &&
        (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
         type == QEvent::MouseButtonDblClick)) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QModelIndex index = view()->indexAt(mouse->position().toPoint());
        if (index.isValid() && !Available(index.row())) return true;
    }
    return QComboBox::eventFilter(watched, event);
}

int CAvailComboBox::AddItem(const QString& text, qint64 value) {
    addItem(text, QVariant::fromValue(value));
    const int index = count() - 1;
    applyAvailability(index);
    // The first item of an empty box becomes current by itself; an unavailable one must not.
    if (currentIndex() == index && !Available(index)) setCurrentIndex(-1);
    return index;
}

void CAvailComboBox::SetItemData(int index, qint64 value) {
    setItemData(index, QVariant::fromValue(value));
    applyAvailability(index);
}

qint64 CAvailComboBox::GetItemData(int index) const {
    return itemData(index).toLongLong();
}

bool CAvailComboBox::Available(int index) const {
    if (index >= count()) return true;
    if (index < 0) return false;
    return (GetItemData(index) & 1) != 0;
}

void CAvailComboBox::applyAvailability(int index) {
    auto* items = qobject_cast<QStandardItemModel*>(model());
    QStandardItem* item = items ? items->item(index) : nullptr;
    if (!item) return;
    const bool available = Available(index);
    // A disabled item is what the list view already refuses to select on a click and what
    // the box's keyboard navigation skips.
    item->setFlags(available ? item->flags() | Qt::ItemIsEnabled | Qt::ItemIsSelectable
                             : item->flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable));
    item->setData(available ? QVariant() : QVariant(kUnavailableColor), Qt::ForegroundRole);
}

void CAvailComboBox::onIndexChanged(int index) {
    if (m_restoring) return;
    if (index < 0 || Available(index)) {
        m_lastGood = index;
        return;
    }
    // Undone once this change has reached every listener; at once, the listeners after
    // this one would see the refused item last.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (Available(currentIndex())) return;
            const int back = m_lastGood < count() && Available(m_lastGood) ? m_lastGood : -1;
            m_restoring = true;
            setCurrentIndex(back);
            m_restoring = false;
        },
        Qt::QueuedConnection);
}

bool CAvailComboBox::SelectString(const QString& text) {
    const int index = findText(text, Qt::MatchExactly);
    if (index < 0 || !Available(index)) return false;
    setCurrentIndex(index);
    return true;
}

void CAvailComboBox::FitDropDownWidth() {
    const QFontMetrics metrics = view()->fontMetrics();
    int widest = 0;
    for (int i = 0; i < count(); ++i) {
        widest = std::max(widest, metrics.horizontalAdvance(itemText(i)));
    }
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view());
    const int wanted = widest + scrollBar + metrics.horizontalAdvance(QLatin1Char('0'));
    view()->setMinimumWidth(std::max(wanted, width()));
}

}  // namespace sendra
