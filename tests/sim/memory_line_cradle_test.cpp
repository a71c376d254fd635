// The cradle emulator behind sendra's port on the in-memory line, on a virtual clock: the
// cradle layer's view of a cradle, without real ports and without real waiting.
#include <gtest/gtest.h>

#include <string>

#include "sendra/serial/Comm.h"
#include "sendra/serial/MemoryLine.h"
#include "sim/emuline/MemoryLineCradle.h"

using namespace std::chrono_literals;
using namespace sendra;

namespace {

// Every pause in these tests advances the virtual clock shared by the in-memory line, so
// timing-dependent cradle behaviour runs without real waiting. The cradle emulator sits on that
// line, and the port reaches it through the line's device provider.
class CradleOnMemoryLine : public ::testing::Test {
protected:
    // The ASSERTs here return only from this helper, so a failed open still lets the calling test
    // go on. RTS is enabled before the port opens.
    void open(emu::CradleConfig config, DWORD baud) {
        cradle = std::make_unique<emu::MemoryLineCradle>(line, std::move(config));
        comm.SetDeviceProvider(&line.provider());
        comm.SetPortName("COM1");
        {
            DCB dcb = comm.Dcb();
            dcb.BaudRate = baud;
            dcb.fRtsControl = RTS_CONTROL_ENABLE;
            comm.SetDcb(dcb);
        }
        ASSERT_TRUE(comm.Open()) << comm.LastError();
        ASSERT_TRUE(comm.SetReadTimeouts(100, 0, 100));
    }
    void setBaud(DWORD baud) {
        {
            DCB dcb = comm.Dcb();
            dcb.BaudRate = baud;
            comm.SetDcb(dcb);
        }
        // The port is already open, so the changed DCB is pushed to it with ApplySettings.
        ASSERT_TRUE(comm.ApplySettings());
    }
    // Escape prefix with 110 ms of silence before and after it and 5 ms after every byte.
    void command(std::string_view letters) {
        clock.sleepFor(110ms);
        for (char c : std::string_view("\x1bZMT")) {
            comm.WriteByte(static_cast<std::uint8_t>(c));
            clock.sleepFor(5ms);
        }
        clock.sleepFor(110ms);
        for (char c : letters) {
            comm.WriteByte(static_cast<std::uint8_t>(c));
            clock.sleepFor(5ms);
        }
    }
    // Reads up to 19 bytes into a zeroed 20-byte buffer and returns exactly the bytes received, so
    // a garbled or missing reply never equals "V2.10".
    std::string query() {
        command("V");
        char reply[20] = {};
        const DWORD got = comm.Read(reply, 19);
        return std::string(reply, got);
    }
    DWORD modemStatus() {
        DWORD s = 0;
        comm.GetCommModemStatus(s);
        // Only CTS and DSR are kept, so other status bits cannot change the comparisons.
        return s & (MS_CTS_ON | MS_DSR_ON);
    }

    platform::VirtualClock clock;
    MemoryLine line{clock};
    std::unique_ptr<emu::MemoryLineCradle> cradle;
    CComm comm;
};

emu::CradleConfig legacyAt(int rate) {
    emu::CradleConfig c;
    c.kind = emu::CradleKind::Legacy;
    c.rate = rate;
    return c;
}

}  // namespace

TEST_F(CradleOnMemoryLine, LegacyFoundAt19200AndMovedTo115200) {
    // The port opens at 9600 while the cradle runs at 19200, so the first query cannot be read
    // correctly. Matching the rate makes it succeed.
    open(legacyAt(19200), 9600);
    EXPECT_EQ(modemStatus(), MS_CTS_ON | MS_DSR_ON);
    EXPECT_NE(query(), "V2.10");
    setBaud(19200);
    const platform::Duration before = clock.now();
    EXPECT_EQ(query(), "V2.10");
    // The dialogue's own pauses passed on the virtual clock: 110 + 4 x 5 + 110 + 5 ms.
    EXPECT_GE(clock.now() - before, 245ms);

    // After "B9" the cradle reports a rate command of 115200 and runs at that rate, and the PC
    // must follow before the next query is understood.
    command("B9");
    setBaud(115200);
    EXPECT_EQ(query(), "V2.10");
    bool moved = false;
    for (const emu::CradleEvent& e : cradle->takeEvents())
        moved |= e.type == emu::CradleEvent::Type::RateCommand && e.value == 115200;
    EXPECT_TRUE(moved);
    EXPECT_EQ(cradle->cradleRate(), 115200);
}

TEST_F(CradleOnMemoryLine, DockingAndCableShowInTheModemStatus) {
    open(legacyAt(9600), 9600);
    // Undocking drops DSR but leaves CTS. A broken cable drops both, and restoring both brings
    // back the full status.
    cradle->setDocked(false);
    EXPECT_EQ(modemStatus(), MS_CTS_ON);
    cradle->setBrokenCable(true);
    EXPECT_EQ(modemStatus(), 0u);
    cradle->setBrokenCable(false);
    cradle->setDocked(true);
    EXPECT_EQ(modemStatus(), MS_CTS_ON | MS_DSR_ON);
    // Data for the terminal passes; the terminal's answer comes back.
    ASSERT_TRUE(comm.Write("C", 1));
    EXPECT_EQ(cradle->takeForTerminal(), std::vector<std::uint8_t>{'C'});
    const std::uint8_t ack = 0x06;
    // The terminal's reply travels back through the cradle to the port.
    cradle->terminalWrite(std::span(&ack, 1));
    char got = 0;
    EXPECT_EQ(comm.Read(&got, 1), 1u);
    EXPECT_EQ(got, 0x06);
}

TEST_F(CradleOnMemoryLine, IrAdapterProgrammedThroughTheModemLines) {
    emu::CradleConfig c;
    c.kind = emu::CradleKind::IrAdapter;
    open(c, 57600);
    // Both lines are raised, then after 101 ms one DTR pulse and two RTS pulses follow with 1 ms
    // between edges. After that, data reaches the terminal and the cradle stays at the port's
    // 57600.
    ASSERT_TRUE(comm.EscapeCommFunction(SETRTS));
    ASSERT_TRUE(comm.EscapeCommFunction(SETDTR));
    clock.sleepFor(100ms);
    clock.sleepFor(1ms);
    ASSERT_TRUE(comm.EscapeCommFunction(CLRDTR));
    clock.sleepFor(1ms);
    ASSERT_TRUE(comm.EscapeCommFunction(SETDTR));
    for (int i = 0; i < 2; ++i) {
        clock.sleepFor(1ms);
        ASSERT_TRUE(comm.EscapeCommFunction(CLRRTS));
        clock.sleepFor(1ms);
        ASSERT_TRUE(comm.EscapeCommFunction(SETRTS));
    }
    clock.sleepFor(1ms);
    ASSERT_TRUE(comm.Write("x", 1));
    EXPECT_EQ(cradle->takeForTerminal(), std::vector<std::uint8_t>{'x'});
    EXPECT_EQ(cradle->cradleRate(), 57600);
}
