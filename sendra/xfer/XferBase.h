#pragma once
// The transfer-session layer of the engine object, on the port link: how a transfer fails
// (error kind and the transfer exception), how it reports (status texts, progress and
// progress text through the worker's progress object, direct messages to the window), the
// result of the last port set-up, the event the window answers the overwrite question
// with, and the waits that every later layer uses so that stop and abort end them.
//
// Threads: everything runs on the transfer thread, except the window thread's
// RequestStop/RequestAbort (port link) and AnswerEvent().set(), and the line-event
// thread's reads of the status word and posts to the window.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <string>

#include "platform/Clock.h"
#include "platform/Event.h"
#include "sendra/serial/PortLink.h"
#include "sendra/xfer/XferProgress.h"
#include "sendra/xfer/XferResults.h"

namespace sendra {

class CXferBase : public CPortLink {
public:
    // window: target of the direct messages and of the transmit notices; progress: the
    // worker's progress reporter. Either may be null (those reports go nowhere); both must
    // outlive the object.
    CXferBase(IMessageSink* window, CXferProgress* progress);
    ~CXferBase() override;

    // --- failures ---
    // Stores kind as the error kind and throws XferException.
    [[noreturn]] void ThrowXferException(std::int32_t kind);
    // Throws EXC_ABORT when the stop or the abort request is set, and EXC_PORT_LOST when the
    // port's device has gone: every read and write would fail at once from then on, so
    // each wait that checks here ends the job instead of running out its time-outs.
    void ThrowIfStopRequested();
    bool IsStopOrAbortRequested() const { return StopRequested() || AbortRequested(); }
    std::int32_t GetErrorKind() const { return m_nErrorKind; }
    void SetErrorKind(std::int32_t kind) { m_nErrorKind = kind; }

    // The transfer exception: the log name of the error kind as a plain line. Any other
    // exception: its message (at most 520 characters) as a serious error.
    void LogException(int level, const std::exception& e) const;

    // The result of the last port set-up (0 at first); any thread may read it.
    XferResult GetStatusWord() const { return m_dwStatus; }
    void SetStatusWord(XferResult status) { m_dwStatus = status; }

    // --- reports ---
    void ShowStatus(unsigned stringId);
    // Stores the text as the progress text and shows it.
    void ShowProgressText(std::string text);
    // Shows the stored progress text again (after a temporary status).
    void ShowProgressTextAgain();
    const std::string& ProgressText() const { return m_strProgressText; }
    void StartProgress(std::int64_t total, int parts = 100);
    void AddProgress(std::int64_t bytes);
    // 0: the file ended well; -1: it failed.
    void EndProgress(std::intptr_t result);
    // A direct message to the window; text travels as a copy.
    void PostToWindow(unsigned message, std::uintptr_t wParam, std::intptr_t lParam,
                      std::string text = {});
    IMessageSink* Window() const { return m_pWindow; }
    CXferProgress* Progress() const { return m_pProgress; }

    // --- line ---
    // Eight CAN and eight BS in one write, so that the terminal leaves its transfer state.
    void CancelRemoteSite();
    // Reads and logs whatever is waiting, 10 ms apart, until a read brings nothing, a stop
    // or abort request ends the pause, or a second has passed.
    void PurgeReceive();

    // --- waits ---
    // The manual-reset event the window sets when it has answered the overwrite question.
    platform::Event& AnswerEvent() { return m_evAnswer; }
    // Abort event, stop event, answer event: any one ends a wait on the list.
    std::array<platform::Event*, 3> WaitList() {
        return {&AbortEvent(), &StopEvent(), &m_evAnswer};
    }
    // Waits up to timeout on the port's clock for an event of the wait list (the answer
    // event only when withAnswer). The index in WaitList() of the first event set, or -1
    // when the time ran out. On the system clock the events end the wait at once; on any
    // other clock (a virtual one in tests) the clock jumps by the whole time, unless an
    // event is already set.
    int WaitForEvents(platform::Duration timeout, bool withAnswer);
    // A pacing pause of ms milliseconds on the port's clock; false when a stop or abort
    // request cut it short.
    bool Pause(int ms);

private:
    IMessageSink* m_pWindow;
    CXferProgress* m_pProgress;
    platform::Event m_evAnswer;
    std::int32_t m_nErrorKind = EXC_NONE;
    std::atomic<XferResult> m_dwStatus{0};
    std::string m_strProgressText;
};

}  // namespace sendra
