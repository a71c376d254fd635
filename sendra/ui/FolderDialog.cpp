/*
 * Turns a non-native QFileDialog into a folder picker. It hides the dialog's file-name box and
 * button box, and puts a CFolderEdit plus Open and Cancel buttons into their grid cells. The edit
 * box calls back into the dialog: a printable character typed at the end runs completeTyped,
 * Delete runs moveIfNamedFolder, and Enter runs MoveToTyped. The Open button and the dialog's own
 * accept both go to OpenTyped. Typed text is resolved against the folder on view, with "~" for
 * home, before it is tested. Every change of folder ends in showFolder, which rewrites the edit
 * box. Acceptance stores the cleaned absolute path in m_folder and in the path history.
 */
#include "sendra/ui/FolderDialog.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>
#include <functional>

#include "sendra/xfer/MessageBox.h"
#include "sendra/PathRules.h"
#include "sendra/ui/FileDialogs.h"
#include "sendra/ui/FileFilter.h"

namespace sendra {

// The folder edit box: tells the dialog about typed characters, Delete and Enter. Enter
// stays here, so that it moves the dialog instead of pressing the default button.
class CFolderEdit : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

    std::function<void()> onTyped;
    std::function<void()> onDelete;
    std::function<void()> onEnter;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        const int key = event->key();
        // Enter is accepted here and never reaches QLineEdit, so the dialog's default button is
        // not pressed.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            event->accept();
            if (onEnter) onEnter();
            return;
        }
        // The base handler runs first, so the callbacks already read the text with this key
        // applied.
        QLineEdit::keyPressEvent(event);
        if (key == Qt::Key_Delete) {
            if (onDelete) onDelete();
            return;
        }
        const QString typed = event->text();
        const bool printable = !typed.isEmpty() && typed.front().isPrint();
        // Completing in the middle of the text would overwrite what stands after the caret.
        if (key != Qt::Key_Backspace && printable && cursorPosition() == text().size() && onTyped) {
            onTyped();
        }
    }
};

namespace {

// It is parsed ahead of the caller's filter, so it is the first entry in the file-type box.
constexpr const char* kShowFoldersOnly = "Show Folders Only|.|";
constexpr const char* kAllFiles = "All Files (*.*)|*.*||";

constexpr const char* kNotADirectory = "\nThis is a file not a directory.";
constexpr const char* kDoesNotExist = "\nThis folder does not exist.\n\nDo you want to create it?";
constexpr const char* kCannotCreateOnMove =
    "You do not have permission or\notherwise cannot create this folder.";
constexpr const char* kCannotCreateOnOpen = "You do not have permission\nto create this folder.";

QString separator() {
    return QStringLiteral("/");
}

QString withSeparator(const QString& folder) {
    return folder.endsWith(separator()) ? folder : folder + separator();
}

// One trailing separator goes, except from the root.
QString withoutSeparator(const QString& text) {
    // The size check keeps the root: "/" stays "/", while "/tmp/" becomes "/tmp".
    if (text.size() > 1 && text.endsWith(separator())) return text.chopped(1);
    return text;
}

std::string toStd(const QString& text) {
    return text.toStdString();
}

}  // namespace

QString FollowTypedCase(const QString& prefix, const QString& name) {
    QString rest = name.mid(prefix.size());
    // The size check keeps name.at in range, and an empty prefix returns name unchanged. Only the
    // last typed letter matters: "doc" with "Documents" gives "documents", "DOC" gives
    // "DOCUMENTS", and "Do" gives "Documents".
    if (!prefix.isEmpty() && prefix.size() <= name.size()) {
        const QChar typed = prefix.back();
        const QChar there = name.at(prefix.size() - 1);
        if (typed.isLetter() && typed != there) {
            rest = typed.isUpper() ? rest.toUpper() : rest.toLower();
        }
    }
    return prefix + rest;
}

CFolderDialog::CFolderDialog(const std::string& initialFolder, const std::string& filter,
                             QWidget* parent, CPathHistory* pathNames)
    : QFileDialog(parent), m_pathNames(pathNames) {
    setOption(QFileDialog::DontUseNativeDialog);
    setOption(QFileDialog::HideNameFilterDetails);
    setWindowTitle(QStringLiteral("Select Folder"));
    setFileMode(QFileDialog::ExistingFile);
    setNameFilters(QtNameFilters(
        ParseFilterText(std::string(kShowFoldersOnly) + (filter.empty() ? kAllFiles : filter))));
    const QFileInfo initial(QString::fromStdString(initialFolder));
    // A missing, empty or non-folder initial path falls back to the process's current directory.
    setDirectory(!initialFolder.empty() && initial.isDir() ? initial.absoluteFilePath()
                                                           : QDir::currentPath());
    // This must come before the connections and showFolder below, which write to m_edit.
    replaceControls();
    if (auto* model = findChild<QFileSystemModel*>()) {
        connect(model, &QFileSystemModel::rootPathChanged, this, &CFolderDialog::showFolder);
    }
    // Both signals lead to showFolder, so the edit box follows the view whichever way the folder
    // changes; showFolder ignores an empty path.
    connect(this, &QFileDialog::directoryEntered, this, &CFolderDialog::showFolder);
    showFolder(CurrentFolder());
}

QLineEdit* CFolderDialog::FolderEdit() const {
    return m_edit;
}

void CFolderDialog::replaceControls() {
    auto* grid = qobject_cast<QGridLayout*>(layout());
    auto* nameBox = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto* buttons = findChild<QWidget*>(QStringLiteral("buttonBox"));
    m_edit = new CFolderEdit(this);
    // The numeric objectName is the control id that ControlToolTips reads, so the strings 181 and
    // 182 become the tooltips.
    m_edit->setObjectName(QString::number(IDC_FOLDER_EDIT));
    m_open = new QPushButton(QStringLiteral("Open"), this);
    m_open->setObjectName(QString::number(IDC_FOLDER_OPEN));
    m_open->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    auto* column = new QWidget(this);
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->addWidget(m_open);
    columnLayout->addWidget(m_cancel);
    columnLayout->addStretch();

    // When the dialog's own layout or widgets are not found, the new controls are created but not
    // placed, and the originals stay visible.
    if (grid && nameBox && buttons) {
        int row, col, rowSpan, colSpan;
        grid->getItemPosition(grid->indexOf(nameBox), &row, &col, &rowSpan, &colSpan);
        grid->addWidget(m_edit, row, col, rowSpan, colSpan);
        m_edit->setFont(nameBox->font());
        grid->getItemPosition(grid->indexOf(buttons), &row, &col, &rowSpan, &colSpan);
        grid->addWidget(column, row, col, rowSpan, colSpan);
        nameBox->hide();
        buttons->hide();
    }
    if (auto* label = findChild<QLabel*>(QStringLiteral("fileNameLabel"))) {
        label->setText(QStringLiteral("&Folder:"));
        label->setBuddy(m_edit);
    }
    setTabOrder(m_edit, m_open);
    setTabOrder(m_open, m_cancel);

    m_edit->onTyped = [this] { completeTyped(); };
    m_edit->onDelete = [this] { moveIfNamedFolder(); };
    m_edit->onEnter = [this] { MoveToTyped(); };
    connect(m_open, &QPushButton::clicked, this, &CFolderDialog::OpenTyped);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_edit->setFocus();
}

QString CFolderDialog::CurrentFolder() const {
    return directory().absolutePath();
}

void CFolderDialog::showFolder(const QString& folder) {
    if (folder.isEmpty()) return;
    // cleanPath drops a trailing "/" and resolves ".." parts, and withSeparator adds one "/" back:
    // "/tmp/a/../b" shows as "/tmp/b/". end(false) leaves the caret at the end with nothing
    // selected.
    m_edit->setText(withSeparator(QDir::cleanPath(folder)));
    m_edit->end(false);
}

void CFolderDialog::moveTo(const QString& folder) {
    const QString clean = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    setDirectory(clean);
    showFolder(clean);
}

QString CFolderDialog::resolve(const QString& text) const {
    QString path = text;
    if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/"))) {
        path = QDir::homePath() + path.mid(1);
    }
    // Example: with "/home/u" on view, "src" becomes "/home/u/src", and "~/x" becomes the home
    // path followed by "/x".
    if (QDir::isRelativePath(path)) path = CurrentFolder() + separator() + path;
    return path;
}

void CFolderDialog::moveIfNamedFolder() {
    const QString text = m_edit->text();
    // Only a text ending in "/" names a folder to move to; otherwise Delete just edits the text.
    if (!text.endsWith(separator())) return;
    const QString folder = resolve(text);
    if (QFileInfo(folder).isDir()) moveTo(folder);
}

void CFolderDialog::completeTyped() {
    const QString text = m_edit->text();
    // A typed "/" ends a name. Instead of completing, the dialog moves into that folder if it
    // exists.
    if (text.endsWith(separator())) return moveIfNamedFolder();

    const QString path = resolve(text);
    // Example: "/home/u/Do" splits into parent "/home/u/" and prefix "Do".
    const int cut = path.lastIndexOf(separator());
    const QString parent = path.left(cut + 1);
    const QString prefix = path.mid(cut + 1);
    if (prefix.isEmpty()) return;

    QStringList matches, exact;
    // Hidden folders are offered too; files never match, because only Dirs is listed.
    QDirIterator entries(parent, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    while (entries.hasNext()) {
        const QString name = QFileInfo(entries.next()).fileName();
        if (!name.startsWith(prefix, Qt::CaseInsensitive)) continue;
        matches << name;
        if (name.startsWith(prefix)) exact << name;
    }
    // On a file system that tells the cases apart, "docs" and "Docs" are two folders; the
    // one spelt as typed is the one meant.
    if (matches.size() > 1 && exact.size() == 1) matches = exact;
    // No match, or several, leaves the text as typed.
    if (matches.size() != 1) return;

    const QString name = matches.front();
    QString completed = FollowTypedCase(prefix, name);
    // The typed case is kept only where the file system finds the folder under it;
    // elsewhere the folder's own spelling, so that the path names the folder that matched.
    if (!QFileInfo(parent + completed).isDir() ||
        !QFileInfo(parent + completed).canonicalFilePath().endsWith(separator() + name)) {
        completed = name;
    }
    // head is the text before the prefix as the user wrote it, so a "~" or relative start is kept.
    const QString head = text.left(text.size() - prefix.size());
    m_edit->setText(head + completed);
    // The added part is selected from the old end of the text, so the next character typed
    // replaces it. Example: "Do" completed to "Documents" selects 7 characters.
    m_edit->setSelection(text.size(), completed.size() - prefix.size());
}

void CFolderDialog::refuse(const QString& typed, const char* message) {
    ShowMessageBox(toStd(typed) + message, MB_OK | MB_ICONEXCLAMATION);
    m_edit->setFocus();
}

bool CFolderDialog::offerToCreate(const QString& typed, const QString& folder,
                                  const char* failureText) {
    const int answer = ShowMessageBox(toStd(typed) + kDoesNotExist, MB_YESNO | MB_ICONQUESTION);
    if (answer != IDYES) {
        m_edit->setFocus();
        return false;
    }
    const int made = CheckOrCreateDirectory(toStd(folder));
    // Only DIR_OK and DIR_READONLY count as success; any other result shows failureText and keeps
    // the dialog open.
    if (made != DIR_OK && made != DIR_READONLY) {
        ShowMessageBox(failureText, MB_OK | MB_ICONEXCLAMATION);
        m_edit->setFocus();
        return false;
    }
    return true;
}

void CFolderDialog::MoveToTyped() {
    // A trailing "/" is dropped first, so "/tmp/x/" is tested as "/tmp/x"; an empty box makes
    // Enter do nothing.
    const QString typed = withoutSeparator(m_edit->text());
    if (typed.isEmpty()) return;
    const QString folder = resolve(typed);
    const QFileInfo info(folder);
    if (info.isDir()) return moveTo(folder);
    if (info.exists()) return refuse(typed, kNotADirectory);
    if (offerToCreate(typed, folder, kCannotCreateOnMove)) moveTo(folder);
}

void CFolderDialog::OpenTyped() {
    const QString typed = m_edit->text();
    // Open with an empty box accepts the folder on view.
    if (typed.isEmpty()) return acceptFolder(CurrentFolder());
    const QString folder = resolve(withoutSeparator(typed));
    const QFileInfo info(folder);
    if (info.isDir()) return acceptFolder(folder);
    if (info.exists()) return refuse(typed, kNotADirectory);
    if (offerToCreate(typed, folder, kCannotCreateOnOpen)) acceptFolder(folder);
}

void CFolderDialog::acceptFolder(const QString& folder) {
    // The folder is stored clean and absolute, with no trailing "/" except for the root, before
    // the dialog closes.
    m_folder = toStd(QDir::cleanPath(QFileInfo(folder).absoluteFilePath()));
    if (m_pathNames) m_pathNames->AddPath(m_folder);
    QDialog::accept();
}

void CFolderDialog::accept() {
    // Every acceptance goes through the typed-text checks, so the dialog never closes on a file.
    OpenTyped();
}

std::optional<std::string> SelectFolder(const std::string& initial, const std::string& filter,
                                        QWidget* parent) {
    CFolderDialog dialog(initial, filter, parent, &FileDialogHistory().pathNames);
    // A cancelled dialog gives none; otherwise the result is the folder acceptFolder stored.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.Folder();
}

}  // namespace sendra
