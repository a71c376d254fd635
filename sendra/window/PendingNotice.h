#pragma once
// PendingNotice: the activity notices of one lamp, folded so that the window wakes at most
// once per hold-off for them. Every port write posts a transmit notice; on a fast link that
// is thousands a second, and each one woke the window's thread to restart a lamp that was
// lit already. The lamp looks the same when it is told only of the newest write now and
// then, as long as it is told before its blink runs out, and told of the last write at all.
//
// The window queues a notice when Offer says so, calls Take when it arrives, and, while
// Take hands out notices, calls Take again after each hold-off (shorter than the shortest
// blink). Offers in between only record their byte count. A Take that finds no offer since
// the last one makes the slot idle: the next Offer queues a notice again, so no write goes
// unshown.
//
// Thread safety: Offer from any thread; Take on the window's thread.

#include <atomic>
#include <cstdint>
#include <optional>

namespace sendra {

class PendingNotice {
public:
    // Records a notice's byte count; true when the caller must queue a notice (the slot
    // was idle).
    bool Offer(std::uintptr_t count) {
        m_count.store(count);
        return m_state.exchange(Offered) == Idle;
    }

    // The byte count of the newest notice offered since the last Take, which the window
    // blinks for and after which it holds off; none: the slot is idle again.
    std::optional<std::uintptr_t> Take() {
        int state = m_state.load();
        for (;;) {
            if (state == Offered) {
                // The count is read after the state changes: an offer racing this take
                // either shows here or leaves the slot offered for the next take.
                if (m_state.compare_exchange_weak(state, Holding)) return m_count.load();
            } else if (state == Holding) {
                if (m_state.compare_exchange_weak(state, Idle)) return std::nullopt;
            } else {
                return std::nullopt;
            }
        }
    }

private:
    enum : int { Idle, Offered, Holding };
    std::atomic<int> m_state{Idle};
    std::atomic<std::uintptr_t> m_count{0};
};

}  // namespace sendra
