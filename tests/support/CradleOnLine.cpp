/*
 * Connects a CradleEmulator to a MemoryLine. The line's hook passes each near-end event to the
 * emulator under m_mutex and records the PC's bytes and DTR/RTS changes. pumpLocked then brings
 * the emulator to the line clock, writes its output to the line, copies CTS and DSR across and
 * schedules the next pump at the emulator's next deadline. The hook and the scheduled actions hold
 * only the shared Guard, whose self pointer the destructor clears under Guard::mutex, so a
 * callback that comes after destruction does nothing. The observer is called only after both
 * mutexes are released.
 */
#include "support/CradleOnLine.h"

#include <algorithm>
#include <utility>

namespace testsupport {

using platform::Duration;
using sendra::NearEvent;

CradleOnLine::CradleOnLine(sendra::MemoryLine& line, emu::CradleConfig config)
    : m_line(line),
      m_guard(std::make_shared<Guard>()),
      m_cradle(std::move(config), line.clock().now()) {
    m_guard->self = this;
    std::lock_guard lock(m_mutex);
    // Nothing is open yet: the PC's lines are off.
    m_cradle.setDtr(line.clock().now(), false);
    m_cradle.setRts(line.clock().now(), false);
    pumpLocked();
    // The observer is copied out while Guard::mutex and m_mutex are held and is called after both
    // are released, so it can call back into this object or the line without blocking on either
    // mutex.
    m_line.setHook([g = m_guard](const NearEvent& event) {
        std::function<void(const NearEvent&)> observer;
        {
            std::lock_guard alive(g->mutex);
            if (g->self) observer = g->self->onNearEvent(event);
        }
        if (observer) observer(event);
    });
}

CradleOnLine::~CradleOnLine() {
    // The hook is removed first. Taking Guard::mutex then waits for any hook or scheduled pump
    // already inside it, and any that run later find self null and return.
    m_line.setHook({});
    std::lock_guard alive(m_guard->mutex);
    m_guard->self = nullptr;
}

void CradleOnLine::setObserver(std::function<void(const NearEvent&)> observer) {
    std::lock_guard lock(m_mutex);
    m_observer = std::move(observer);
}

std::function<void(const NearEvent&)> CradleOnLine::onNearEvent(const NearEvent& event) {
    std::lock_guard lock(m_mutex);
    const Duration now = m_line.clock().now();
    // The emulator reaches the event's time before it sees the event.
    m_cradle.advanceTo(now);
    switch (event.kind) {
        case NearEvent::Kind::Opened:
        case NearEvent::Kind::Closed:
            break;
        case NearEvent::Kind::Data:
            for (std::uint8_t b : event.bytes) m_pcBytes.push_back({now, b});
            m_cradle.fromPc(now, event.bytes);
            break;
        case NearEvent::Kind::ModemLines:
            m_lineChanges.push_back({now, event.dtr, event.rts});
            m_cradle.setDtr(now, event.dtr);
            m_cradle.setRts(now, event.rts);
            break;
        case NearEvent::Kind::Rate:
            m_cradle.setPcRate(now, static_cast<int>(event.baud));
            break;
    }
    pumpLocked();
    return m_observer;
}

void CradleOnLine::pump() {
    std::lock_guard lock(m_mutex);
    pumpLocked();
}

void CradleOnLine::pumpLocked() {
    const Duration now = m_line.clock().now();
    m_cradle.advanceTo(now);
    const std::vector<std::uint8_t> out = m_cradle.takeForPc();
    if (!out.empty()) m_line.write(out);
    const std::vector<std::uint8_t> forTerminal = m_cradle.takeForTerminal();
    m_forTerminal.insert(m_forTerminal.end(), forTerminal.begin(), forTerminal.end());
    // m_cts and m_dsr hold the last values given to the line and start false, so the line is told
    // only about changes.
    if (m_cradle.cts() != m_cts) m_line.setCts(m_cts = m_cradle.cts());
    if (m_cradle.dsr() != m_dsr) m_line.setDsr(m_dsr = m_cradle.dsr());
    collectEventsLocked();

    // A pump whose time has come has run or is running now. For example, one set for 10 is
    // forgotten at 10, so a new deadline at 15 can be scheduled.
    if (m_scheduledAt && *m_scheduledAt <= now) m_scheduledAt.reset();
    const std::optional<Duration> next = m_cradle.nextDeadline();
    // No new action is added when a pending pump comes no later than the deadline. With one
    // pending at 20 and a deadline at 30, nothing is added because the pump at 20 schedules again.
    // A deadline at 15 adds an action at 15, and the one at 20 still runs.
    if (!next || (m_scheduledAt && *m_scheduledAt <= *next)) return;
    // Never at a time already past: the line would run the action again at once.
    m_scheduledAt = std::max(*next, now + Duration(1));
    m_line.at(*m_scheduledAt, [g = m_guard](sendra::MemoryLine&) {
        std::lock_guard alive(g->mutex);
        if (g->self) g->self->pump();
    });
}

void CradleOnLine::collectEventsLocked() {
    std::vector<emu::CradleEvent> more = m_cradle.takeEvents();
    m_events.insert(m_events.end(), std::make_move_iterator(more.begin()),
                    std::make_move_iterator(more.end()));
}

std::vector<CradleOnLine::PcByte> CradleOnLine::pcBytes() const {
    std::lock_guard lock(m_mutex);
    return m_pcBytes;
}

std::vector<std::uint8_t> CradleOnLine::pcData() const {
    std::lock_guard lock(m_mutex);
    std::vector<std::uint8_t> data;
    for (const PcByte& b : m_pcBytes) data.push_back(b.value);
    return data;
}

std::vector<CradleOnLine::LineChange> CradleOnLine::lineChanges() const {
    std::lock_guard lock(m_mutex);
    return m_lineChanges;
}

std::vector<emu::CradleEvent> CradleOnLine::events() const {
    std::lock_guard lock(m_mutex);
    return m_events;
}

std::vector<emu::CradleEvent> CradleOnLine::events(emu::CradleEvent::Type type) const {
    std::vector<emu::CradleEvent> out;
    for (emu::CradleEvent& e : events())
        if (e.type == type) out.push_back(std::move(e));
    return out;
}

// Only the records are cleared: bytes waiting for the terminal, the emulator's state and the
// scheduled pump stay.
void CradleOnLine::clearRecords() {
    std::lock_guard lock(m_mutex);
    m_pcBytes.clear();
    m_lineChanges.clear();
    m_events.clear();
}

int CradleOnLine::cradleRate() const {
    std::lock_guard lock(m_mutex);
    return m_cradle.cradleRate();
}

bool CradleOnLine::cts() const {
    std::lock_guard lock(m_mutex);
    return m_cradle.cts();
}

bool CradleOnLine::dsr() const {
    std::lock_guard lock(m_mutex);
    return m_cradle.dsr();
}

void CradleOnLine::setDocked(bool docked) {
    std::lock_guard lock(m_mutex);
    m_cradle.setDocked(m_line.clock().now(), docked);
    pumpLocked();
}

void CradleOnLine::setBrokenCable(bool broken) {
    std::lock_guard lock(m_mutex);
    m_cradle.setBrokenCable(m_line.clock().now(), broken);
    pumpLocked();
}

void CradleOnLine::fromTerminal(std::span<const std::uint8_t> bytes) {
    std::lock_guard lock(m_mutex);
    m_cradle.fromTerminal(m_line.clock().now(), bytes);
    pumpLocked();
}

// The pump runs first so bytes due by now are included. The exchange empties the buffer, so each
// byte is returned once.
std::vector<std::uint8_t> CradleOnLine::takeForTerminal() {
    std::lock_guard lock(m_mutex);
    pumpLocked();
    return std::exchange(m_forTerminal, {});
}

}  // namespace testsupport
