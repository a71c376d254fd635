#pragma once
// A copy of the sample release folder (upgrader/sample) in a temporary directory, with small
// recording programs in place of sendra and docktune: each run appends its argument vector
// as one line (arguments joined by '|') to a record file, then ends with the exit code the
// test has put beside it, after the pause the test has put beside it.

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/IniFile.h"
#include "support/TempDir.h"

namespace upgradertest {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

// From the environment when it says, else where the build put them.
inline fs::path sourceDir() {
    const char* dir = std::getenv("VELTRIX_SOURCE_DIR");
    return dir ? fs::path(dir) : fs::path(UPGRADER_TEST_SOURCE_DIR);
}

inline fs::path binDir() {
    const char* dir = std::getenv("VELTRIX_BIN_DIR");
    return dir ? fs::path(dir) : fs::path(UPGRADER_TEST_BIN_DIR);
}

class ReleaseFolder {
public:
    ReleaseFolder() {
        fs::copy(sourceDir() / "upgrader" / "sample", root(), fs::copy_options::recursive);
        writeRecorder("sendra");
        writeRecorder("docktune");
    }

    const fs::path& root() const { return m_dir.path(); }
    fs::path base() const { return root() / "veltsys"; }
    fs::path ini() const { return root() / "upgrader.INI"; }
    fs::path record() const { return root() / "record"; }
    platform::IniFile settings() const { return platform::IniFile(ini()); }
    void set(const std::string& section, const std::string& key, const std::string& value) {
        settings().writeString(section, key, value);
    }
    std::string get(const std::string& section, const std::string& key) const {
        return settings().getString(section, key, "", 256);
    }

    // The exit code the recording program of that name ends with from now on.
    void setExitCode(const std::string& program, int code) const {
        testsupport::writeFile(base() / "utils" / (program + ".code"), std::to_string(code));
    }

    // How long the recording program of that name runs from now on ("" for no time).
    void setPause(const std::string& program, const std::string& seconds) const {
        testsupport::writeFile(base() / "utils" / (program + ".pause"), seconds);
    }

    // The built program of that name in place of its recording stand-in.
    void useBuilt(const std::string& program) const {
        const fs::path utils = base() / "utils";
        fs::remove(utils / program);
        fs::create_symlink(binDir() / program, utils / program);
    }

    // Every recorded run, oldest first.
    std::vector<Args> runs() const {
        std::vector<Args> result;
        std::istringstream in(testsupport::readFile(record()));
        for (std::string line; std::getline(in, line);) {
            Args args;
            std::size_t start = 0;
            for (std::size_t bar; (bar = line.find('|', start)) != std::string::npos;
                 start = bar + 1)
                args.push_back(line.substr(start, bar - start));
            args.push_back(line.substr(start));
            result.push_back(args);
        }
        return result;
    }

    bool waitForRuns(std::size_t count,
                     std::chrono::milliseconds timeout = std::chrono::seconds(10)) const {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (runs().size() < count) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

private:
    void writeRecorder(const std::string& name) const {
        const fs::path script = base() / "utils" / name;
        testsupport::writeFile(script,
                               "#!/bin/sh\n"
                               "code=$(cat \"$0.code\" 2>/dev/null)\n"
                               "pause=$(cat \"$0.pause\" 2>/dev/null)\n"
                               "line=\"$0\"\n"
                               "for a in \"$@\"; do line=\"$line|$a\"; done\n"
                               "printf '%s\\n' \"$line\" >> '" +
                                   record().string() +
                                   "'\n"
                                   "[ -n \"$pause\" ] && sleep \"$pause\"\n"
                                   "exit \"${code:-0}\"\n");
        ::chmod(script.c_str(), 0755);
    }

    testsupport::TempDir m_dir;
};

}  // namespace upgradertest
