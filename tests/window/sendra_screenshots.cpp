// Takes the pictures of docs/screenshots: the normal and the tiny main window against
// veltrix-sim, the overwrite question and the About box.
// Usage: sendra_screenshots OUTPUT_DIR (VELTRIX_BIN_DIR names the folder of veltrix-sim).
// With --failure-boxes as well, on an X server (QT_QPA_PLATFORM=xcb), it instead takes the
// screen while the real program shows its failure boxes: a port that does not exist, and a
// pseudo-terminal (no modem lines) on which the cradle search cannot work.

#include <QApplication>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QtTest/QTest>
#include <cstdio>
#include <filesystem>

#include "platform/ChildProcess.h"
#include "sendra/xfer/MessageBox.h"
#include "sendra/SendraApp.h"
#include "sendra/SettingsStore.h"
#include "sendra/window/AboutDlg.h"
#include "sendra/window/OverwriteDlg.h"
#include "sendra/window/SendraDlg.h"
#include "sim/SimProcess.h"

namespace {

// Answers every message box at once with IDOK, printing its text to stderr, so a box raised while
// shooting cannot stop the run.
class SilentBoxes : public sendra::IMessageBoxHandler {
public:
    int show(const std::string& text, unsigned) override {
        std::fprintf(stderr, "box: %s\n", text.c_str());
        return sendra::IDOK;
    }
};

// Pending events are processed first so the widget has painted its latest state before it is
// grabbed; prints "wrote" or "FAILED" with the path and returns whether the save worked.
bool save(QWidget& w, const std::string& path) {
    QCoreApplication::processEvents();
    const bool ok = w.grab().save(QString::fromStdString(path));
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", path.c_str());
    return ok;
}

// Builds a command line as the program would get it: argv[0] in the temp dir, "-c" with the URL,
// and "-tiny" for the small window. Everything after argv[0] is parsed.
int shoot(const std::string& out, bool tiny, simtest::TempDir& dir, const std::string& url) {
    std::vector<std::string> argv{dir / "sendra", "-c", url};
    if (tiny) argv.push_back("-tiny");
    sendra::CSendraApp app(argv);
    app.CommandLine().ParseCommandLine({argv.begin() + 1, argv.end()});
    app.Settings() = sendra::SettingsStore::ForApplication("sendra");
    sendra::MainWindowStart start{app, app.CommandLine()};
    start.tiny = tiny;
    sendra::CSendraDlg w(start);
    w.show();
    // Waits up to 20 s for an idle window with a zero last result.
    const bool ready = QTest::qWaitFor(
        [&] { return w.State() == sendra::CSendraDlg::STATE_IDLE && w.LastResult() == 0; },
        20000);
    // A timeout only warns: the picture is still taken, and shoot returns 0 either way.
    if (!ready) std::fprintf(stderr, "the window did not find the cradle\n");
    QTest::qWait(300);
    save(w, out + (tiny ? "/tiny-window.png" : "/main-window.png"));
    if (!tiny) {
        // Both dialogs are parented to the main window and shown without a modal loop, so save can
        // grab them at once; the file path is only text for the question.
        sendra::COverwriteDlg question("/home/user/xfer/inventory.dat", &w);
        question.show();
        save(question, out + "/overwrite-warning.png");
        sendra::CAboutDlg about(&w);
        about.show();
        save(about, out + "/about.png");
    }
    return 0;
}

// Starts its own simulator with a legacy cradle on a link at dir/ttyUSB0. For each shot it runs
// the real sendra binary with a 2000-byte file to send, waits, grabs the whole screen (window 0),
// saves it and stops the child.
int shootFailureBoxes(const std::string& out, simtest::TempDir& dir) {
    simtest::SimProcess sim;
    const std::string link = dir / "ttyUSB0";
    if (!sim.start({"--cradle", "legacy", "--link", link, "--inbox", dir / "inbox"},
                   dir.path().string()))
        return 1;
    simtest::writeFile(dir / "bootldr.bin", std::vector<std::uint8_t>(2000, 0x55));
    const struct {
        std::string port;
        int waitMs;
        const char* file;
    } shots[] = {
        {dir / "ttyUSB9", 4000, "/port-missing-box.png"},
        {link, 15000, "/port-no-handshake-box.png"},
    };
    for (const auto& shot : shots) {
        platform::ChildProcess sendra;
        platform::ChildOptions options;
        options.argv = {simtest::binDir() + "/sendra", "-L" + (dir / "log"), "-wp20,20",
                        "-c" + shot.port, dir / "bootldr.bin"};
        // A child that fails to start abandons the remaining shots with exit code 1.
        if (sendra.start(options) != 0) return 1;
        QTest::qWait(shot.waitMs);
        const QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(0);
        const bool ok = screen.save(QString::fromStdString(out + shot.file));
        std::printf("%s %s\n", ok ? "wrote" : "FAILED", (out + shot.file).c_str());
        sendra.stop();
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Exits with 2 when no output directory is given.
    if (argc < 2) return 2;
    const std::string out = argv[1];
    std::filesystem::create_directories(out);
    QApplication qt(argc, argv);
    SilentBoxes boxes;
    sendra::SetMessageBoxHandler(&boxes);
    simtest::TempDir dir;
    ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    simtest::SimProcess sim;
    // With port 0, the port actually used is read back through rfc2217Port() to build the URL.
    if (!sim.start({"--rfc2217", "0", "--no-pty", "--inbox", dir / "inbox"}, dir.path().string())) {
        return 1;
    }
    if (argc > 2 && std::string(argv[2]) == "--failure-boxes") {
        sendra::SetMessageBoxHandler(nullptr);
        return shootFailureBoxes(out, dir);
    }
    const std::string url = "rfc2217://127.0.0.1:" + std::to_string(sim.rfc2217Port());
    shoot(out, false, dir, url);
    shoot(out, true, dir, url);
    // Clears the handler before boxes goes out of scope, so no pointer to it stays registered.
    sendra::SetMessageBoxHandler(nullptr);
    return 0;
}
