#pragma once
// How the worker, the cradle layer and the port link tell the window what happens. The
// window implements post() by queuing into its event loop; tests implement it by
// recording. Texts travel as copies in the message, never as addresses.

#include <cstdint>
#include <string>

namespace sendra {

inline constexpr unsigned WM_USER = 0x0400;

struct WindowMessage {
    unsigned message = 0;
    std::uintptr_t wParam = 0;
    std::intptr_t lParam = 0;
    std::string text;  // carried where the message has a string payload

    bool operator==(const WindowMessage&) const = default;
};

class IMessageSink {
public:
    virtual ~IMessageSink() = default;
    // Called from any thread; must not block for long.
    virtual void post(WindowMessage message) = 0;

    void post(unsigned message, std::uintptr_t wParam, std::intptr_t lParam,
              std::string text = {}) {
        post(WindowMessage{message, wParam, lParam, std::move(text)});
    }
};

}  // namespace sendra
