/*
 * Dialog base class that applies tooltips and installs per-template accelerator shortcuts. A
 * process-wide map holds the accelerator tables by template id. Each dialog copies its table into
 * window-wide QShortcuts when it is built, on every show, and whenever its template id changes. A
 * key press that bypasses the shortcuts is matched against the same table in keyPressEvent. Either
 * way the dialog calls OnAcceleratorCommand, which by default emits acceleratorCommand.
 */
#include "sendra/ui/ToolTipDialog.h"

#include <QKeyEvent>
#include <QShortcut>
#include <map>

#include "sendra/ui/ControlToolTips.h"

namespace sendra {
namespace {

// A function-local static, created on first use and shared by every dialog.
std::map<int, AcceleratorTable>& registry() {
    static std::map<int, AcceleratorTable> tables;
    return tables;
}

}  // namespace

CToolTipDialog::CToolTipDialog(int templateId, QWidget* parent)
    : QDialog(parent), m_templateId(templateId) {
    loadAccelerators();
}

CToolTipDialog::~CToolTipDialog() = default;

void CToolTipDialog::RegisterAccelerators(int templateId, AcceleratorTable table) {
    // A new or removed table affects existing dialogs only when they next reload their
    // accelerators.
    if (table.empty()) {
        registry().erase(templateId);
    } else {
        registry()[templateId] = std::move(table);
    }
}

AcceleratorTable CToolTipDialog::AcceleratorsFor(int templateId) {
    const auto found = registry().find(templateId);
    // Returns a copy, so later registrations do not change a dialog's loaded table.
    return found == registry().end() ? AcceleratorTable() : found->second;
}

void CToolTipDialog::SetTemplateId(int templateId) {
    m_templateId = templateId;
    ApplyToolTips();
}

void CToolTipDialog::ApplyToolTips() {
    ControlToolTips::Apply(this);
    loadAccelerators();
}

void CToolTipDialog::loadAccelerators() {
    // The old shortcuts are deleted first, so reloading on each show does not leave two shortcuts
    // for one key.
    for (QShortcut* shortcut : m_shortcuts) delete shortcut;
    m_shortcuts.clear();
    m_table = AcceleratorsFor(m_templateId);
    for (const Accelerator& accelerator : m_table) {
        auto* shortcut = new QShortcut(accelerator.key, this);
        // The whole dialog: the key works whichever control has the focus.
        shortcut->setContext(Qt::WindowShortcut);
        // The command is captured by value, so the lambda does not depend on m_table, which a
        // reload replaces.
        const int command = accelerator.command;
        connect(shortcut, &QShortcut::activated, this,
                [this, command] { OnAcceleratorCommand(command); });
        m_shortcuts.push_back(shortcut);
    }
}

void CToolTipDialog::OnAcceleratorCommand(int command) {
    emit acceleratorCommand(command);
}

void CToolTipDialog::showEvent(QShowEvent* event) {
    // Reapplied on every show, picking up controls added since and any newly registered table.
    ApplyToolTips();
    QDialog::showEvent(event);
}

void CToolTipDialog::keyPressEvent(QKeyEvent* event) {
    // A key that reaches the dialog as a plain key press (the shortcut map was passed by,
    // as with a key sent straight to the dialog) is still translated first.
    const QKeySequence pressed(event->keyCombination());
    for (const Accelerator& accelerator : m_table) {
        // Only an exact match counts, and the first matching entry in the table wins.
        if (accelerator.key.matches(pressed) == QKeySequence::ExactMatch) {
            OnAcceleratorCommand(accelerator.command);
            event->accept();
            return;
        }
    }
    QDialog::keyPressEvent(event);
}

}  // namespace sendra
