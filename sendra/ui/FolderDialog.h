#pragma once
// CFolderDialog: picks a folder, built on the file dialog so that the user sees the
// folders (and, by the file-type box, the files) where they are. The file-name box is
// replaced by a folder edit box (181) and the OK button by an own "Open" (182):
// - the edit box shows the folder on view, with a trailing "/";
// - typing completes the only subfolder whose name begins with the text (selected, so
//   that typing on replaces it); a text ending in "/" that names a folder moves there;
// - Enter moves to the folder typed, offering to create a missing one;
// - Open accepts an existing folder, refuses a file, and offers to create a missing one.
// The messages go through ShowMessageBox.
//
// Thread safety: GUI thread only.

#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <optional>
#include <string>

#include "sendra/HistoryList.h"

namespace sendra {

class CFolderEdit;

class CFolderDialog : public QFileDialog {
    Q_OBJECT
public:
    static constexpr int IDC_FOLDER_EDIT = 181;
    static constexpr int IDC_FOLDER_OPEN = 182;

    // filter: "description|pattern|...||" added after "Show Folders Only"; empty for
    // "All Files (*.*)". pathNames: where an accepted folder is remembered (may be null).
    CFolderDialog(const std::string& initialFolder, const std::string& filter, QWidget* parent,
                  CPathHistory* pathNames);

    // The folder accepted (no trailing "/", except the root).
    const std::string& Folder() const { return m_folder; }
    QLineEdit* FolderEdit() const;
    QPushButton* OpenButton() const { return m_open; }
    QPushButton* CancelButton() const { return m_cancel; }

    // The folder the dialog shows.
    QString CurrentFolder() const;

    // What Enter in the edit box and the Open button do.
    void MoveToTyped();
    void OpenTyped();

public slots:
    // The file dialog's own acceptance (a double click on a file) is the Open button's.
    void accept() override;

private:
    void replaceControls();
    void showFolder(const QString& folder);
    void moveTo(const QString& folder);
    void completeTyped();
    void moveIfNamedFolder();
    QString resolve(const QString& text) const;
    bool offerToCreate(const QString& typed, const QString& folder, const char* failureText);
    void refuse(const QString& typed, const char* message);
    void acceptFolder(const QString& folder);

    CFolderEdit* m_edit = nullptr;
    QPushButton* m_open = nullptr;
    QPushButton* m_cancel = nullptr;
    CPathHistory* m_pathNames;
    std::string m_folder;
};

// The name to complete a typed prefix with: prefix followed by the rest of name, whose
// letters follow the case of the last typed letter when that differs from name's letter
// there. prefix must match name's start without regard to case.
QString FollowTypedCase(const QString& prefix, const QString& name);

// Opens the folder dialog; the folder chosen, or none when the user cancelled. The folder
// is remembered in the dialogs' "PathNames".
std::optional<std::string> SelectFolder(const std::string& initial, const std::string& filter,
                                        QWidget* parent);

}  // namespace sendra
