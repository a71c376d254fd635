/*
 * Builds a command thread that reports to a window and forwards its posts there, dropping each
 * post when there is no window or a kill has been requested.
 */
#include "sendra/worker/ThreadEx.h"

#include <utility>

namespace sendra {

CThreadEx::CThreadEx(IMessageSink* window)
    : CThread(/*commandsEnabled=*/true, /*registerName=*/true, "CThreadEx"), m_window(window) {}

void CThreadEx::PostMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam,
                            std::string text) {
    // Checked on every post, so a thread that Kill let go stops reaching a window that may already
    // be closing.
    if (!m_window || IsKillRequested()) return;
    m_window->post(message, wParam, lParam, std::move(text));
}

}  // namespace sendra
