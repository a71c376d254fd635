/*
 * Holds the behaviour every configuration page shares. Each time a page is shown, it runs
 * OnInitDialog once on the first showing and reloads its controls from the sheet's block. It then
 * sets its own tooltips after the base class has handled the event, so those texts are set last.
 * The browse and drop-down handlers move values between the shared combos, the sheet's block and
 * the "PathNames" history.
 */
#include "sendra/window/ConfigPP.h"

#include <QApplication>

#include "sendra/log/CLogSystem.h"
#include "sendra/ui/FileDialogs.h"
#include "sendra/ui/FileFilter.h"
#include "sendra/ui/FolderDialog.h"
#include "sendra/window/ConfigPS.h"

namespace sendra {

// An empty string or one already ending in '/' comes back unchanged: "/tmp" becomes "/tmp/", ""
// stays "".
std::string WithTrailingSeparator(std::string directory) {
    if (!directory.empty() && directory.back() != '/') directory += '/';
    return directory;
}

CConfigPP::CConfigPP(CConfigPS& sheet, int templateId, const QString& title)
    : CToolTipPropertyPage(templateId), m_sheet(sheet), m_title(title) {
    // For example, the Appearance page (template 116) is named "page116".
    setObjectName(QStringLiteral("page%1").arg(templateId));
}

void CConfigPP::OnInitDialog() {
    LogLine(2, std::string(ClassName()) + "::OnInitDialog");
}

void CConfigPP::showEvent(QShowEvent* event) {
    // The flag makes OnInitDialog run only on the first showing, however often the tab comes back.
    if (!m_bInitialized) {
        m_bInitialized = true;
        OnInitDialog();
    }
    // While the sheet brings back a page that refused a tab change, reloading the block would
    // overwrite the text the user still has to correct.
    if (!m_sheet.Restoring()) DoDataExchange(false);
    CToolTipPropertyPage::showEvent(event);
    ApplyOwnToolTips();
}

void CConfigPP::ApplyOwnToolTips() {
    for (const auto& [id, text] : m_ownTips) {
        // Controls are found by the id that Named put in their objectName; an id with no such
        // child is skipped.
        if (QWidget* w = findChild<QWidget*>(QString::number(id))) w->setToolTip(text);
    }
}

void CConfigPP::OnBrowseAutoExec() {
    LogLine(2, "CConfigPP::OnBrowseAutoExec");
    if (!m_pAutoExec) return;
    // The current text seeds the file dialog, and the combo changes only when the dialog reports a
    // choice.
    std::string path = m_pAutoExec->currentText().toStdString();
    const FileFilter filter =
        ParseFilterText("Executable files (*.exe;*.com)|*.exe;*.com|All Files (*.*)|*.*||");
    if (OpenOneFileDialog(this, path, filter)) {
        m_pAutoExec->setEditText(QString::fromStdString(path));
    }
}

void CConfigPP::OnBrowseLogDir() {
    LogLine(2, "CConfigPP::OnBrowseLogDir");
    // The controls are saved first, so the folder dialog starts from the directory as typed and
    // the reload after a choice keeps the page's other edits.
    DoDataExchange(true);
    if (auto folder = SelectFolder(m_sheet.m_values.logDirectory,
                                   "Log files (*.log)|*.log|All Files (*.*)|*.*||", this)) {
        m_sheet.m_values.logDirectory = *folder;
        DoDataExchange(false);
    }
}

void CConfigPP::OnDropdownLogDir() {
    LogLine(2, "CConfigPP::OnDropdownLogDir");
    RefillFromPathNames(m_pLogDir);
}

void CConfigPP::RefillFromPathNames(QComboBox* combo) {
    if (!combo) return;
    const QString typed = combo->currentText();
    // Signals stay blocked so that clearing and refilling do not reach the page's handlers.
    combo->blockSignals(true);
    combo->clear();
    for (const std::string& entry : m_sheet.Lists().pathNames.Entries()) {
        if (!entry.empty()) combo->addItem(QString::fromStdString(entry));
    }
    // A typed text not in the history is added as the last item; an empty one leaves the row at -1
    // (no current item), and setEditText then puts the typed text back into the edit field.
    int row = combo->findText(typed, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (row < 0 && !typed.isEmpty()) {
        combo->addItem(typed);
        row = combo->count() - 1;
    }
    combo->setCurrentIndex(row);
    combo->setEditText(typed);
    combo->blockSignals(false);
}

}  // namespace sendra
