// Tooltips by control id and the accelerators of a template id.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QFrame>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "sendra/xfer/StringTable.h"
#include "sendra/ui/ControlToolTips.h"
#include "sendra/ui/ToolTipDialog.h"
#include "sendra/ui/ToolTipPropertyPage.h"
#include "sendra/ui/TableText.h"
#include "support/QtApp.h"

namespace {

using sendra::CToolTipDialog;
using sendra::CToolTipPropertyPage;

template <typename W>
W* control(QWidget* parent, const char* id) {
    // The object name carries the control id as text; the widget is parented and is added to the
    // layout only if the parent has one.
    auto* widget = new W(parent);
    widget->setObjectName(QString::fromLatin1(id));
    if (parent->layout()) parent->layout()->addWidget(widget);
    return widget;
}

class ToolTips : public ::testing::Test {
protected:
    void SetUp() override { testsupport::qtApp(); }
};

TEST_F(ToolTips, ControlsGetTheStringOfTheirOwnIdIncludingACombosEditPart) {
    // These checks pin the string table the test relies on: ids 1005 and 1006 have strings, and
    // 4242 has none.
    ASSERT_TRUE(sendra::HasString(1005));
    ASSERT_TRUE(sendra::HasString(1006));
    ASSERT_FALSE(sendra::HasString(4242));

    CToolTipDialog dialog(102);
    new QVBoxLayout(&dialog);
    auto* bar = control<QPushButton>(&dialog, "1005");
    auto* port = control<QComboBox>(&dialog, "1006");
    port->setEditable(true);
    auto* none = control<QPushButton>(&dialog, "4242");
    // An empty object name means no id, so no tip is looked up.
    auto* unnamed = control<QPushButton>(&dialog, "");
    // A frame without an id only groups; its controls still count.
    auto* frame = control<QFrame>(&dialog, "");
    // The frame's own layout makes the line edit a grandchild of the dialog, which shows the walk
    // reaches nested controls.
    new QVBoxLayout(frame);
    auto* inFrame = control<QLineEdit>(frame, "1019");

    dialog.show();
    EXPECT_EQ(bar->toolTip(), sendra::TableText(1005));
    EXPECT_EQ(port->toolTip(), sendra::TableText(1006));
    // An editable combo's line edit gets the combo's tip as well, since the mouse usually rests
    // over the edit part.
    EXPECT_EQ(port->lineEdit()->toolTip(), sendra::TableText(1006));
    EXPECT_TRUE(none->toolTip().isEmpty());
    EXPECT_TRUE(unnamed->toolTip().isEmpty());
    EXPECT_EQ(inFrame->toolTip(), sendra::TableText(1019));
}

TEST_F(ToolTips, PropertyPageWalksItsControlsWhenShown) {
    CToolTipPropertyPage page(131);
    new QVBoxLayout(&page);
    auto* baud = control<QComboBox>(&page, "1007");
    // Nothing is assigned at construction; the tips appear only once the page is shown.
    EXPECT_TRUE(baud->toolTip().isEmpty());
    page.show();
    EXPECT_EQ(baud->toolTip(), sendra::TableText(1007));
}

TEST_F(ToolTips, SwitchedOffNoControlShowsATip) {
    CToolTipDialog dialog(102);
    // No layout is created here, so the helper only parents the button.
    auto* bar = control<QPushButton>(&dialog, "1005");
    sendra::ControlToolTips::SetEnabled(false);
    dialog.show();
    // Switching back on after the show does not add tips retroactively; restoring the switch keeps
    // the global setting from leaking into later tests.
    sendra::ControlToolTips::SetEnabled(true);
    EXPECT_TRUE(bar->toolTip().isEmpty());
}

TEST_F(ToolTips, ExpandingListShowsTheItemUnderTheMouse) {
    QListWidget list;
    list.addItems({QStringLiteral("/a/very/long/path/one"), QStringLiteral("/two")});
    list.resize(120, 200);
    list.show();
    const QRect second = list.visualItemRect(list.item(1));
    EXPECT_EQ(sendra::ControlToolTips::ExpandedText(&list, second.center()),
              QStringLiteral("/two"));
    // A point 40 pixels below the last item hits no item, so the text is empty.
    EXPECT_TRUE(
        sendra::ControlToolTips::ExpandedText(&list, QPoint(5, second.bottom() + 40)).isEmpty());
}

TEST_F(ToolTips, EscReachesTheAcceleratorInsteadOfClosingTheDialog) {
    constexpr int kTemplate = 9102;
    // The accelerator table is global and keyed by template id; Esc is mapped to a command so the
    // dialog must not treat it as reject.
    CToolTipDialog::RegisterAccelerators(
        kTemplate, {{QKeySequence(Qt::Key_Escape), 1016}, {QKeySequence(Qt::Key_F9), 32775}});
    CToolTipDialog dialog(kTemplate);
    new QVBoxLayout(&dialog);
    auto* edit = control<QLineEdit>(&dialog, "1009");
    QSignalSpy commands(&dialog, &CToolTipDialog::acceleratorCommand);
    dialog.show();
    dialog.activateWindow();
    // The dialog must be the active window before focus and key clicks are used.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    edit->setFocus();

    QTest::keyClick(edit, Qt::Key_Escape);
    QTest::keyClick(edit, Qt::Key_F9);
    // Esc sent to the dialog itself takes the same route as from the edit, giving the third
    // command.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog.isVisible());
    ASSERT_EQ(commands.size(), 3);
    EXPECT_EQ(commands[0].at(0).toInt(), 1016);
    EXPECT_EQ(commands[1].at(0).toInt(), 32775);
    EXPECT_EQ(commands[2].at(0).toInt(), 1016);
    // Clears the registration so other dialogs built with this template id get no accelerators.
    CToolTipDialog::RegisterAccelerators(kTemplate, {});
}

TEST_F(ToolTips, WithoutATableEscClosesTheDialogAsUsual) {
    // No table is registered for this id, so Esc falls through to the normal reject.
    CToolTipDialog dialog(9103);
    dialog.show();
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

}  // namespace
