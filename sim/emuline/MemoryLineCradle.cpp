/*
 * Connects a CradleEmulator to the far end of a sendra::MemoryLine through one shared State that
 * holds the emulator, its mutex, the events and terminal bytes collected so far, and the single
 * wake-up it has asked the line for. Every entry point locks the mutex, tells the emulator what
 * happened at the line clock's current time, and then calls syncLocked. syncLocked advances the
 * emulator, writes its PC-bound bytes to the line, copies CTS and DSR, collects events and
 * terminal bytes, and books a wake-up for the emulator's next deadline. The line's hook and its
 * scheduled actions hold only weak pointers, so they do nothing once the State is gone.
 */
#include "sim/emuline/MemoryLineCradle.h"

#include <mutex>
#include <optional>
#include <utility>

namespace emu {

struct MemoryLineCradle::State : std::enable_shared_from_this<State> {
    State(sendra::MemoryLine& l, CradleConfig config)
        : line(l), cradle(std::move(config), l.clock().now()) {}

    // Under the lock: brings the cradle to the line's time and passes its outputs on.
    void syncLocked() {
        // The emulator is advanced before its outputs are taken, so that anything due by now is
        // included in this sync.
        cradle.advanceTo(line.clock().now());
        const std::vector<std::uint8_t> out = cradle.takeForPc();
        if (!out.empty()) line.write(out);
        // A modem line is set only when its level differs from the cradle's, so a sync that
        // changes nothing does not set it again.
        if (line.cts() != cradle.cts()) line.setCts(cradle.cts());
        if (line.dsr() != cradle.dsr()) line.setDsr(cradle.dsr());
        for (CradleEvent& e : cradle.takeEvents()) events.push_back(std::move(e));
        const std::vector<std::uint8_t> got = cradle.takeForTerminal();
        forTerminal.insert(forTerminal.end(), got.begin(), got.end());
        // Rescheduling comes last because the next deadline depends on the state the advance left
        // behind.
        scheduleLocked();
    }

    void scheduleLocked() {
        const std::optional<platform::Duration> due = cradle.nextDeadline();
        // A wake-up already booked at or before the new deadline will sync and reschedule when it
        // runs. For example, with 5 ms booked and 8 ms due, nothing is added; with 3 ms due, a
        // further action is booked at 3 ms.
        if (!due || (scheduled && *scheduled <= *due)) return;
        scheduled = due;
        std::weak_ptr<State> weak = weak_from_this();
        // The action captures only a weak pointer, so an action still on the line after this
        // object has gone does nothing.
        line.at(*due, [weak](sendra::MemoryLine&) {
            if (auto self = weak.lock()) {
                std::lock_guard lock(self->mutex);
                // This is cleared before the sync so that scheduleLocked can book the next
                // wake-up.
                self->scheduled.reset();
                self->syncLocked();
            }
        });
    }

    void onNear(const sendra::NearEvent& e) {
        std::lock_guard lock(mutex);
        const platform::Duration t = line.clock().now();
        switch (e.kind) {
            case sendra::NearEvent::Kind::Data:
                cradle.fromPc(t, e.bytes);
                break;
            case sendra::NearEvent::Kind::Rate:
                cradle.setPcRate(t, static_cast<int>(e.baud));
                break;
            // Each of these three kinds passes on the DTR and RTS levels carried by the event.
            case sendra::NearEvent::Kind::Opened:
            case sendra::NearEvent::Kind::Closed:
            case sendra::NearEvent::Kind::ModemLines:
                cradle.setDtr(t, e.dtr);
                cradle.setRts(t, e.rts);
                break;
        }
        // The sync runs after every near-end event, so the cradle's answers and modem lines reach
        // the line at once.
        syncLocked();
    }

    sendra::MemoryLine& line;
    mutable std::mutex mutex;
    CradleEmulator cradle;
    std::vector<CradleEvent> events;
    std::vector<std::uint8_t> forTerminal;
    std::optional<platform::Duration> scheduled;
    std::function<void(const sendra::NearEvent&)> observer;
};

MemoryLineCradle::MemoryLineCradle(sendra::MemoryLine& line, CradleConfig config)
    : m_state(std::make_shared<State>(line, std::move(config))) {
    std::weak_ptr<State> weak = m_state;
    // onNear takes the lock itself. The observer is copied under the lock and called after it is
    // released, so the observer may call back into this object.
    line.setHook([weak](const sendra::NearEvent& e) {
        auto self = weak.lock();
        if (!self) return;
        self->onNear(e);
        std::function<void(const sendra::NearEvent&)> observer;
        {
            std::lock_guard lock(self->mutex);
            observer = self->observer;
        }
        if (observer) observer(e);
    });
    // The first sync puts the cradle's initial CTS, DSR and first deadline into effect.
    std::lock_guard lock(m_state->mutex);
    m_state->syncLocked();
}

MemoryLineCradle::~MemoryLineCradle() {
    // An empty hook replaces ours. Scheduled actions still fail their weak lock once m_state is
    // destroyed.
    m_state->line.setHook({});
}

void MemoryLineCradle::setDocked(bool docked) {
    std::lock_guard lock(m_state->mutex);
    m_state->cradle.setDocked(m_state->line.clock().now(), docked);
    m_state->syncLocked();
}

void MemoryLineCradle::setBrokenCable(bool broken) {
    std::lock_guard lock(m_state->mutex);
    m_state->cradle.setBrokenCable(m_state->line.clock().now(), broken);
    m_state->syncLocked();
}

void MemoryLineCradle::terminalWrite(std::span<const std::uint8_t> bytes) {
    std::lock_guard lock(m_state->mutex);
    m_state->cradle.fromTerminal(m_state->line.clock().now(), bytes);
    m_state->syncLocked();
}

std::vector<std::uint8_t> MemoryLineCradle::takeForTerminal() {
    std::lock_guard lock(m_state->mutex);
    m_state->syncLocked();
    // The sync comes first so that bytes due by the current time are included. The exchange leaves
    // the buffer empty for the next call.
    return std::exchange(m_state->forTerminal, {});
}

std::vector<CradleEvent> MemoryLineCradle::takeEvents() {
    std::lock_guard lock(m_state->mutex);
    m_state->syncLocked();
    return std::exchange(m_state->events, {});
}

void MemoryLineCradle::setObserver(std::function<void(const sendra::NearEvent&)> observer) {
    std::lock_guard lock(m_state->mutex);
    m_state->observer = std::move(observer);
}

int MemoryLineCradle::cradleRate() const {
    std::lock_guard lock(m_state->mutex);
    // No sync happens here. The rate is reported as the cradle last held it.
    return m_state->cradle.cradleRate();
}

}  // namespace emu
