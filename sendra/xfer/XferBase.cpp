/*
 * Implements the session layer's failure, report and wait helpers on top of the port link. A
 * failure stores an error kind in the object and throws an XferException that carries nothing. A
 * catcher therefore reads the kind through GetErrorKind, and LogException logs its name. Reports
 * reach the progress object or the window only when one was given; a null pointer silences them.
 * Every wait goes through WaitForEvents, and Pause and PurgeReceive build on it, so a stop or
 * abort request cuts each of them short.
 */
#include "sendra/xfer/XferBase.h"

#include <span>

#include "sendra/log/CLogSystem.h"
#include "sendra/xfer/XferProtocol.h"

namespace sendra {

namespace {

// The longest exception message the log takes.
constexpr std::size_t kMaxExceptionText = 520;
// PurgeReceive reads at most this much at a time.
constexpr DWORD kPurgeChunk = 1100;
// The gap between purge reads gives the adapter time to deliver bytes still on their way.
constexpr int kPurgePauseMs = 10;
// Bytes that never stop (a chattering adapter, a line at the wrong rate) end a purge after
// this long all the same.
constexpr int kPurgeLimitMs = 1000;

// Checks the events in list order, so when several are set the lowest index wins: abort before
// stop before answer.
int firstSet(std::span<platform::Event* const> events) {
    for (std::size_t i = 0; i < events.size(); ++i)
        if (events[i]->isSet()) return static_cast<int>(i);
    return -1;
}

}  // namespace

CXferBase::CXferBase(IMessageSink* window, CXferProgress* progress)
    : m_pWindow(window), m_pProgress(progress) {
    SetMessageSink(window);
}

CXferBase::~CXferBase() = default;

// The kind must be stored before the throw, because the exception itself carries no kind.
void CXferBase::ThrowXferException(std::int32_t kind) {
    m_nErrorKind = kind;
    throw XferException();
}

void CXferBase::ThrowIfStopRequested() {
    // Requests are checked first, so when a request is set and the port is gone as well, the job
    // ends as EXC_ABORT.
    if (IsStopOrAbortRequested()) ThrowXferException(EXC_ABORT);
    if (PortLost() != platform::err::Success) ThrowXferException(EXC_PORT_LOST);
}

void CXferBase::LogException(int level, const std::exception& e) const {
    if (dynamic_cast<const XferException*>(&e)) {
        AppLog().LogLine(level, ErrorKindLogName(m_nErrorKind));
        return;
    }
    const std::string_view message(e.what());
    // substr caps the text at 520 characters; shorter messages pass whole.
    AppLog().LogSerious(level, message.substr(0, kMaxExceptionText));
}

void CXferBase::ShowStatus(unsigned stringId) {
    if (m_pProgress) m_pProgress->Status(stringId);
}

void CXferBase::ShowProgressText(std::string text) {
    // The text is stored even without a progress object, so ProgressText still returns it.
    m_strProgressText = std::move(text);
    ShowProgressTextAgain();
}

void CXferBase::ShowProgressTextAgain() {
    if (m_pProgress) m_pProgress->Text(m_strProgressText);
}

void CXferBase::StartProgress(std::int64_t total, int parts) {
    if (m_pProgress) m_pProgress->Start(total, parts);
}

void CXferBase::AddProgress(std::int64_t bytes) {
    if (m_pProgress) m_pProgress->Add(bytes);
}

void CXferBase::EndProgress(std::intptr_t result) {
    if (m_pProgress) m_pProgress->End(result);
}

void CXferBase::PostToWindow(unsigned message, std::uintptr_t wParam, std::intptr_t lParam,
                             std::string text) {
    if (m_pWindow) m_pWindow->post(message, wParam, lParam, std::move(text));
}

void CXferBase::CancelRemoteSite() {
    AppLog().LogLine(4, "CancelRemoteSite");
    Write(kCancelSequence.data(), static_cast<DWORD>(kCancelSequence.size()));
    AppLog().HexDump(kCancelSequence.data(), kCancelSequence.size());
}

void CXferBase::PurgeReceive() {
    AppLog().LogLine(5, "PurgeReceive");
    std::uint8_t buffer[kPurgeChunk];
    // The deadline is fixed once before the loop, so a line that keeps delivering bytes ends the
    // purge after about one second, however many reads that takes.
    const platform::Duration limit = Clock().now() + std::chrono::milliseconds(kPurgeLimitMs);
    for (;;) {
        const DWORD n = ReadAvailable(buffer, kPurgeChunk);
        // An empty read means the line is quiet, which is the normal end.
        if (n == 0) return;
        AppLog().HexDump(buffer, n);
        // Pause returns false only when a stop or abort request cut it short; the purge then ends
        // at once.
        if (!Pause(kPurgePauseMs)) return;
        if (Clock().now() >= limit) {
            AppLog().LogLine(5, "Line not quiet");
            return;
        }
    }
}

int CXferBase::WaitForEvents(platform::Duration timeout, bool withAnswer) {
    const auto list = WaitList();
    // The answer event is the third entry, so leaving it out only shortens the span to the first
    // two.
    const std::span<platform::Event* const> events(list.data(), withAnswer ? 3 : 2);
    platform::Clock& clock = Clock();
    if (dynamic_cast<platform::SystemClock*>(&clock)) {
        // Rounding up means a wait is never shorter than asked: 1.2 ms becomes 2 ms.
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(timeout);
        return withAnswer ? platform::Event::waitAny({list[0], list[1], list[2]}, ms)
                          : platform::Event::waitAny({list[0], list[1]}, ms);
    }
    // On a non-system clock, an event already set returns its index without moving the clock.
    if (const int set = firstSet(events); set >= 0) return set;
    clock.sleepFor(timeout);
    // Checked again after the jump, so an event set during the sleep still counts; -1 when none is
    // set.
    return firstSet(events);
}

bool CXferBase::Pause(int ms) {
    // The answer event is excluded here, so any index of 0 or more is abort or stop, and only a
    // full run-out (-1) gives true.
    return WaitForEvents(std::chrono::milliseconds(ms), false) < 0;
}

}  // namespace sendra
