/*
 * Runs CPathHistoryDialog in one of three forms and copies the files it returns back into the
 * caller's strings. All three use the lists from FileDialogHistory: the ones installed by
 * SetFileDialogHistory, or else a function-local static set made on first use. The send and
 * open-one dialogs first make the proposed file's directory the process's current directory; the
 * save dialog leaves the current directory alone.
 */
#include "sendra/ui/FileDialogs.h"

#include <QDir>
#include <QString>

#include "sendra/PathRules.h"
#include "sendra/ui/PathHistoryDialog.h"

namespace sendra {
namespace {

HistoryLists* g_lists = nullptr;

// The dialogs start where the proposed file is, and later relative names mean the same.
void enterDirectoryOf(const std::string& fileName) {
    const std::string directory = DirectoryOf(fileName);
    if (!directory.empty()) QDir::setCurrent(QString::fromStdString(directory));
}

}  // namespace

void SetFileDialogHistory(HistoryLists* lists) {
    g_lists = lists;
}

HistoryLists& FileDialogHistory() {
    static HistoryLists own;
    // A null pointer falls back to the static lists, so clearing the setting never leaves the
    // dialogs without lists.
    return g_lists ? *g_lists : own;
}

bool SendFileDialog(QWidget* parent, std::string& fileName, const FileFilter& filter,
                    std::vector<std::string>& chosen) {
    enterDirectoryOf(fileName);
    HistoryLists& lists = FileDialogHistory();
    CPathHistoryDialog dialog(parent, CPathHistoryDialog::Form::OpenMany, fileName, filter,
                              lists.pathNames, &lists.sourceNames);
    if (dialog.exec() != QDialog::Accepted) return false;
    // Files are appended to chosen without clearing what the caller put there; fileName ends as
    // the last file in the list.
    for (const std::string& file : dialog.ChosenFiles()) {
        fileName = file;
        chosen.push_back(file);
    }
    // An accepted dialog with no files still returns false, and fileName then keeps the name
    // proposed.
    return !dialog.ChosenFiles().empty();
}

bool SaveFileDialog(QWidget* parent, std::string& fileName, const FileFilter& filter) {
    HistoryLists& lists = FileDialogHistory();
    // A receive target is no source of a later send: "SourceNames" stays as it is.
    CPathHistoryDialog dialog(parent, CPathHistoryDialog::Form::Save, fileName, filter,
                              lists.pathNames, nullptr);
    if (dialog.exec() != QDialog::Accepted) return false;
    const std::vector<std::string> files = dialog.ChosenFiles();
    // Accepted with nothing chosen counts as cancelled, and fileName stays as proposed.
    if (files.empty()) return false;
    fileName = files.front();
    return true;
}

bool OpenOneFileDialog(QWidget* parent, std::string& path, const FileFilter& filter) {
    enterDirectoryOf(path);
    HistoryLists& lists = FileDialogHistory();
    CPathHistoryDialog dialog(parent, CPathHistoryDialog::Form::OpenOne, path, filter,
                              lists.pathNames, nullptr);
    if (dialog.exec() != QDialog::Accepted) return false;
    const std::vector<std::string> files = dialog.ChosenFiles();
    if (files.empty()) return false;
    path = files.front();
    return true;
}

}  // namespace sendra
