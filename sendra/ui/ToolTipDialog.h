#pragma once
// CToolTipDialog: the base of sendra's dialogs. When the dialog is shown, every direct
// child control gets the tooltip whose string-table id is the control's own id (see
// ControlToolTips), and the accelerator table registered under the dialog's template id
// is put in place. An accelerator is translated before the focused control or the dialog
// sees its key, so that Esc reaches an Abort command instead of closing the dialog.
//
// Thread safety: GUI thread only.

#include <QDialog>
#include <QKeySequence>
#include <vector>

class QShortcut;

namespace sendra {

// One accelerator: a key and the command it sends.
struct Accelerator {
    QKeySequence key;
    int command = 0;
};
using AcceleratorTable = std::vector<Accelerator>;

class CToolTipDialog : public QDialog {
    Q_OBJECT
public:
    explicit CToolTipDialog(int templateId, QWidget* parent = nullptr);
    ~CToolTipDialog() override;

    // The table of a template id (replaces an earlier one); dialogs of that template shown
    // afterwards use it. An empty table removes it.
    static void RegisterAccelerators(int templateId, AcceleratorTable table);
    // The registered table of a template id (empty when none).
    static AcceleratorTable AcceleratorsFor(int templateId);

    int TemplateId() const { return m_templateId; }
    // Changes the template id (the main window switches between its two sizes); the
    // tooltips and accelerators are applied again at once.
    void SetTemplateId(int templateId);
    // Walks the children again (after controls were added or renamed) and reloads the
    // accelerators.
    void ApplyToolTips();
    const AcceleratorTable& Accelerators() const { return m_table; }

signals:
    // An accelerator of the table was pressed.
    void acceleratorCommand(int command);

protected:
    // A translated accelerator; the default emits acceleratorCommand.
    virtual void OnAcceleratorCommand(int command);
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void loadAccelerators();

    int m_templateId;
    AcceleratorTable m_table;
    std::vector<QShortcut*> m_shortcuts;
};

}  // namespace sendra
