/*
 * Turns the worker's progress calls into WM_XFER_PROGRESS posts, each carrying a code and a value.
 * Position reports are thinned by a countdown; Start resets it to zero, so the first Add after
 * Start always reports.
 */
#include "sendra/xfer/XferProgress.h"

#include <algorithm>
#include <utility>

#include "sendra/xfer/XferMessages.h"

namespace sendra {

CXferProgress::CXferProgress(IMessageSink* window) : m_window(window) {}

CXferProgress::~CXferProgress() {
    Status(kStatusIdleText);
    End(0);
}

void CXferProgress::Start(std::int64_t total, int parts) {
    // Example: 250000 bytes in 100 parts gives a step of 2500; a 50-byte file gives step 0, so
    // every Add reports.
    m_step = total / std::max(parts, 1);
    m_position = 0;
    m_countdown = 0;
    Post(kProgressFileStart, static_cast<std::intptr_t>(total));
}

void CXferProgress::Add(std::int64_t bytes) {
    m_position += bytes;
    m_countdown -= bytes;
    if (m_countdown > 0) return;
    // Restarting the countdown (rather than carrying the overshoot) keeps reports at
    // block boundaries, slightly more than 1 % apart.
    m_countdown = m_step;
    Post(kProgressPosition, static_cast<std::intptr_t>(m_position));
}

void CXferProgress::Status(std::intptr_t id) {
    Post(kProgressStatus, id);
}

void CXferProgress::End(std::intptr_t result) {
    Post(kProgressFileEnd, result);
}

void CXferProgress::Text(std::string text) {
    m_text = std::move(text);
    // m_text keeps its own copy, and the post carries a separate copy.
    Post(kProgressText, 0, m_text);
}

void CXferProgress::Post(std::uintptr_t code, std::intptr_t value, std::string text) {
    if (m_window) m_window->post(WM_XFER_PROGRESS, code, value, std::move(text));
}

}  // namespace sendra
