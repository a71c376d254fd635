#pragma once
// The real main window in the test's own process (Qt offscreen), against veltrix-sim where a
// port is needed; the hands that act on it as a user does are in support/UserInput.h.
//
// The test program adds testsupport::QtOffscreenEnvironment (support/QtWindowTest.h).

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTimer>
#include <QtTest/QTest>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sendra/SendraApp.h"
#include "sendra/SettingsStore.h"
#include "sendra/window/SendraDlg.h"
#include "sendra/xfer/MessageBox.h"
#include "sim/SimProcess.h"
#include "support/QtWindowTest.h"
#include "support/UserInput.h"

namespace testsupport {

// ---------------------------------------------------------------------------------------
// The window and its simulator.

// Settings in the rig's directory, message boxes recorded; veltrix-sim on a network port
// when the test starts it; the main window of a command line.
template <class Window = sendra::CSendraDlg>
class WindowRig {
public:
    WindowRig() {
        ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        sendra::SetMessageBoxHandler(&boxes);
    }
    ~WindowRig() {
        window.reset();
        sendra::SetMessageBoxHandler(nullptr);
    }
    WindowRig(const WindowRig&) = delete;
    WindowRig& operator=(const WindowRig&) = delete;

    // veltrix-sim with its inbox and outbox in the rig's directory; its URL in `url`.
    void startSim(const std::vector<std::string>& extra = {}) {
        std::vector<std::string> args{"--rfc2217",   "0",        "--no-pty",    "--inbox",
                                      dir / "inbox", "--outbox", dir / "outbox"};
        args.insert(args.end(), extra.begin(), extra.end());
        std::filesystem::create_directories(dir / "inbox");
        std::filesystem::create_directories(dir / "outbox");
        ASSERT_TRUE(sim.start(args, dir.path().string()));
        url = "rfc2217://127.0.0.1:" + std::to_string(sim.rfc2217Port());
    }

    // The window of `sendra args...`, shown and active; `prepare` may fill the settings first.
    Window& open(const std::vector<std::string>& args,
                 const std::function<void(sendra::SettingsStore&)>& prepare = {}) {
        std::vector<std::string> argv{dir / "sendra"};
        argv.insert(argv.end(), args.begin(), args.end());
        app = std::make_unique<sendra::CSendraApp>(argv);
        app->CommandLine().ParseCommandLine({argv.begin() + 1, argv.end()});
        app->Settings() = sendra::SettingsStore::ForApplication("sendra");
        if (prepare) prepare(app->Settings());
        start = std::make_unique<sendra::MainWindowStart>(
            sendra::MainWindowStart{*app, app->CommandLine()});
        start->tiny = app->CommandLine().tinyWindow;
        window = std::make_unique<Window>(*start);
        window->show();
        activate(window.get());
        return *window;
    }

    template <typename T>
    T* child(int id) const {
        return window->template findChild<T*>(QString::number(id));
    }
    QAbstractButton* button(int id) const { return child<QAbstractButton>(id); }

    bool waitForState(int state, int ms = 10000) const {
        return QTest::qWaitFor([&] { return window->State() == state; }, ms);
    }
    // Idle after a port set-up that found the cradle.
    bool waitForIdleWithCradle(int ms = 20000) const {
        return QTest::qWaitFor(
            [&] {
                return window->State() == sendra::CSendraDlg::STATE_IDLE &&
                       window->LastResult() == 0;
            },
            ms);
    }

    simtest::TempDir dir;
    RecordingBoxes boxes;
    simtest::SimProcess sim;
    std::string url;
    std::unique_ptr<sendra::CSendraApp> app;
    std::unique_ptr<sendra::MainWindowStart> start;
    std::unique_ptr<Window> window;
};

}  // namespace testsupport
