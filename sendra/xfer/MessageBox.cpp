#include "sendra/xfer/MessageBox.h"

#include <atomic>
#include <cstdio>

namespace sendra {
namespace {

std::atomic<IMessageBoxHandler*> g_handler{nullptr};

// The answer a box gives when nobody is there to press a button: the first button.
int defaultAnswer(unsigned style) {
    return (style & 0x0F) == MB_YESNO ? IDYES : IDOK;
}

}  // namespace

void SetMessageBoxHandler(IMessageBoxHandler* handler) {
    g_handler.store(handler);
}

int ShowMessageBox(const std::string& text, unsigned style) {
    if (IMessageBoxHandler* handler = g_handler.load()) return handler->show(text, style);
    WriteMessageToStandardError(text);
    return defaultAnswer(style);
}

void WriteMessageToStandardError(const std::string& text) {
    std::fprintf(stderr, "sendra: %s\n", text.c_str());
    std::fflush(stderr);
}

}  // namespace sendra
