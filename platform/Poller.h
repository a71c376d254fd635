#pragma once
// One wait for many descriptors, for event loops: register the descriptors of this round,
// wait, then ask what each one reported.
//
// Thread safety: none.

#include <cstddef>
#include <vector>

#include "platform/Clock.h"
#include "platform/SysError.h"

namespace platform {

class Poller {
public:
    // Forgets the descriptors of the last round.
    void clear() { m_fds.clear(); }
    // Registers a descriptor for this round; returns its slot. A negative fd is ignored by
    // the wait and never reports anything.
    std::size_t add(int fd, bool wantRead, bool wantWrite = false);

    // Waits until a descriptor reports or the timeout passes (negative: no limit).
    // Returns the number of descriptors that reported (0 on time-out); an interrupted wait
    // reports 0. Fails only on a broken call (bad arguments).
    SysError wait(Duration timeout, std::size_t* reported = nullptr);

    bool readable(std::size_t slot) const;  // data, end of stream, or hang-up to read
    bool writable(std::size_t slot) const;
    bool hungUp(std::size_t slot) const;  // hang-up or error

private:
    struct Entry {
        int fd;
        short events;
        short revents;
    };
    std::vector<Entry> m_fds;
};

}  // namespace platform
