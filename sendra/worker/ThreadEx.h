#pragma once
// A command thread that reports to a window. Every worker of the program is one.

#include <cstdint>
#include <string>

#include "sendra/serial/MessageSink.h"
#include "sendra/worker/Thread.h"

namespace sendra {

class CThreadEx : public CThread {
public:
    // window: where PostMessage goes; may be null (then nothing is posted). It must
    // outlive the thread object.
    explicit CThreadEx(IMessageSink* window);

    const char* GetRuntimeClassName() const override { return "CThreadEx"; }
    IMessageSink* GetWindow() const { return m_window; }

    // Posts a message to the window. A thread that Kill has let go posts nothing more.
    void PostMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam,
                     std::string text = {});

protected:
    // Called by a derived body at its beginning and its end.
    virtual int OnThreadStart() { return 0; }
    virtual int OnThreadEnd() { return 0; }

private:
    IMessageSink* m_window;
};

}  // namespace sendra
