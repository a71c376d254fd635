/*
 * Turns SIGINT, SIGTERM and SIGHUP into a readable pipe plus a recorded signal number, so a poll
 * loop can notice them.
 */
#include "platform/Signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>

namespace platform {

namespace {

int g_pipe[2] = {-1, -1};
std::atomic<int> g_signal{0};

extern "C" void onTermination(int sig) {
    // Stored before the pipe write, so a loop woken by the pipe already sees the number.
    g_signal.store(sig);
    const char b = 1;
    // The pipe is non-blocking: once it holds a byte, further signals change nothing.
    [[maybe_unused]] ssize_t r = ::write(g_pipe[1], &b, 1);
}

}  // namespace

void ignoreBrokenPipe() {
    ::signal(SIGPIPE, SIG_IGN);
}

int terminationFd() {
    // Later calls return the same descriptor without installing the handlers again.
    if (g_pipe[0] >= 0) return g_pipe[0];
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return -1;
    struct sigaction sa {};
    sa.sa_handler = onTermination;
    sigemptyset(&sa.sa_mask);
    // SA_RESTART makes system calls interrupted by these signals resume instead of failing with
    // EINTR.
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(sig, &sa, nullptr);
    return g_pipe[0];
}

int caughtTerminationSignal() {
    return g_signal.load();
}

void restoreDefaultTermination() {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) ::signal(sig, SIG_DFL);
}

}  // namespace platform
