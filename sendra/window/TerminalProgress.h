#pragma once
// CTerminalProgress: the progress of a window that nobody sees (no display, the offscreen
// fallback), told on standard error. On a terminal one line rewrites itself while a file
// goes (the progress text with the file's name, bytes done and total, percent, rate, time
// left and the status the window would show, such as a retry), and a final line stays per
// file. Elsewhere (a pipe, the journal) only each file's start and result are written, one
// line each, so that a log holds no carriage returns.
//
// Thread safety: the window's thread only.

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/Clock.h"

namespace sendra {

class CTerminalProgress {
public:
    // out: where the lines go (standard error); terminal: whether it is a terminal.
    CTerminalProgress(std::FILE* out, bool terminal,
                      const platform::Clock& clock = platform::systemClock());

    // One WM_XFER_PROGRESS message of the worker: code is its wParam, value its lParam.
    void OnProgress(std::uintptr_t code, std::intptr_t value, const std::string& text);

private:
    void draw();
    void finish(bool ok);
    std::string amounts() const;

    std::FILE* m_out;
    bool m_terminal;
    platform::Stopwatch m_file;  // since the file started
    std::string m_label;
    std::string m_status;
    std::int64_t m_total = 0;
    std::int64_t m_done = 0;
    bool m_open = false;
};

}  // namespace sendra
