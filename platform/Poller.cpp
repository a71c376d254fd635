/*
 * Wraps ppoll for one round of descriptors. add records the events wanted for each descriptor.
 * wait copies them into a pollfd array, waits, and stores what each one reported back into the
 * same slot. The readable, writable and hungUp queries read those stored results. A slot is an
 * index into m_fds, so it stays valid until clear.
 */
#include "platform/Poller.h"

#include <poll.h>
#include <time.h>

#include <algorithm>
#include <cerrno>

namespace platform {

std::size_t Poller::add(int fd, bool wantRead, bool wantWrite) {
    short events = 0;
    if (wantRead) events |= POLLIN;
    if (wantWrite) events |= POLLOUT;
    m_fds.push_back({fd, events, 0});
    return m_fds.size() - 1;
}

SysError Poller::wait(Duration timeout, std::size_t* reported) {
    std::vector<pollfd> fds;
    fds.reserve(m_fds.size());
    for (const Entry& e : m_fds) fds.push_back(pollfd{e.fd, e.events, 0});
    // To the nanosecond: a loop that models a line has deadlines a fraction of a millisecond
    // apart, and a wait rounded to whole milliseconds would make each of them late.
    timespec limit{};
    const timespec* limitPtr = nullptr;
    if (timeout.count() >= 0) {
        // Capping at 24 hours keeps the seconds count well within time_t. For example, 1.5 ms
        // gives tv_sec 0 and tv_nsec 1500000. A negative timeout leaves the pointer null, which
        // means no limit.
        const Duration capped = std::min<Duration>(timeout, std::chrono::hours(24));
        const auto seconds = std::chrono::floor<std::chrono::seconds>(capped);
        limit.tv_sec = static_cast<time_t>(seconds.count());
        limit.tv_nsec = static_cast<long>((capped - seconds).count());
        limitPtr = &limit;
    }
    const int r = ::ppoll(fds.data(), fds.size(), limitPtr, nullptr);
    // An interrupted wait is not an error; it falls through as a round in which nothing reported.
    if (r < 0 && errno != EINTR) return lastError();
    // On a time-out or an interruption every revents is cleared, so results from the previous
    // round cannot be read as new.
    for (std::size_t i = 0; i < fds.size(); ++i) m_fds[i].revents = r > 0 ? fds[i].revents : 0;
    if (reported) *reported = r > 0 ? static_cast<std::size_t>(r) : 0;
    return err::Success;
}

bool Poller::readable(std::size_t slot) const {
    // A slot out of range reads as false. POLLHUP and POLLERR count as readable, so the reader
    // finds the end of stream or the error.
    return slot < m_fds.size() && (m_fds[slot].revents & (POLLIN | POLLHUP | POLLERR));
}

bool Poller::writable(std::size_t slot) const {
    return slot < m_fds.size() && (m_fds[slot].revents & (POLLOUT | POLLERR));
}

bool Poller::hungUp(std::size_t slot) const {
    return slot < m_fds.size() && (m_fds[slot].revents & (POLLHUP | POLLERR | POLLNVAL));
}

}  // namespace platform
