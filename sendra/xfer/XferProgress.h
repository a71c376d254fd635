#pragma once
// The worker's progress reporter: every call becomes a WM_XFER_PROGRESS message to the
// window. Position reports are thinned to about one per 1 % of the file; a file of fewer
// than 100 bytes reports every block.
//
// Thread safety: one thread at a time (the worker's).

#include <cstdint>
#include <string>

#include "sendra/serial/MessageSink.h"

namespace sendra {

class CXferProgress {
public:
    // window: target of every report; may be null (then nothing is posted). It must
    // outlive this object, which reports once more when it goes.
    explicit CXferProgress(IMessageSink* window);
    // Posts status kStatusIdleText and end 0, so the window's bar returns to idle.
    ~CXferProgress();
    CXferProgress(const CXferProgress&) = delete;
    CXferProgress& operator=(const CXferProgress&) = delete;

    // A file of total bytes starts: posts kProgressFileStart with the total. Reports come
    // every total / parts bytes (parts < 1 counts as 1).
    void Start(std::int64_t total, int parts = 100);
    // bytes more are done. Posts kProgressPosition with the position when the bytes since
    // the last report reach the step (always for the first call after Start).
    void Add(std::int64_t bytes);
    // Posts kProgressStatus with a status text id.
    void Status(std::intptr_t id);
    // The file ended: posts kProgressFileEnd with 0 (success) or -1 (failure).
    void End(std::intptr_t result);
    // Stores the progress text and posts a copy of it with kProgressText.
    void Text(std::string text);

    std::int64_t GetPosition() const { return m_position; }
    const std::string& GetText() const { return m_text; }

private:
    void Post(std::uintptr_t code, std::intptr_t value, std::string text = {});

    IMessageSink* m_window;
    // 64 bits: files of more than 2 GB must not turn the position negative.
    std::int64_t m_position = 0;
    std::int64_t m_step = 0;
    std::int64_t m_countdown = 0;
    std::string m_text;
};

}  // namespace sendra
