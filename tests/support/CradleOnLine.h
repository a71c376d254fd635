#pragma once
// The cradle emulator at the far end of an in-memory line: what the near end (a CComm or
// port link opened through line.provider()) writes, and its rate and modem lines, reach the
// emulator at the line clock's time; the emulator's bytes, CTS and DSR come back at the time
// the emulator says, as scheduled actions of the line. On a virtual clock the whole
// dialogue with the cradle costs no real time.
//
// The terminal side is the test's: bytes the cradle passed on to a docked terminal are
// collected, and a test can send bytes from the terminal.
//
// Thread safety: every member may be called from any thread (the line's hook and its
// scheduled actions run on whichever thread touches the line).

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "sendra/serial/MemoryLine.h"
#include "sim/emu/CradleEmulator.h"

namespace testsupport {

class CradleOnLine {
public:
    struct PcByte {
        platform::Duration time{};
        std::uint8_t value = 0;
    };
    struct LineChange {
        platform::Duration time{};
        bool dtr = false;
        bool rts = false;
    };

    // Takes the line's hook; the line must outlive this object.
    CradleOnLine(sendra::MemoryLine& line, emu::CradleConfig config);
    ~CradleOnLine();
    CradleOnLine(const CradleOnLine&) = delete;
    CradleOnLine& operator=(const CradleOnLine&) = delete;

    // Called on every near-end event after the cradle has seen it (on that thread, without
    // locks held); it may call the line's far end and this object.
    void setObserver(std::function<void(const sendra::NearEvent&)> observer);

    // Everything the near end wrote, with the clock time of each write.
    std::vector<PcByte> pcBytes() const;
    std::vector<std::uint8_t> pcData() const;
    // Every change of the near end's DTR and RTS.
    std::vector<LineChange> lineChanges() const;
    // The emulator's events so far (collected, in order).
    std::vector<emu::CradleEvent> events() const;
    std::vector<emu::CradleEvent> events(emu::CradleEvent::Type type) const;
    void clearRecords();

    // The rate the cradle listens and sends at (emu::CradleEmulator::cradleRate()).
    int cradleRate() const;
    bool cts() const;
    bool dsr() const;

    void setDocked(bool docked);
    void setBrokenCable(bool broken);
    // Bytes a docked terminal sends towards the PC.
    void fromTerminal(std::span<const std::uint8_t> bytes);
    // Bytes that reached the terminal so far.
    std::vector<std::uint8_t> takeForTerminal();

    // Brings the emulator to the line clock's time and delivers what is due.
    void pump();

private:
    // What the line's hook and scheduled actions hold: they outlive this object in the line.
    struct Guard {
        std::mutex mutex;
        CradleOnLine* self = nullptr;
    };

    // Hands the event to the cradle; returns the observer to call after the locks are gone.
    std::function<void(const sendra::NearEvent&)> onNearEvent(const sendra::NearEvent& event);
    // With m_mutex held.
    void pumpLocked();
    void collectEventsLocked();

    sendra::MemoryLine& m_line;
    std::shared_ptr<Guard> m_guard;
    mutable std::mutex m_mutex;
    emu::CradleEmulator m_cradle;
    std::optional<platform::Duration> m_scheduledAt;
    std::vector<PcByte> m_pcBytes;
    std::vector<LineChange> m_lineChanges;
    std::vector<emu::CradleEvent> m_events;
    std::vector<std::uint8_t> m_forTerminal;
    std::function<void(const sendra::NearEvent&)> m_observer;
    bool m_cts = false;
    bool m_dsr = false;
};

}  // namespace testsupport
