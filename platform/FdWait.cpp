/*
 * Puts every wake event's eventfd, then the target descriptor, in one ppoll set and waits against
 * a deadline fixed at the start. Events are checked before each wait and after it, so a set event
 * is reported ahead of a ready descriptor. An auto-reset event is consumed only when it is the one
 * returned.
 */
#include "platform/FdWait.h"

#include <poll.h>

#include <cerrno>
#include <ctime>
#include <vector>

namespace platform {

// The header's constants are plain numbers; the build fails if they differ from the system's poll
// bits.
static_assert(kFdReadable == POLLIN && kFdWritable == POLLOUT && kFdError == POLLERR &&
              kFdHangUp == POLLHUP);

namespace {

timespec toTimespec(Duration d) {
    // A deadline already past gives a zero timespec, so ppoll only checks readiness and returns.
    const auto ns = d.count() < 0 ? 0 : d.count();
    return timespec{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
}

// Index of the first set event, consuming an auto-reset one; -1 when none is set.
int firstSetEvent(std::span<Event* const> wake) {
    for (std::size_t i = 0; i < wake.size(); ++i) {
        Event* e = wake[i];
        if (!e->isSet()) continue;
        if (!e->isAutoReset() || e->tryConsume()) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace

FdWaitResult waitFd(int fd, short events, std::span<Event* const> wake, Duration timeout) {
    std::vector<pollfd> fds;
    fds.reserve(wake.size() + 1);
    for (Event* e : wake) fds.push_back(pollfd{e->fd(), POLLIN, 0});
    const std::size_t fdIndex = fds.size();
    if (fd >= 0) fds.push_back(pollfd{fd, events, 0});

    // Anything beyond a day is as good as for ever, and must not overflow the deadline.
    const bool forever = timeout.count() < 0 || timeout > std::chrono::hours(24);
    const Duration deadline = forever ? Duration::max() : systemClock().now() + timeout;
    for (;;) {
        // Events are also checked before polling, so an event set before the call returns without
        // a system call.
        if (int i = firstSetEvent(wake); i >= 0) return {FdWaitResult::Kind::EventSet, 0, i, 0};
        timespec ts{};
        if (!forever) ts = toTimespec(deadline - systemClock().now());
        for (auto& p : fds) p.revents = 0;
        const int r = ::ppoll(fds.data(), fds.size(), forever ? nullptr : &ts, nullptr);
        if (r < 0) {
            if (errno == EINTR) continue;
            return {FdWaitResult::Kind::Failed, 0, -1, lastError()};
        }
        if (int i = firstSetEvent(wake); i >= 0) return {FdWaitResult::Kind::EventSet, 0, i, 0};
        if (fd >= 0 && fds[fdIndex].revents != 0) {
            if (fds[fdIndex].revents & POLLNVAL)
                return {FdWaitResult::Kind::Failed, fds[fdIndex].revents, -1, err::InvalidHandle};
            return {FdWaitResult::Kind::FdReady, fds[fdIndex].revents, -1, 0};
        }
        if (r == 0 || (!forever && systemClock().now() >= deadline))
            return {FdWaitResult::Kind::TimedOut, 0, -1, 0};
    }
}

}  // namespace platform
