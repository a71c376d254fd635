/*
 * Creates the single QApplication on the first call, on the offscreen platform, so the tests need
 * no display.
 */
#include "QtTestApp.h"

#include <QApplication>
#include <cstdlib>

namespace netsetuptest {

void EnsureQtApplication() {
    if (QApplication::instance()) return;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // QApplication keeps references to argc and argv, so they must outlive it.
    static int argc = 1;
    static char name[] = "netsetup_tests";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

}  // namespace netsetuptest
