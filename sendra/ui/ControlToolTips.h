#pragma once
// The tooltip walk shared by CToolTipDialog and CToolTipPropertyPage: a control shows the
// string-table string that has its own numeric id (its objectName) as tooltip. The walk
// goes through a window's direct children in order; a child without an id (a layout
// frame, a button box) is walked into, so that grouping controls changes nothing.
//
// A list whose own string is "TOOLTIPEXPAND" shows, instead of a fixed tooltip, the text
// of the item under the mouse, so that items too wide for the list can be read.
//
// Thread safety: GUI thread only.

#include <QAbstractItemView>
#include <QObject>
#include <QPoint>
#include <QString>
#include <QWidget>
#include <optional>

namespace sendra {

class ControlToolTips {
public:
    // The process-wide switch; on from the start.
    static void SetEnabled(bool on);
    static bool Enabled();

    // The control id carried in a widget's objectName, or none.
    static std::optional<unsigned> ControlId(const QWidget* widget);
    // The tooltip text of an id: its string, or empty when the table has none.
    static QString TextFor(unsigned id);
    // Walks window's children as described above. With the switch off, every tooltip the
    // walk would set is cleared instead.
    static void Apply(QWidget* window);
    // The expanding list's tooltip at a point of its viewport: the item's text, or empty
    // below the last item.
    static QString ExpandedText(const QAbstractItemView* list, const QPoint& viewportPos);
};

}  // namespace sendra
