#pragma once
// A display of the test's own with a real window manager on it: Xvfb on a display number it
// picks itself, and openbox. What a window manager does to windows (frames round them,
// placing them by their frame) only shows there; without Xvfb or openbox the caller skips.
//
// The caller's process gets DISPLAY and QT_QPA_PLATFORM=xcb for the programs it starts,
// and its own values back afterwards.

#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "platform/ChildProcess.h"
#include "support/TempDir.h"

namespace testsupport {

class WindowManagerDisplay {
public:
    WindowManagerDisplay() {
        for (auto& [name, value] : m_saved) {
            const char* now = std::getenv(name);
            if (now) value = now;
        }
        if (!onPath("Xvfb") || !onPath("openbox") || !onPath("xdotool")) return;
        platform::ChildOptions server;
        server.argv = {"Xvfb", "-displayfd",   "1",         "-screen",
                       "0",    "1280x1024x24", "-nolisten", "tcp"};
        server.outputFile = (m_dir / "xvfb.out").string();
        if (m_server.start(server) != platform::err::Success) return;
        std::string number;
        for (int i = 0; i < 200 && number.empty(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
            const std::string out = readFile(m_dir / "xvfb.out");
            if (out.find('\n') != std::string::npos) number = out.substr(0, out.find('\n'));
        }
        if (number.empty()) return;
        m_display = ":" + number;
        ::setenv("DISPLAY", m_display.c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        platform::ChildOptions wm;
        wm.argv = {"openbox"};
        wm.outputFile = (m_dir / "openbox.out").string();
        if (m_wm.start(wm) != platform::err::Success) return;
        // openbox has taken over once its check window is there.
        for (int i = 0; i < 200 && !m_ready; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
            m_ready = run("xwininfo -root -children").find("\"Openbox\"") != std::string::npos;
        }
    }
    ~WindowManagerDisplay() {
        m_wm.stop();
        m_server.stop();
        for (const auto& [name, value] : m_saved) {
            if (value) {
                ::setenv(name, value->c_str(), 1);
            } else {
                ::unsetenv(name);
            }
        }
    }
    WindowManagerDisplay(const WindowManagerDisplay&) = delete;
    WindowManagerDisplay& operator=(const WindowManagerDisplay&) = delete;

    bool ready() const { return m_ready; }
    const std::string& display() const { return m_display; }

    // A command's standard output, run on this display (xdotool, xwininfo).
    std::string run(const std::string& command) const {
        std::string out;
        FILE* pipe =
            ::popen(("DISPLAY=" + m_display + " " + command + " 2>/dev/null").c_str(), "r");
        if (!pipe) return out;
        char buffer[512];
        while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
        ::pclose(pipe);
        return out;
    }

private:
    static bool onPath(const std::string& program) {
        const char* path = std::getenv("PATH");
        std::string dirs = path ? path : "";
        for (std::size_t at = 0; at <= dirs.size();) {
            const std::size_t end = std::min(dirs.find(':', at), dirs.size());
            const std::filesystem::path candidate =
                std::filesystem::path(dirs.substr(at, end - at)) / program;
            if (::access(candidate.c_str(), X_OK) == 0) return true;
            at = end + 1;
        }
        return false;
    }

    std::pair<const char*, std::optional<std::string>> m_saved[2] = {
        {"DISPLAY", std::nullopt}, {"QT_QPA_PLATFORM", std::nullopt}};
    TempDir m_dir;
    platform::ChildProcess m_server;
    platform::ChildProcess m_wm;
    std::string m_display;
    bool m_ready = false;
};

}  // namespace testsupport
