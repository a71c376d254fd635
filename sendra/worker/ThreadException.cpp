/*
 * Carries a failed thread operation's object, code and text, and shows messages through one
 * process-wide reporter. When no reporter is installed, messages fall back to standard error.
 */
#include "sendra/worker/ThreadException.h"

#include <iostream>
#include <utility>

namespace sendra {

namespace {
// A function-local static is built on first use, so reporting works even before any start-up code
// has run.
CThreadException::Reporter& reporter() {
    static CThreadException::Reporter instance;
    return instance;
}
}  // namespace

CThreadException::CThreadException(const CThread* thread, int code, std::string message)
    : m_thread(thread), m_code(code), m_message(std::move(message)) {}

void CThreadException::ReportError() const {
    ReportMessage(m_message);
}

void CThreadException::ReportMessage(const std::string& message) {
    if (reporter()) {
        reporter()(message);
    } else {
        std::cerr << message << '\n';
    }
}

void CThreadException::SetReporter(Reporter newReporter) {
    reporter() = std::move(newReporter);
}

}  // namespace sendra
