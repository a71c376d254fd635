#include "platform/Poller.h"

#include <poll.h>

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
    int ms = -1;
    if (timeout.count() >= 0) {
        // Round up, so that a deadline a fraction of a millisecond away is not busy-waited.
        const auto rounded = std::chrono::ceil<std::chrono::milliseconds>(timeout).count();
        ms = static_cast<int>(std::min<long long>(rounded, 24LL * 3600 * 1000));
    }
    const int r = ::poll(fds.data(), fds.size(), ms);
    if (r < 0 && errno != EINTR) return lastError();
    for (std::size_t i = 0; i < fds.size(); ++i) m_fds[i].revents = r > 0 ? fds[i].revents : 0;
    if (reported) *reported = r > 0 ? static_cast<std::size_t>(r) : 0;
    return err::Success;
}

bool Poller::readable(std::size_t slot) const {
    return slot < m_fds.size() && (m_fds[slot].revents & (POLLIN | POLLHUP | POLLERR));
}

bool Poller::writable(std::size_t slot) const {
    return slot < m_fds.size() && (m_fds[slot].revents & (POLLOUT | POLLERR));
}

bool Poller::hungUp(std::size_t slot) const {
    return slot < m_fds.size() && (m_fds[slot].revents & (POLLHUP | POLLERR | POLLNVAL));
}

}  // namespace platform
