#pragma once
// The application log, opened with every level in a temporary directory while the object
// lives, so that tests read what the worker wrote exactly as it lands in the files.

#include <sstream>
#include <string>
#include <vector>

#include "sendra/log/CLogSystem.h"
#include "support/TempDir.h"

namespace sendra::test {

class ScopedAppLog {
public:
    ScopedAppLog() {
        LogParams params;
        params.maxLevel = 6;
        params.headerTitle = "Sendra";
        params.appName = "sendra";
        params.logDir = m_dir.path().string();
        params.osText = "test";
        m_opened = m_log.Open(params, true);
        SetAppLog(&m_log);
    }
    ~ScopedAppLog() { SetAppLog(nullptr); }
    ScopedAppLog(const ScopedAppLog&) = delete;
    ScopedAppLog& operator=(const ScopedAppLog&) = delete;

    bool opened() const { return m_opened; }

    // The lines of log file number `file` after its three header lines.
    std::vector<std::string> lines(int file) const {
        std::istringstream in(testsupport::readFile(m_log.FilePath(file)));
        std::vector<std::string> result;
        std::string line;
        for (int n = 0; std::getline(in, line); ++n) {
            if (n >= 3) result.push_back(line);
        }
        return result;
    }

private:
    testsupport::TempDir m_dir;  // outlives the log's files
    CLogSystem m_log;
    bool m_opened = false;
};

}  // namespace sendra::test
