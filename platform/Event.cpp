/*
 * Backs each event with an eventfd whose counter is nonzero exactly while m_set is true. set()
 * writes 1 and raises the flag, and tryConsume() reads the counter to zero and lowers it, both
 * under m_mutex. Waiters poll the descriptors, then check the flag again, consuming an auto-reset
 * event, so one signal wakes at most one auto-reset waiter.
 */
#include "platform/Event.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "platform/Clock.h"

namespace platform {

Event::Event(Reset reset, bool initiallySet) : m_reset(reset) {
    m_fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_fd < 0) throw std::runtime_error("eventfd failed");
    if (initiallySet) set();
}

Event::~Event() {
    if (m_fd >= 0) ::close(m_fd);
}

void Event::set() {
    std::lock_guard lock(m_mutex);
    // A second set() is the same signal: returning here keeps the counter at 1.
    if (m_set.load(std::memory_order_relaxed)) return;
    const std::uint64_t one = 1;
    ssize_t n;
    do {
        n = ::write(m_fd, &one, sizeof one);
    } while (n < 0 && errno == EINTR);
    m_set.store(true, std::memory_order_release);
}

void Event::reset() {
    tryConsume();
}

bool Event::tryConsume() {
    std::lock_guard lock(m_mutex);
    if (!m_set.load(std::memory_order_relaxed)) return false;
    std::uint64_t value = 0;
    ssize_t n;
    // Without EFD_SEMAPHORE one read returns the whole counter and resets it to zero, which makes
    // the descriptor unreadable again.
    do {
        n = ::read(m_fd, &value, sizeof value);
    } while (n < 0 && errno == EINTR);
    m_set.store(false, std::memory_order_release);
    return true;
}

bool Event::wait(std::optional<std::chrono::milliseconds> timeout) {
    return waitAny({this}, timeout) == 0;
}

int Event::waitAny(std::initializer_list<Event*> events,
                   std::optional<std::chrono::milliseconds> timeout) {
    std::vector<pollfd> fds;
    fds.reserve(events.size());
    for (Event* e : events) fds.push_back(pollfd{e->fd(), POLLIN, 0});

    const bool forever = !timeout || timeout->count() < 0;
    // The deadline is fixed once, so restarts after EINTR, or after losing a signal to another
    // waiter, do not extend the wait.
    const Duration deadline = forever ? Duration::max() : systemClock().now() + Duration(*timeout);
    for (;;) {
        int waitMs = -1;
        if (!forever) {
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(deadline - systemClock().now());
            waitMs = left.count() < 0 ? 0 : static_cast<int>(left.count());
        }
        for (auto& p : fds) p.revents = 0;
        int r = ::poll(fds.data(), fds.size(), waitMs);
        if (r < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (r == 0) return -1;
        int index = 0;
        for (Event* e : events) {
            if (fds[index].revents & POLLIN) {
                // An auto-reset event may have been taken by another waiter meanwhile; a
                // manual one may have been reset. Either way the flag is read with acquire,
                // so that what the setter wrote before set() is seen by the waiter.
                if (e->isAutoReset() ? e->tryConsume() : e->isSet()) return index;
            }
            ++index;
        }
    }
}

}  // namespace platform
