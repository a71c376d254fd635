/*
 * Gives each netsetup window test a fresh temporary directory that serves as program, work and
 * template directory at once, with the three shipped templates copied in from
 * NETSETUP_TEMPLATE_SOURCE_DIR. makeContext builds a NetSetupContext over that directory. Its
 * showMessage and startProgram hooks only record into m_messages and m_started, and the start hook
 * reports success with process id 4242 without running anything. A test can call makeContext again
 * to get other arguments; that replaces the context object.
 */
#pragma once
// A program directory of its own with the shipped templates, a settings file in it, and
// recorders for messages (and, unless a test wants real processes, for started programs).

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "QtTestApp.h"
#include "netsetup/ConfigFiles.h"
#include "netsetup/ConfiguratorForm.h"
#include "netsetup/NetSetupContext.h"
#include "support/TempDir.h"
#include "support/UserInput.h"

namespace netsetuptest {

namespace fs = std::filesystem;

// One recorded message: its text and whether it was information or an error.
struct Message {
    std::string text;
    netsetup::MessageKind kind;
};

class FormFixture : public testing::Test {
protected:
    void SetUp() override {
        EnsureQtApplication();
        const fs::path source = NETSETUP_TEMPLATE_SOURCE_DIR;
        for (const char* name :
             {netsetup::kCiscoTemplate, netsetup::kTcpIpTemplate, netsetup::kProximTemplate})
            fs::copy_file(source / name, m_dir / name);
        makeContext({});
    }

    // The arguments become the context's command line; forms_test uses them to switch on debug
    // mode.
    void makeContext(std::vector<std::string> arguments) {
        m_context = std::make_unique<netsetup::NetSetupContext>(
            netsetup::NetSetupPaths{m_dir.path(), m_dir.path(), m_dir.path()},
            std::move(arguments));
        m_context->showMessage = [this](const std::string& text, netsetup::MessageKind kind) {
            m_messages.push_back({text, kind});
        };
        // The returned result claims a successful start, so the window goes on as if the program
        // ran.
        m_context->startProgram = [this](const std::vector<std::string>& argv) {
            m_started.push_back(argv);
            return platform::SpawnResult{platform::err::Success, 4242, -1};
        };
    }

    // A missing widget fails the test but still returns null, so callers that go on must check the
    // pointer.
    template <typename T>
    T* child(QWidget* form, const char* name) {
        T* widget = form->findChild<T*>(name);
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    // Line edits are tried first; for an editable list the shown text is returned, not the chosen
    // item.
    QString text(QWidget* form, const char* name) {
        if (auto* edit = form->findChild<QLineEdit*>(name)) return edit->text();
        if (auto* list = form->findChild<QComboBox*>(name)) return list->currentText();
        ADD_FAILURE() << "no field " << name;
        return {};
    }
    // For a list, setEditText changes only the shown text, so values outside its entries can be
    // set.
    void setText(QWidget* form, const char* name, const QString& value) {
        if (auto* edit = form->findChild<QLineEdit*>(name)) return edit->setText(value);
        if (auto* list = form->findChild<QComboBox*>(name)) return list->setEditText(value);
        ADD_FAILURE() << "no field " << name;
    }
    // click() fires the button at once, without mouse events or focus changes.
    void click(QWidget* form, const char* name) { child<QAbstractButton>(form, name)->click(); }

    // Types into a field as a user does, then presses the key that moves on.
    void typeInto(QWidget* form, const char* name, const QString& typed,
                  Qt::Key moveOn = Qt::Key_Tab) {
        QWidget* control = child<QWidget>(form, name);
        auto* list = qobject_cast<QComboBox*>(control);
        // An editable list takes typing through its inner line edit; for any other control that is
        // not a line edit, edit is null and the test stops.
        QWidget* edit = list ? list->lineEdit() : qobject_cast<QLineEdit*>(control);
        ASSERT_NE(edit, nullptr) << name;
        testsupport::typeInto(edit, typed);
        QTest::keyClick(edit, moveOn);
    }
    void clickButton(QWidget* form, const char* name) {
        // Goes through a real mouse press and release, as a user's click does.
        QTest::mouseClick(child<QWidget>(form, name), Qt::LeftButton);
    }

    // The settings file is netsetup.ini in the temporary directory.
    std::string settingsText() { return testsupport::readFile(m_dir / "netsetup.ini"); }

    testsupport::TempDir m_dir;
    std::unique_ptr<netsetup::NetSetupContext> m_context;
    std::vector<Message> m_messages;
    std::vector<std::vector<std::string>> m_started;
};

}  // namespace netsetuptest
