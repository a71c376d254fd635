/*
 * Adds a "Path History" row above a widget-based file dialog and keeps it in step with a
 * CPathHistory. The constructor sets the mode, filters and start directory, then inserts the row
 * at the top of the dialog's grid. The first show records the starting directory and fills the
 * drop-down. Choosing an entry moves the dialog there or drops a vanished entry. done() records
 * each accepted file's directory in the path history and, when a list was given, its full path in
 * the source names.
 */
#include "sendra/ui/PathHistoryDialog.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLineEdit>
#include <vector>

#include "sendra/PathRules.h"

namespace sendra {
namespace {

struct GridCell {
    QLayoutItem* item;
    int row, column, rowSpan, columnSpan;
};

// Moves every item of the grid one row down, so that a row can be put above them.
void shiftGridDown(QGridLayout* grid) {
    // Positions are read before takeAt, since takeAt removes the item and renumbers the ones after
    // it.
    std::vector<GridCell> cells;
    // Walking from the last index down keeps every index still to be read valid while items are
    // taken out.
    for (int i = grid->count() - 1; i >= 0; --i) {
        GridCell cell{};
        grid->getItemPosition(i, &cell.row, &cell.column, &cell.rowSpan, &cell.columnSpan);
        cell.item = grid->takeAt(i);
        cells.push_back(cell);
    }
    // The items go back in reverse order, but each keeps its own span and moves exactly one row
    // down, so row 0 is left free.
    for (const GridCell& cell : cells) {
        grid->addItem(cell.item, cell.row + 1, cell.column, cell.rowSpan, cell.columnSpan);
    }
}

// Gives a directory the same form WithTrailingSeparator produces, so findText can match it against
// drop-down entries that end in a separator.
QString withTrailingSeparator(const QString& directory) {
    return QString::fromStdString(WithTrailingSeparator(directory.toStdString()));
}

}  // namespace

CPathHistoryDialog::CPathHistoryDialog(QWidget* parent, Form form, const std::string& fileName,
                                       const FileFilter& filter, CPathHistory& pathNames,
                                       CHistoryList* sourceNames)
    : QFileDialog(parent), m_pathNames(pathNames), m_sourceNames(sourceNames) {
    // The extra row lives inside the dialog; a desktop's own dialog has no room for it.
    setOption(QFileDialog::DontUseNativeDialog);
    // The descriptions carry their patterns already ("All Files (*.*)").
    setOption(QFileDialog::HideNameFilterDetails);
    // Each form sets both the file mode and the accept mode; Save is the only one that accepts a
    // file that does not exist yet.
    switch (form) {
        case Form::OpenMany:
            setFileMode(QFileDialog::ExistingFiles);
            setAcceptMode(QFileDialog::AcceptOpen);
            break;
        case Form::OpenOne:
            setFileMode(QFileDialog::ExistingFile);
            setAcceptMode(QFileDialog::AcceptOpen);
            break;
        case Form::Save:
            setFileMode(QFileDialog::AnyFile);
            setAcceptMode(QFileDialog::AcceptSave);
            break;
    }
    // An empty filter leaves Qt's default filter in place, and an empty default extension leaves
    // the suffix unset.
    if (!filter.empty()) setNameFilters(QtNameFilters(filter));
    const std::string extension = DefaultExtension(filter);
    if (!extension.empty()) setDefaultSuffix(QString::fromStdString(extension));

    // A proposed path that includes a directory starts the dialog there and enters it into the
    // history; a bare name or empty path starts in the process's current directory.
    const std::string directory = DirectoryOf(fileName);
    if (!directory.empty()) {
        m_pathNames.AddPath(directory);
        setDirectory(QString::fromStdString(directory));
    } else {
        setDirectory(QDir::currentPath());
    }
    const std::string name = FileNameOf(fileName);
    if (!name.empty()) selectFile(QString::fromStdString(name));
    // The row is built before the directoryEntered connection, since selectEntryOf uses m_history.
    addHistoryRow();
    connect(this, &QFileDialog::directoryEntered, this, &CPathHistoryDialog::selectEntryOf);
}

void CPathHistoryDialog::addHistoryRow() {
    // The label and combo box are created even when the layout turns out not to be a grid; they
    // then stay unplaced children of the dialog.
    m_historyLabel = new QLabel(QStringLiteral("Path &History:"), this);
    m_history = new QComboBox(this);
    m_history->setObjectName(QString::number(IDC_PATH_HISTORY));
    m_history->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_history->setMinimumContentsLength(30);
    m_historyLabel->setBuddy(m_history);
    connect(m_history, &QComboBox::activated, this, &CPathHistoryDialog::ChooseHistoryEntry);

    auto* grid = qobject_cast<QGridLayout*>(layout());
    if (!grid) return;
    // At least two columns, so the combo box spans one or more columns to the right of the label;
    // with a three-column grid it spans columns 1 and 2.
    const int columns = std::max(grid->columnCount(), 2);
    shiftGridDown(grid);
    grid->addWidget(m_historyLabel, 0, 0);
    grid->addWidget(m_history, 0, 1, 1, columns - 1);
    // Tab reaches the history first, as it stands first.
    if (QWidget* first = nextInFocusChain()) setTabOrder(m_history, first);
}

void CPathHistoryDialog::showEvent(QShowEvent* event) {
    // Only on the first show: a dialog shown again would otherwise add its directory and refill
    // the list every time.
    if (!m_opened) {
        m_opened = true;
        // The directory in use when the dialog opens goes into the history before the list is
        // filled, so it appears among the entries.
        m_pathNames.AddPath(directory().absolutePath().toStdString());
        fillHistory();
    }
    QFileDialog::showEvent(event);
}

void CPathHistoryDialog::fillHistory() {
    m_history->clear();
    // Empty history entries are skipped; an empty current entry, or one missing from the list,
    // gives findText -1, which leaves nothing selected.
    for (const std::string& entry : m_pathNames.Entries()) {
        if (!entry.empty()) m_history->addItem(QString::fromStdString(entry));
    }
    m_history->setCurrentIndex(
        m_history->findText(QString::fromStdString(m_pathNames.GetCurrent())));
}

void CPathHistoryDialog::selectEntryOf(const QString& directory) {
    // Directories with no matching entry leave the selection as it was.
    const int index = m_history->findText(withTrailingSeparator(directory));
    if (index >= 0) m_history->setCurrentIndex(index);
}

void CPathHistoryDialog::ChooseHistoryEntry(int index) {
    const QString entry = m_history->itemText(index);
    // An empty index text, for example from an out-of-range index, does nothing.
    if (entry.isEmpty()) return;
    const QFileInfo target(entry);
    if (!target.isDir()) {
        // Gone (deleted, or a medium taken out): it leaves the list for good.
        m_history->removeItem(index);
        m_pathNames.Remove(entry.toStdString());
        // After removal the selection follows the directory the dialog is actually showing.
        selectEntryOf(directory().absolutePath());
        return;
    }
    // The file-name edit is found by object name; if it is absent, the typed text is simply not
    // kept.
    auto* nameBox = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    const QString typed = nameBox ? nameBox->text() : QString();
    // Called for its effect on the path history; its return value is not used.
    m_pathNames.FindExact(entry.toStdString());
    // The name typed so far is saved before setDirectory and written back after it, so the move
    // keeps it.
    setDirectory(target.absoluteFilePath());
    if (nameBox) nameBox->setText(typed);
    // Reselected by text rather than index, after the move.
    m_history->setCurrentIndex(m_history->findText(entry));
}

std::vector<std::string> CPathHistoryDialog::ChosenFiles() const {
    std::vector<std::string> out;
    // One entry per selected file, in selectedFiles' order; an empty selection gives an empty
    // vector.
    for (const QString& file : selectedFiles()) out.push_back(file.toStdString());
    return out;
}

void CPathHistoryDialog::done(int result) {
    // Only an accepted dialog records anything; a cancelled one leaves both histories unchanged.
    if (result == QDialog::Accepted) {
        for (const std::string& file : ChosenFiles()) {
            m_pathNames.AddPath(DirectoryOf(file));
            if (m_sourceNames) m_sourceNames->Add(file);
        }
    }
    // The base call runs last, so the histories are updated before the dialog closes.
    QFileDialog::done(result);
}

}  // namespace sendra
