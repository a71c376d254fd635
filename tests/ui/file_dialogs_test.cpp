// The file dialogs with the path history and the folder dialog, driven as a user would.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <deque>
#include <filesystem>

#include "sendra/xfer/MessageBox.h"
#include "sendra/ui/FileDialogs.h"
#include "sendra/ui/FileFilter.h"
#include "sendra/ui/FolderDialog.h"
#include "sendra/ui/PathHistoryDialog.h"
#include "sendra/xfer/MessageBox.h"
#include "support/QtApp.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using sendra::CFolderDialog;
using sendra::CPathHistoryDialog;

// Answers the boxes in turn and keeps their texts.
class ScriptedBoxes : public sendra::IMessageBoxHandler {
public:
    // Boxes raised by the dialogs under test come here for the fixture's lifetime, and the handler
    // is unset when the fixture goes.
    ScriptedBoxes() { sendra::SetMessageBoxHandler(this); }
    ~ScriptedBoxes() override { sendra::SetMessageBoxHandler(nullptr); }
    int show(const std::string& text, unsigned) override {
        texts.push_back(text);
        // Answers are used first in, first out, one per box. Once they run out, every further box
        // gets IDOK.
        if (answers.empty()) return sendra::IDOK;
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::deque<int> answers;
    std::vector<std::string> texts;
};

// Turns a path into the QString form that the dialogs' texts are compared with.
QString q(const fs::path& path) {
    return QString::fromStdString(path.string());
}

class FileDialogs : public ::testing::Test {
protected:
    // The Qt application has to exist before any dialog is built. Documents and Downloads share
    // "Do", and the folder music shares "mu" with the file musicnotes.txt; the completion tests
    // rely on this layout.
    void SetUp() override {
        testsupport::qtApp();
        for (const char* name : {"Documents", "Downloads", "music"}) {
            fs::create_directory(dir / name);
        }
        testsupport::writeFile(dir / "musicnotes.txt", "la");
    }
    testsupport::TempDir dir;
    ScriptedBoxes boxes;
};

TEST_F(FileDialogs, FiltersInQtFormAndTheDefaultExtension) {
    // The text is description and pattern pairs split by "|" and ended by "||", so two pairs give
    // a size of 2.
    const sendra::FileFilter filter =
        sendra::ParseFilterText("Executable files (*.exe;*.com)|*.exe;*.com|All Files (*.*)|*.*||");
    ASSERT_EQ(filter.size(), 2u);
    // Each Qt filter is the description followed by its patterns in parentheses, with ";" turned
    // into spaces and "*.*" turned into "*".
    EXPECT_EQ(sendra::QtNameFilters(filter),
              QStringList({QStringLiteral("Executable files (*.exe;*.com) (*.exe *.com)"),
                           QStringLiteral("All Files (*.*) (*)")}));
    // As these cases show, "*.exe;*.com" gives "exe", while a filter whose pattern is "*.*" gives
    // an empty extension.
    EXPECT_EQ(sendra::DefaultExtension(filter), "exe");
    EXPECT_EQ(sendra::DefaultExtension({{"All Files (*.*)", "*.*"}}), "");
    EXPECT_EQ(sendra::DefaultExtension({{"Zip Files (*.zip)", "*.zip"}}), "zip");
}

TEST_F(FileDialogs, CompletionFollowsTheCaseOfTheLastTypedLetter) {
    struct Case {
        const char *prefix, *name, *completed;
    } const cases[] = {
        {"do", "Documents", "documents"},
        {"dO", "Documents", "dOCUMENTS"},
        {"Do", "Documents", "Documents"},
        {"DOC", "Documents", "DOCUMENTS"},
        {"mu", "music", "music"},
        {"m", "MP3", "mp3"},
        {"x1", "X1y", "x1y"},
    };
    // The typed prefix stays as typed and the rest follows the case of its last letter: "dO" gives
    // "dO" + "CUMENTS". In "x1" the digit is passed over, so the "x" makes the "y" lower case.
    for (const Case& c : cases) {
        EXPECT_EQ(
            sendra::FollowTypedCase(QString::fromLatin1(c.prefix), QString::fromLatin1(c.name)),
            QString::fromLatin1(c.completed))
            << c.prefix << " " << c.name;
    }
}

TEST_F(FileDialogs, TypingCompletesTheOnlyFolderThatStartsWithTheText) {
    CFolderDialog dialog(dir.path().string(), "", nullptr, nullptr);
    dialog.show();
    QLineEdit* edit = dialog.FolderEdit();
    const QString base = q(dir.path()) + QLatin1Char('/');
    // The field starts as the start folder with a trailing slash, so typed text names an entry
    // inside it.
    EXPECT_EQ(edit->text(), base);

    // "mu" also starts the file musicnotes.txt; only folders complete.
    QTest::keyClicks(edit, QStringLiteral("mu"));
    EXPECT_EQ(edit->text(), base + QStringLiteral("music"));
    // The completed part is selected, so the next typed letter replaces it.
    EXPECT_EQ(edit->selectedText(), QStringLiteral("sic"));
    // Typing on replaces the completed part and completes again.
    QTest::keyClicks(edit, QStringLiteral("s"));
    EXPECT_EQ(edit->text(), base + QStringLiteral("music"));
    // "mus" still matches only music, so the completion is redone and "ic" is selected.
    EXPECT_EQ(edit->selectedText(), QStringLiteral("ic"));

    // Two folders begin with "Do": nothing is added until one is left.
    edit->setText(base);
    QTest::keyClicks(edit, QStringLiteral("Do"));
    EXPECT_EQ(edit->text(), base + QStringLiteral("Do"));
    QTest::keyClicks(edit, QStringLiteral("c"));
    EXPECT_EQ(edit->text(), base + QStringLiteral("Documents"));
    EXPECT_EQ(edit->selectedText(), QStringLiteral("uments"));

    // Backspace never completes.
    QTest::keyClick(edit, Qt::Key_Backspace);
    // Backspace deletes the selected "uments" and leaves "Doc", with no new completion.
    EXPECT_EQ(edit->text(), base + QStringLiteral("Doc"));
}

TEST_F(FileDialogs, CompletionKeepsTheFoldersSpellingWhereTheCaseMatters) {
    CFolderDialog dialog(dir.path().string(), "", nullptr, nullptr);
    dialog.show();
    QLineEdit* edit = dialog.FolderEdit();
    const QString base = q(dir.path()) + QLatin1Char('/');
    QTest::keyClicks(edit, QStringLiteral("doc"));
    // The temporary directory tells "documents" from "Documents": the completion names
    // the folder that is there.
    EXPECT_EQ(edit->text(), base + QStringLiteral("Documents"));
    EXPECT_EQ(edit->selectedText(), QStringLiteral("uments"));
}

TEST_F(FileDialogs, AFolderTypedWithItsSeparatorIsEntered) {
    CFolderDialog dialog(dir.path().string(), "", nullptr, nullptr);
    dialog.show();
    QLineEdit* edit = dialog.FolderEdit();
    // Typing the separator after a folder name enters that folder. The field shows it with a
    // trailing slash and the cursor at the end.
    QTest::keyClicks(edit, QStringLiteral("music/"));
    EXPECT_EQ(dialog.CurrentFolder(), q(dir / "music"));
    EXPECT_EQ(edit->text(), q(dir / "music") + QLatin1Char('/'));
    EXPECT_EQ(edit->cursorPosition(), edit->text().size());
}

TEST_F(FileDialogs, EnterMovesToATypedFolderAndOffersToCreateAMissingOne) {
    CFolderDialog dialog(dir.path().string(), "", nullptr, nullptr);
    dialog.show();
    QLineEdit* edit = dialog.FolderEdit();

    edit->setText(q(dir / "Downloads"));
    // Enter on a folder that exists moves there and leaves the dialog open.
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.CurrentFolder(), q(dir / "Downloads"));

    edit->setText(q(dir / "new"));
    // The IDNO answer turns down creation: the box text is checked and nothing is made.
    boxes.answers = {sendra::IDNO};
    QTest::keyClick(edit, Qt::Key_Return);
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0], (dir / "new").string() +
                                  "\nThis folder does not exist.\n\nDo you want to create it?");
    EXPECT_FALSE(fs::exists(dir / "new"));

    boxes.answers = {sendra::IDYES};
    // With IDYES the folder is made and entered, and the dialog still stays open.
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_TRUE(fs::is_directory(dir / "new"));
    EXPECT_EQ(dialog.CurrentFolder(), q(dir / "new"));
    EXPECT_EQ(edit->text(), q(dir / "new") + QLatin1Char('/'));
    EXPECT_TRUE(dialog.isVisible());
}

TEST_F(FileDialogs, OpenAcceptsFoldersRefusesFilesAndCreatesOnRequest) {
    // Both dialogs share one history, and the folder accepted by Open is recorded in it.
    sendra::CPathHistory pathNames;
    {
        CFolderDialog dialog(dir.path().string(), "", nullptr, &pathNames);
        dialog.show();
        // A file's path is refused with a box, and the dialog stays up.
        dialog.FolderEdit()->setText(q(dir / "musicnotes.txt"));
        QTest::mouseClick(dialog.OpenButton(), Qt::LeftButton);
        ASSERT_EQ(boxes.texts.size(), 1u);
        EXPECT_EQ(boxes.texts[0],
                  (dir / "musicnotes.txt").string() + "\nThis is a file not a directory.");
        EXPECT_TRUE(dialog.isVisible());

        dialog.FolderEdit()->setText(q(dir / "music") + QLatin1Char('/'));
        QTest::mouseClick(dialog.OpenButton(), Qt::LeftButton);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.Folder(), (dir / "music").string());
        // Folder() drops the trailing slash, but the history entry keeps it.
        EXPECT_EQ(pathNames.GetCurrent(), (dir / "music").string() + "/");
    }
    {
        CFolderDialog dialog(dir.path().string(), "", nullptr, &pathNames);
        dialog.show();
        // This path is missing at two levels. After IDYES, Open makes both levels and accepts.
        dialog.FolderEdit()->setText(q(dir / "made" / "here"));
        boxes.answers = {sendra::IDYES};
        QTest::mouseClick(dialog.OpenButton(), Qt::LeftButton);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_TRUE(fs::is_directory(dir / "made" / "here"));
        EXPECT_EQ(dialog.Folder(), (dir / "made" / "here").string());
    }
}

TEST_F(FileDialogs, AHistoryEntryWhoseDirectoryWasDeletedIsDroppedWhenChosen) {
    sendra::CPathHistory pathNames;
    pathNames.AddPath((dir / "music").string());
    pathNames.AddPath((dir / "Downloads").string());
    testsupport::writeFile(dir / "Documents" / "a.txt", "a");
    // The history holds music and Downloads. The starting file's folder, Documents, makes a third
    // entry and is the current one.
    CPathHistoryDialog dialog(nullptr, CPathHistoryDialog::Form::OpenMany,
                              (dir / "Documents" / "a.txt").string(), {{"All Files (*.*)", "*.*"}},
                              pathNames, nullptr);
    dialog.show();
    QComboBox* history = dialog.HistoryBox();
    // The box carries the object name "12000", the number form that WindowRig::child looks
    // controls up by.
    ASSERT_EQ(history->objectName(), QStringLiteral("12000"));
    ASSERT_EQ(history->count(), 3);
    EXPECT_EQ(history->currentText(), q(dir / "Documents") + QLatin1Char('/'));

    // Downloads is empty, so it can be removed. Choosing its entry then drops it from the box and
    // from the history, and the dialog stays in Documents.
    fs::remove(dir / "Downloads");
    const QString gone = q(dir / "Downloads") + QLatin1Char('/');
    dialog.ChooseHistoryEntry(history->findText(gone));
    EXPECT_EQ(history->findText(gone), -1);
    EXPECT_EQ(pathNames.GetCount(), 2);
    EXPECT_EQ(pathNames.FindExact(gone.toStdString()), -1);
    EXPECT_EQ(dialog.directory().absolutePath(), q(dir / "Documents"));

    // A directory that is there: the dialog moves, the typed name stays.
    auto* nameBox = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(nameBox, nullptr);
    // Text in the name field has to survive a move to another folder.
    nameBox->setText(QStringLiteral("typed.txt"));
    const QString music = q(dir / "music") + QLatin1Char('/');
    dialog.ChooseHistoryEntry(history->findText(music));
    EXPECT_EQ(dialog.directory().absolutePath(), q(dir / "music"));
    EXPECT_EQ(nameBox->text(), QStringLiteral("typed.txt"));
    // Choosing an entry whose folder exists makes it the history's current one.
    EXPECT_EQ(pathNames.GetCurrent(), music.toStdString());
}

TEST_F(FileDialogs, SendDialogRecordsEveryChosenFileAndReturnsTheLast) {
    const fs::path docs = dir / "Documents";
    testsupport::writeFile(docs / "one.txt", "1");
    testsupport::writeFile(docs / "two.txt", "2");
    sendra::HistoryLists lists;
    sendra::SetFileDialogHistory(&lists);
    const QString before = QDir::currentPath();

    // The user picks both files once the modal dialog is up.
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<CPathHistoryDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
            ->setText(QStringLiteral("\"one.txt\" \"two.txt\""));
        QMetaObject::invokeMethod(dialog, "accept");
        if (dialog->isVisible()) dialog->reject();
    });
    std::string fileName = (docs / "one.txt").string();
    std::vector<std::string> chosen;
    const bool ok = sendra::SendFileDialog(nullptr, fileName, {{"All Files (*.*)", "*.*"}}, chosen);
    // The current directory is read and then put back because after this call it is the chosen
    // files' folder, as checked below; restoring it keeps it from reaching later tests.
    sendra::SetFileDialogHistory(nullptr);
    const QString current = QDir::currentPath();
    QDir::setCurrent(before);

    ASSERT_TRUE(ok);
    EXPECT_EQ(chosen,
              std::vector<std::string>({(docs / "one.txt").string(), (docs / "two.txt").string()}));
    // fileName ends as the last chosen file, every chosen file goes into sourceNames, and their
    // folder becomes the current path entry.
    EXPECT_EQ(fileName, (docs / "two.txt").string());
    EXPECT_EQ(lists.sourceNames.Entries(), chosen);
    EXPECT_EQ(lists.pathNames.GetCurrent(), docs.string() + "/");
    EXPECT_EQ(current, q(docs));
}

TEST_F(FileDialogs, SaveFormProposesTheNameAndLeavesTheSourcesAlone) {
    const fs::path target = dir / "Downloads";
    sendra::HistoryLists lists;
    sendra::SetFileDialogHistory(&lists);
    QString shownName;
    // shownName is captured by reference. The lambda runs inside SaveFileDialog, before that call
    // returns, so the reference is still alive when it is used.
    QTimer::singleShot(0, [&shownName] {
        auto* dialog = qobject_cast<CPathHistoryDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        auto* nameBox = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        shownName = nameBox->text();
        nameBox->setText(QStringLiteral("terminal"));
        QMetaObject::invokeMethod(dialog, "accept");
        if (dialog->isVisible()) dialog->reject();
    });
    std::string fileName = (target / "received.zip").string();
    const bool ok = sendra::SaveFileDialog(
        nullptr, fileName, {{"Zip Files (*.zip)", "*.zip"}, {"All Files (*.*)", "*.*"}});
    sendra::SetFileDialogHistory(nullptr);

    ASSERT_TRUE(ok);
    // The proposed name is the file part of fileName, without its folder.
    EXPECT_EQ(shownName, QStringLiteral("received.zip"));
    // The first filter's extension is added to a name typed without one.
    EXPECT_EQ(fileName, (target / "terminal.zip").string());
    // A save touches only the path history, not the list of sent sources.
    EXPECT_TRUE(lists.sourceNames.IsEmpty());
    EXPECT_EQ(lists.pathNames.GetCurrent(), target.string() + "/");
}

}  // namespace
