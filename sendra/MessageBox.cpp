/*
 * Sends message boxes to a handler stored in an atomic pointer, which may be set from any thread.
 * Without a handler, the text goes to stderr and the first button's answer is returned.
 */
#include "sendra/MessageBox.h"

#include <atomic>
#include <cstdio>

namespace sendra {
namespace {

std::atomic<IMessageBoxHandler*> g_handler{nullptr};

// The answer a box gives when nobody is there to press a button: the first button.
int defaultAnswer(unsigned style) {
    // The low four bits select the button set.
    return (style & 0x0F) == MB_YESNO ? IDYES : IDOK;
}

}  // namespace

void SetMessageBoxHandler(IMessageBoxHandler* handler) {
    g_handler.store(handler);
}

int ShowMessageBox(const std::string& text, unsigned style) {
    if (IMessageBoxHandler* handler = g_handler.load()) return handler->show(text, style);
    std::fprintf(stderr, "sendra: %s\n", text.c_str());
    std::fflush(stderr);
    return defaultAnswer(style);
}

std::string FormatMessageText(const std::string& text, const std::string& argument) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Each "%1" is replaced; any other '%' is copied as it is, and the inserted argument is
        // not scanned again.
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == '1') {
            out += argument;
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace sendra
