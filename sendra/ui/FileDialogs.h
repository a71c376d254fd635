#pragma once
// sendra's file dialogs, each modal on the GUI thread:
// - SendFileDialog: several files to send, with the path history;
// - SaveFileDialog: the target of an X-Modem receive (the engine asks from the worker
//   thread; the window runs this on its own thread and hands the answer back);
// - OpenOneFileDialog: one existing file (the AutoExec program).
// Every dialog remembers directories in "PathNames"; the send dialog records the files in
// "SourceNames". The lists are those given to SetFileDialogHistory (the program's own
// history lists); before that, lists that live as long as the process.
//
// Thread safety: GUI thread only.

#include <string>
#include <vector>

#include "sendra/SendraSettings.h"
#include "sendra/ui/FileFilter.h"

class QWidget;

namespace sendra {

// The history lists the dialogs use (null: back to the dialogs' own). They must outlive
// every dialog opened after the call.
void SetFileDialogHistory(HistoryLists* lists);
HistoryLists& FileDialogHistory();

// fileName: in the file proposed, out the last file chosen. The process's current
// directory becomes the directory of the proposed file (when it has one). chosen gets
// every file chosen, in order. True when at least one file was chosen.
bool SendFileDialog(QWidget* parent, std::string& fileName, const FileFilter& filter,
                    std::vector<std::string>& chosen);

// fileName: in the name proposed (its directory, when it has one, is where the dialog
// starts), out the name confirmed. An existing file is overwritten only after the user
// agreed. True when the user confirmed a name.
bool SaveFileDialog(QWidget* parent, std::string& fileName, const FileFilter& filter);

// path: in the file proposed, out the file chosen. The current directory moves as in
// SendFileDialog. True when a file was chosen.
bool OpenOneFileDialog(QWidget* parent, std::string& path, const FileFilter& filter);

}  // namespace sendra
