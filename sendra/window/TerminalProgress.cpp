/*
 * Turns the worker's progress codes into text on a FILE stream. A file-start code opens a per-file
 * record and restarts the stopwatch. Text, position and status codes update the label, byte count
 * and status. A file-end code closes the record with a result line. On a terminal, draw rewrites
 * one line in place; otherwise only the start and result lines are written.
 */
#include "sendra/window/TerminalProgress.h"

#include <algorithm>
#include <cinttypes>

#include "sendra/xfer/StringTable.h"
#include "sendra/xfer/XferMessages.h"

namespace sendra {

namespace {

// Chooses units by size. For example, 1536 B/s gives "1.5 KB/s", 3,145,728 gives "3.0 MB/s", and
// 900 gives "900 B/s".
std::string formatRate(double bytesPerSecond) {
    char text[32];
    if (bytesPerSecond >= 1024.0 * 1024.0) {
        std::snprintf(text, sizeof text, "%.1f MB/s", bytesPerSecond / (1024.0 * 1024.0));
    } else if (bytesPerSecond >= 1024.0) {
        std::snprintf(text, sizeof text, "%.1f KB/s", bytesPerSecond / 1024.0);
    } else {
        std::snprintf(text, sizeof text, "%.0f B/s", bytesPerSecond);
    }
    return text;
}

std::string formatDuration(double seconds) {
    // Rounds to the nearest second. For example, 3725.4 becomes "1:02:05" and 59.6 becomes "1:00";
    // hours appear only from 3600 on.
    const auto whole = static_cast<long long>(seconds + 0.5);
    char text[32];
    if (whole >= 3600) {
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60,
                      whole % 60);
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
    }
    return text;
}

}  // namespace

CTerminalProgress::CTerminalProgress(std::FILE* out, bool terminal, const platform::Clock& clock)
    : m_out(out), m_terminal(terminal), m_file(clock) {}

std::string CTerminalProgress::amounts() const {
    char text[64];
    std::snprintf(text, sizeof text, "%" PRId64 "/%" PRId64 " bytes", m_done, m_total);
    return text;
}

// m_open is true between a file's start and its end. Position, status and end codes that arrive
// outside that span are ignored.
void CTerminalProgress::OnProgress(std::uintptr_t code, std::intptr_t value,
                                   const std::string& text) {
    switch (code) {
        case kProgressText:
            m_label = text;
            if (m_open && m_terminal) draw();
            break;
        case kProgressFileStart:
            // A negative size is treated as 0, which also suppresses the percent and the time left
            // in draw.
            m_total = std::max<std::int64_t>(value, 0);
            m_done = 0;
            m_status.clear();
            m_open = true;
            m_file.restart();
            if (m_terminal) {
                draw();
            } else {
                // Uses the label from the most recent text code, so that code has to come before
                // the file start to name the file.
                std::fprintf(m_out, "sendra: %s\n", m_label.c_str());
                std::fflush(m_out);
            }
            break;
        case kProgressPosition:
            if (!m_open) break;
            m_done = std::max<std::int64_t>(value, 0);
            if (m_terminal) draw();
            break;
        case kProgressStatus:
            // The idle text is the bar's return to rest, not news of the file.
            if (!m_open || value == kStatusIdleText) break;
            // The value is a string-table id and is shown as that string's text.
            m_status = std::string(LoadString(static_cast<unsigned>(value)));
            if (m_terminal) draw();
            break;
        case kProgressFileEnd:
            if (m_open) finish(value == 0);
            break;
        default:
            break;
    }
}

void CTerminalProgress::draw() {
    std::string line = m_label + "  " + amounts();
    // The percent appears only when the total is known. For example, 512 of 2048 bytes shows
    // "25%".
    if (m_total > 0) line += "  " + std::to_string(m_done * 100 / m_total) + "%";
    const double elapsed = m_file.elapsedSeconds();
    if (m_done > 0 && elapsed > 0.0) {
        const double rate = static_cast<double>(m_done) / elapsed;
        line += "  " + formatRate(rate);
        if (m_total > m_done) {
            // Time left is the remaining bytes divided by the average rate since the start. For
            // example, 1000 bytes left at 500 B/s shows "0:02 left".
            line += "  " + formatDuration(static_cast<double>(m_total - m_done) / rate) + " left";
        }
    }
    if (!m_status.empty()) line += "  " + m_status;
    // Back to the line's start, the new text, the rest of the old one cleared.
    std::fprintf(m_out, "\r%s\x1b[K", line.c_str());
    std::fflush(m_out);
}

void CTerminalProgress::finish(bool ok) {
    m_open = false;
    const double elapsed = m_file.elapsedSeconds();
    std::string result;
    if (ok) {
        // On success the count is set to the total, so the result line always reports the full
        // size.
        m_done = m_total;
        result = "done, " + amounts() + " in " + formatDuration(elapsed);
        if (elapsed > 0.0)
            result += " (" + formatRate(static_cast<double>(m_total) / elapsed) + ")";
    } else {
        result = "failed after " + amounts();
        if (!m_status.empty()) result += ": " + m_status;
    }
    if (m_terminal) {
        // The trailing newline keeps the result line on screen; the next file's draw starts on a
        // fresh line.
        std::fprintf(m_out, "\r%s: %s\x1b[K\n", m_label.c_str(), result.c_str());
    } else {
        std::fprintf(m_out, "sendra: %s: %s\n", m_label.c_str(), result.c_str());
    }
    std::fflush(m_out);
}

}  // namespace sendra
