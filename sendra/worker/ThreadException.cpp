#include "sendra/worker/ThreadException.h"

#include <iostream>
#include <utility>

namespace sendra {

namespace {
CThreadException::Reporter& reporter() {
    static CThreadException::Reporter instance;
    return instance;
}
}  // namespace

CThreadException::CThreadException(const CThread* thread, int code, std::string message)
    : m_thread(thread), m_code(code), m_message(std::move(message)) {}

void CThreadException::ReportError() const {
    if (reporter()) {
        reporter()(m_message);
    } else {
        std::cerr << m_message << '\n';
    }
}

void CThreadException::SetReporter(Reporter newReporter) {
    reporter() = std::move(newReporter);
}

}  // namespace sendra
