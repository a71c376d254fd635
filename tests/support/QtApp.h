#pragma once
// The one QApplication of a widget test program, made on first use. Without a display the
// tests draw offscreen, as ctest asks them to.

#include <QApplication>
#include <cstdlib>

namespace testsupport {

inline QApplication& qtApp() {
    static int argc = 1;
    static char name[] = "veltrix-gui-test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return new QApplication(argc, argv);
    }();
    return *app;
}

}  // namespace testsupport
