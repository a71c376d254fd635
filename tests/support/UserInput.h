#pragma once
// Hands that act on a window as a user does: keys through the application's key routing (to
// the open list, else to the focused control), mouse clicks on the control, a combo box's
// list opened and an item chosen on that list, text typed into a field, the next dialog
// answered once it is up. Nothing here sets a control's state directly.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTimer>
#include <QtTest/QTest>
#include <functional>

namespace testsupport {

// ---------------------------------------------------------------------------------------
// Input as the user gives it.

// The widget a key goes to now: the open list, else the focused control of the active window.
inline QWidget* keyTarget() {
    if (QWidget* popup = QApplication::activePopupWidget())
        return popup->focusWidget() ? popup->focusWidget() : popup;
    if (QWidget* modal = QApplication::activeModalWidget()) {
        if (!modal->isActiveWindow()) modal->activateWindow();
        return modal->focusWidget() ? modal->focusWidget() : modal;
    }
    // A window whose focused control went away (disabled) still hears keys, as Tab.
    return QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
}

// One key, pressed and released where the keyboard's input goes now.
inline void pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* target = keyTarget();
    ASSERT_NE(target, nullptr) << "no widget takes keys";
    QTest::keyClick(target, key, modifiers);
}

// Makes a window the active one, as the window manager does when the user brings it up.
inline bool activate(QWidget* window) {
    window->activateWindow();
    return QTest::qWaitForWindowActive(window, 5000);
}

// A left click on a control (a button, a combo box): in its middle, or on the box of a
// check box or radio button (which may be wider than its box and text).
inline void click(QWidget* control) {
    ASSERT_NE(control, nullptr);
    ASSERT_TRUE(control->isVisible() && control->isEnabled())
        << control->objectName().toStdString();
    const QPoint at = qobject_cast<QCheckBox*>(control) || qobject_cast<QRadioButton*>(control)
                          ? QPoint(control->height() / 2, control->height() / 2)
                          : control->rect().center();
    QTest::mouseClick(control, Qt::LeftButton, Qt::NoModifier, at);
}

// Replaces a field's text as the user does: focus by click, select all, type.
inline void typeInto(QWidget* field, const QString& text) {
    ASSERT_NE(field, nullptr);
    auto* combo = qobject_cast<QComboBox*>(field);
    QWidget* edit = combo && combo->lineEdit() ? combo->lineEdit() : field;
    QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, edit->rect().center());
    // End, Shift+Home, Backspace: a dialog may take Ctrl+A for itself.
    QTest::keyClick(edit, Qt::Key_End);
    QTest::keyClick(edit, Qt::Key_Home, Qt::ShiftModifier);
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
    // A completion list that came up is closed, as the user does before moving on: a click
    // elsewhere would only close it.
    QCoreApplication::processEvents();
    if (QApplication::activePopupWidget()) pressKey(Qt::Key_Escape);
}

// Opens a combo box's list with a click: on its arrow (an editable box takes a click on its
// text as a click into the text).
inline void openList(QComboBox* combo) {
    ASSERT_NE(combo, nullptr);
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.editable = combo->isEditable();
    const QRect arrow = combo->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                       QStyle::SC_ComboBoxArrow, combo);
    QTest::mouseClick(combo, Qt::LeftButton, Qt::NoModifier,
                      arrow.isValid() ? arrow.center() : combo->rect().center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return combo->view()->isVisible(); }, 2000))
        << "the list did not open";
}

enum class Pick { Mouse, Keys };

// Opens a combo box's list (a click on the box, or Alt+Down on the focused box) and chooses
// the item with this text on the list: a click on it, or the arrow keys to it and Enter.
inline void chooseFromList(QComboBox* combo, const QString& text, Pick how) {
    ASSERT_NE(combo, nullptr);
    if (how == Pick::Mouse) {
        openList(combo);
    } else {
        combo->setFocus(Qt::TabFocusReason);
        pressKey(Qt::Key_Down, Qt::AltModifier);
    }
    QAbstractItemView* view = combo->view();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->isVisible(); }, 2000))
        << "the list did not open";
    const int row = combo->findText(text, Qt::MatchExactly);
    ASSERT_GE(row, 0) << text.toStdString() << " is not listed";
    const QModelIndex index =
        combo->model()->index(row, combo->modelColumn(), combo->rootModelIndex());
    if (how == Pick::Mouse) {
        view->scrollTo(index);
        const QPoint at = view->visualRect(index).center();
        QTest::mouseMove(view->viewport(), at);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    } else {
        const bool down = view->currentIndex().row() < row;
        for (int step = 0; step < combo->count() && view->currentIndex().row() != row; ++step)
            pressKey(down ? Qt::Key_Down : Qt::Key_Up);
        ASSERT_EQ(view->currentIndex().row(), row) << "the keys do not reach the item";
        pressKey(Qt::Key_Return);
    }
    // The list closes, and what its closing does has run.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->isVisible(); }, 2000));
    QCoreApplication::processEvents();
}

// Runs `act` once the next modal dialog (a box, a file dialog, the configuration sheet) is
// up, while the code that opened it waits in it.
inline void whenDialogOpens(std::function<void(QWidget&)> act) {
    auto* poll = new QTimer;
    poll->setInterval(10);
    // The dialog that is open now (the sheet, when a page's button opens the next) is not it.
    QPointer<QWidget> before = QApplication::activeModalWidget();
    QObject::connect(poll, &QTimer::timeout, [poll, before, act = std::move(act)] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || modal == before) return;
        poll->stop();
        poll->deleteLater();
        activate(modal);
        act(*modal);
    });
    poll->start();
    // A dialog that never came (the case failed before) leaves no timer behind for the next.
    QTimer::singleShot(30000, poll, [poll] {
        poll->stop();
        poll->deleteLater();
    });
}

}  // namespace testsupport
