#pragma once
// Shared by the tests that open sendra's windows in their own process: one Qt application on
// the offscreen display for the whole test program, and message boxes recorded instead of shown.

#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "sendra/xfer/MessageBox.h"

namespace testsupport {

// Gone before the program's static objects are.
class QtOffscreenEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        m_app = std::make_unique<QApplication>(m_argc, m_argv);
    }
    void TearDown() override { m_app.reset(); }

private:
    int m_argc = 1;
    char m_name[12] = "sendra_test";
    char* m_argv[2] = {m_name, nullptr};
    std::unique_ptr<QApplication> m_app;
};

// Boxes are counted, never shown; every box is answered with OK.
class RecordingBoxes : public sendra::IMessageBoxHandler {
public:
    int show(const std::string& text, unsigned) override {
        texts.push_back(text);
        return sendra::IDOK;
    }
    std::vector<std::string> texts;
};

}  // namespace testsupport
