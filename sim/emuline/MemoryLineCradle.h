#pragma once
// The cradle emulator at the far end of the in-memory line, for tests of the cradle layer
// and the transfer engine without a real port: what the port writes reaches the cradle,
// the cradle's answers come back, its CTS and DSR drive the port's modem status, and the
// port's DTR, RTS and rate reach the cradle. The terminal side is scripted by the test.
//
// Time is the line's clock: on a platform::VirtualClock the cradle's own delays (the
// version reply, command time-outs, the IR adapter's programming pause) are scheduled on
// the line, so a port read waiting for them advances the clock to them.
//
// Thread safety: every member may be called from any thread; the line's hook and its
// scheduled actions may run on the port's threads.

#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "sendra/serial/MemoryLine.h"
#include "sim/emu/CradleEmulator.h"

namespace emu {

class MemoryLineCradle {
public:
    // Hooks a cradle built from `config` onto the line (the line's hook is replaced). The
    // line must outlive this object.
    MemoryLineCradle(sendra::MemoryLine& line, CradleConfig config);
    // Unhooks; actions still scheduled on the line then do nothing.
    ~MemoryLineCradle();
    MemoryLineCradle(const MemoryLineCradle&) = delete;
    MemoryLineCradle& operator=(const MemoryLineCradle&) = delete;

    void setDocked(bool docked);
    void setBrokenCable(bool broken);
    // The terminal sends bytes towards the PC now.
    void terminalWrite(std::span<const std::uint8_t> bytes);
    // What reached the terminal since the last call.
    std::vector<std::uint8_t> takeForTerminal();
    // What the cradle did since the last call (commands, rate changes, IR programming).
    std::vector<CradleEvent> takeEvents();
    int cradleRate() const;
    // Called on every near-end event after the cradle has seen it, on that thread and
    // without locks held, so a scripted terminal can answer at once; it may call the
    // line's far end and this object.
    void setObserver(std::function<void(const sendra::NearEvent&)> observer);

private:
    struct State;
    std::shared_ptr<State> m_state;
};

}  // namespace emu
