#pragma once
// CConfigPP: the base of the configuration sheet's pages. A page keeps its sheet, logs its
// opening, moves values between its controls and the sheet's block, and carries the
// handlers that several pages share (the AutoExec and log-directory browse buttons and the
// log-directory drop-down).

#include <QComboBox>
#include <QString>
#include <functional>
#include <map>
#include <string>

#include "sendra/ui/ToolTipPropertyPage.h"

namespace sendra {

class CConfigPS;

// A combo box that lets its page act just before its list opens and just after it closes.
// The close-up runs once the event that closed the list is done: Qt closes the list before
// it makes the picked item current, and the page must see the item the user picked.
template <class Base>
class CHookedCombo : public Base {
public:
    using Base::Base;
    std::function<void()> onDropDown;
    std::function<void()> onCloseUp;
    void showPopup() override {
        if (onDropDown) onDropDown();
        Base::showPopup();
        m_open = true;
    }
    void hidePopup() override {
        Base::hidePopup();
        // Only a list that was open closes up; the box hides its list on other occasions too.
        if (!m_open) return;
        m_open = false;
        if (onCloseUp) QMetaObject::invokeMethod(this, [this] { onCloseUp(); }, Qt::QueuedConnection);
    }

private:
    bool m_open = false;
};

class CConfigPP : public CToolTipPropertyPage {
    Q_OBJECT
public:
    enum : int {
        IDC_AUTOEXEC = 1011,
        IDC_LOG_DIR = 1010,
        IDC_BROWSE_AUTOEXEC = 1025,
        IDC_BROWSE_LOG_DIR = 1026
    };

    CConfigPP(CConfigPS& sheet, int templateId, const QString& title);

    const QString& Title() const { return m_title; }
    virtual const char* ClassName() const = 0;
    bool Initialized() const { return m_bInitialized; }

    // save true: controls into the block; false: the block onto the controls. False when a
    // control holds a value the block cannot take (the user stays on the page).
    virtual bool DoDataExchange(bool save) = 0;
    // Leaving the page: takes the values and does what leaving the page does.
    virtual bool OnKillActive() { return DoDataExchange(true); }
    // First time the page comes up.
    virtual void OnInitDialog();

protected:
    void showEvent(QShowEvent* event) override;
    // A tooltip of the page's own for a control whose id names an unrelated string.
    void SetOwnToolTip(int id, const QString& text) { m_ownTips[id] = text; }
    void ApplyOwnToolTips();

    // Shared handlers.
    void OnBrowseAutoExec();
    void OnBrowseLogDir();
    void OnDropdownLogDir();
    // Refills a directory combo from "PathNames" keeping the typed text.
    void RefillFromPathNames(QComboBox* combo);

    CConfigPS& m_sheet;
    QComboBox* m_pLogDir = nullptr;
    QComboBox* m_pAutoExec = nullptr;

private:
    QString m_title;
    bool m_bInitialized = false;
    std::map<int, QString> m_ownTips;
};

// Named controls: every control carries its id as objectName.
template <class W>
W* Named(W* widget, int id) {
    widget->setObjectName(QString::number(id));
    return widget;
}

// A directory with a trailing separator (empty stays empty).
std::string WithTrailingSeparator(std::string directory);

}  // namespace sendra
