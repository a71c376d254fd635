/*
 * Sets each control's tooltip from the string table by walking a window's widget tree. A child
 * whose objectName parses as a decimal number gets the string of that number. A child without one
 * is walked into. A child that is itself a window is skipped, with everything under it. A list
 * view whose string is the expand marker gets an event filter on its viewport instead, which
 * answers each tooltip event with the text of the item under the mouse. The switch is an atomic
 * flag, read once during the walk and again at every such event.
 */
#include "sendra/ui/ControlToolTips.h"

#include <QComboBox>
#include <QEvent>
#include <QHelpEvent>
#include <QLineEdit>
#include <QToolTip>
#include <atomic>

#include "sendra/xfer/StringTable.h"

namespace sendra {
namespace {

std::atomic<bool> g_enabled{true};

constexpr const char* kExpandMarker = "TOOLTIPEXPAND";

// Shows the text of the item under the mouse over an expanding list's viewport.
class ExpandingListTips : public QObject {
public:
    explicit ExpandingListTips(QAbstractItemView* list) : QObject(list), m_list(list) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        // Only tooltip events on the viewport this filter watches are handled; every other event
        // passes on untouched.
        if (event->type() != QEvent::ToolTip || watched != m_list->viewport()) return false;
        if (!ControlToolTips::Enabled()) return false;
        auto* help = static_cast<QHelpEvent*>(event);
        const QString text = ControlToolTips::ExpandedText(m_list, help->pos());
        if (text.isEmpty()) {
            QToolTip::hideText();
        } else {
            QToolTip::showText(help->globalPos(), text, m_list->viewport());
        }
        // The event is consumed even when the text is empty, so pointing below the last item hides
        // the tip left from the item before.
        return true;
    }

private:
    QAbstractItemView* m_list;
};

void setTip(QWidget* control, const QString& text) {
    control->setToolTip(text);
    // The combo box's edit part covers most of it; the tip must show there as well.
    if (auto* combo = qobject_cast<QComboBox*>(control)) {
        if (QLineEdit* edit = combo->lineEdit()) edit->setToolTip(text);
    }
}

void applyExpanding(QAbstractItemView* list) {
    // The list's fixed tooltip is cleared so that only the per-item text ever shows.
    list->setToolTip(QString());
    // Apply may run on the same window more than once; looking for an existing direct-child filter
    // keeps a second one from being installed.
    if (!list->findChild<ExpandingListTips*>(QString(), Qt::FindDirectChildrenOnly)) {
        list->viewport()->installEventFilter(new ExpandingListTips(list));
    }
}

void walk(QWidget* parent) {
    for (QObject* object : parent->children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (!child || child->isWindow()) continue;
        const std::optional<unsigned> id = ControlToolTips::ControlId(child);
        // A control with an id is not walked into, so widgets inside it are reached only through
        // setTip.
        if (!id) {
            walk(child);
            continue;
        }
        const QString text = ControlToolTips::TextFor(*id);
        auto* list = qobject_cast<QAbstractItemView*>(child);
        // The marker test ignores case. An expanding list skips the switch here; its filter checks
        // the switch at each event instead.
        if (list && text.toUpper() == QLatin1String(kExpandMarker)) {
            applyExpanding(list);
        } else {
            // With the switch off an empty string is set, which clears a tip from an earlier
            // Apply.
            setTip(child, ControlToolTips::Enabled() ? text : QString());
        }
    }
}

}  // namespace

void ControlToolTips::SetEnabled(bool on) {
    g_enabled = on;
}

bool ControlToolTips::Enabled() {
    return g_enabled;
}

std::optional<unsigned> ControlToolTips::ControlId(const QWidget* widget) {
    bool ok = false;
    // Base 10: "181" gives 181, while "buttonBox" or an empty name fails and gives none.
    const uint id = widget->objectName().toUInt(&ok, 10);
    if (!ok) return std::nullopt;
    return id;
}

QString ControlToolTips::TextFor(unsigned id) {
    return QString::fromUtf8(LoadString(id));
}

void ControlToolTips::Apply(QWidget* window) {
    if (window) walk(window);
}

QString ControlToolTips::ExpandedText(const QAbstractItemView* list, const QPoint& viewportPos) {
    const QModelIndex index = list->indexAt(viewportPos);
    return index.isValid() ? index.data(Qt::DisplayRole).toString() : QString();
}

}  // namespace sendra
