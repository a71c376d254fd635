#pragma once
// Telnet and its Com Port Control option (RFC 854, RFC 1143, RFC 2217) as pure functions and
// state machines without I/O, shared by the network port client and the simulator's server.
// Thread safety: none; each connection owns its own parser and negotiator.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace sendra::rfc2217 {

using Bytes = std::vector<std::uint8_t>;

namespace telnet {
inline constexpr std::uint8_t SE = 240;
inline constexpr std::uint8_t NOP = 241;
inline constexpr std::uint8_t DM = 242;
inline constexpr std::uint8_t BRK = 243;
inline constexpr std::uint8_t IP = 244;
inline constexpr std::uint8_t AO = 245;
inline constexpr std::uint8_t AYT = 246;
inline constexpr std::uint8_t EC = 247;
inline constexpr std::uint8_t EL = 248;
inline constexpr std::uint8_t GA = 249;
inline constexpr std::uint8_t SB = 250;
inline constexpr std::uint8_t WILL = 251;
inline constexpr std::uint8_t WONT = 252;
inline constexpr std::uint8_t DO = 253;
inline constexpr std::uint8_t DONT = 254;
inline constexpr std::uint8_t IAC = 255;

inline constexpr std::uint8_t OPT_BINARY = 0;
inline constexpr std::uint8_t OPT_ECHO = 1;
inline constexpr std::uint8_t OPT_SGA = 3;
inline constexpr std::uint8_t OPT_COM_PORT = 44;
}  // namespace telnet

// COM-PORT-OPTION commands as a client sends them; a server answers and notifies with the
// same number plus SERVER_OFFSET.
enum Command : std::uint8_t {
    SIGNATURE = 0,
    SET_BAUDRATE = 1,
    SET_DATASIZE = 2,
    SET_PARITY = 3,
    SET_STOPSIZE = 4,
    SET_CONTROL = 5,
    NOTIFY_LINESTATE = 6,
    NOTIFY_MODEMSTATE = 7,
    FLOWCONTROL_SUSPEND = 8,
    FLOWCONTROL_RESUME = 9,
    SET_LINESTATE_MASK = 10,
    SET_MODEMSTATE_MASK = 11,
    PURGE_DATA = 12,
};
inline constexpr std::uint8_t SERVER_OFFSET = 100;

// SET-CONTROL values.
namespace control {
inline constexpr std::uint8_t OUT_FLOW_REQUEST = 0;
inline constexpr std::uint8_t OUT_FLOW_NONE = 1;
inline constexpr std::uint8_t OUT_FLOW_XONXOFF = 2;
inline constexpr std::uint8_t OUT_FLOW_HARDWARE = 3;
inline constexpr std::uint8_t BREAK_REQUEST = 4;
inline constexpr std::uint8_t BREAK_ON = 5;
inline constexpr std::uint8_t BREAK_OFF = 6;
inline constexpr std::uint8_t DTR_REQUEST = 7;
inline constexpr std::uint8_t DTR_ON = 8;
inline constexpr std::uint8_t DTR_OFF = 9;
inline constexpr std::uint8_t RTS_REQUEST = 10;
inline constexpr std::uint8_t RTS_ON = 11;
inline constexpr std::uint8_t RTS_OFF = 12;
inline constexpr std::uint8_t IN_FLOW_REQUEST = 13;
inline constexpr std::uint8_t IN_FLOW_NONE = 14;
inline constexpr std::uint8_t IN_FLOW_XONXOFF = 15;
inline constexpr std::uint8_t IN_FLOW_HARDWARE = 16;
}  // namespace control

// NOTIFY-MODEMSTATE bits.
namespace modem {
inline constexpr std::uint8_t CD = 0x80;
inline constexpr std::uint8_t RI = 0x40;
inline constexpr std::uint8_t DSR = 0x20;
inline constexpr std::uint8_t CTS = 0x10;
inline constexpr std::uint8_t DELTA_CD = 0x08;
inline constexpr std::uint8_t RI_TRAILING_EDGE = 0x04;
inline constexpr std::uint8_t DELTA_DSR = 0x02;
inline constexpr std::uint8_t DELTA_CTS = 0x01;
}  // namespace modem

// NOTIFY-LINESTATE bits.
namespace linestate {
inline constexpr std::uint8_t TIMEOUT = 0x80;
inline constexpr std::uint8_t TX_SHIFT_EMPTY = 0x40;
inline constexpr std::uint8_t TX_HOLD_EMPTY = 0x20;
inline constexpr std::uint8_t BREAK = 0x10;
inline constexpr std::uint8_t FRAMING = 0x08;
inline constexpr std::uint8_t PARITY = 0x04;
inline constexpr std::uint8_t OVERRUN = 0x02;
inline constexpr std::uint8_t DATA_READY = 0x01;
}  // namespace linestate

namespace parity {
inline constexpr std::uint8_t REQUEST = 0;
inline constexpr std::uint8_t NONE = 1;
inline constexpr std::uint8_t ODD = 2;
inline constexpr std::uint8_t EVEN = 3;
inline constexpr std::uint8_t MARK = 4;
inline constexpr std::uint8_t SPACE = 5;
}  // namespace parity

namespace stopsize {
inline constexpr std::uint8_t REQUEST = 0;
inline constexpr std::uint8_t ONE = 1;
inline constexpr std::uint8_t TWO = 2;
inline constexpr std::uint8_t ONE_AND_HALF = 3;
}  // namespace stopsize

// PURGE-DATA values, seen from the server's serial port.
namespace purge {
inline constexpr std::uint8_t RX = 1;
inline constexpr std::uint8_t TX = 2;
inline constexpr std::uint8_t BOTH = 3;
}  // namespace purge

// --- Encoding -------------------------------------------------------------------------

// Appends data so that it travels as data: every 0xFF doubled; outside binary mode a CR
// is followed by NUL.
void appendData(Bytes& out, std::span<const std::uint8_t> data, bool binary = true);
Bytes encodeData(std::span<const std::uint8_t> data, bool binary = true);

// IAC verb option (WILL, WONT, DO, DONT); or IAC verb for the option-less commands.
Bytes command(std::uint8_t verb, std::uint8_t option);
Bytes command(std::uint8_t verb);

// IAC SB option payload IAC SE, with every 0xFF of the payload doubled.
Bytes subnegotiation(std::uint8_t option, std::span<const std::uint8_t> payload);

// A COM-PORT-OPTION subnegotiation; fromServer adds SERVER_OFFSET to the command.
Bytes comPortOption(std::uint8_t command, std::span<const std::uint8_t> value,
                    bool fromServer = false);
Bytes setBaudrate(std::uint32_t baud, bool fromServer = false);  // 0 asks for the current rate
Bytes setDataSize(std::uint8_t bits, bool fromServer = false);
Bytes setParity(std::uint8_t value, bool fromServer = false);
Bytes setStopSize(std::uint8_t value, bool fromServer = false);
Bytes setControl(std::uint8_t value, bool fromServer = false);
Bytes setModemStateMask(std::uint8_t mask, bool fromServer = false);
Bytes setLineStateMask(std::uint8_t mask, bool fromServer = false);
Bytes purgeData(std::uint8_t value, bool fromServer = false);
// Server notifications; a client may send an empty NOTIFY-MODEMSTATE to ask for the state.
Bytes notifyModemState(std::uint8_t state, bool fromServer = true);
Bytes notifyLineState(std::uint8_t state, bool fromServer = true);

// The four-byte network-order rate of SET-BAUDRATE; 0 when the value is shorter.
std::uint32_t decodeBaudrate(std::span<const std::uint8_t> value);

// --- Decoding -------------------------------------------------------------------------

// One piece of the incoming stream, in stream order.
struct Item {
    enum class Kind {
        Data,            // bytes: the data, with escapes undone
        Negotiation,     // verb: WILL/WONT/DO/DONT, option
        Subnegotiation,  // option, bytes: the payload with escapes undone
        Command,         // verb: any other Telnet command (NOP, BRK, AYT, ...)
    };
    Kind kind = Kind::Data;
    std::uint8_t verb = 0;
    std::uint8_t option = 0;
    Bytes bytes;

    // For a COM-PORT-OPTION subnegotiation: its command byte and the value after it.
    bool isComPort() const {
        return kind == Kind::Subnegotiation && option == telnet::OPT_COM_PORT && !bytes.empty();
    }
    std::uint8_t comPortCommand() const { return bytes.empty() ? 0 : bytes[0]; }
    std::span<const std::uint8_t> comPortValue() const {
        return bytes.empty() ? std::span<const std::uint8_t>()
                             : std::span<const std::uint8_t>(bytes).subspan(1);
    }
};

// Incremental stream splitter: bytes may arrive cut anywhere, even inside an escape or a
// subnegotiation. Consecutive data bytes are merged into one Data item.
class Parser {
public:
    // Subnegotiation payloads longer than this are cut (the rest is dropped) so that a
    // misbehaving peer cannot make us buffer without end.
    static constexpr std::size_t kMaxSubnegotiation = 1024;

    // Outside binary mode a NUL after CR is dropped.
    void setBinary(bool binary) { m_binary = binary; }
    void feed(std::span<const std::uint8_t> in, std::vector<Item>& out);
    void reset();

private:
    enum class State { Data, Iac, Option, SbOption, SbData, SbIac, AfterCr };
    void pushData(std::vector<Item>& out, std::uint8_t b);

    State m_state = State::Data;
    std::uint8_t m_verb = 0;
    std::uint8_t m_sbOption = 0;
    Bytes m_sb;
    bool m_binary = true;
};

// Option negotiation without loops (the "Q method" of RFC 1143, without its queue bits).
// Each side of each option is off, on, or waiting for the answer to our request.
class Negotiator {
public:
    // Options we agree to enable on our side when asked (DO), and options we let the peer
    // enable on its side (WILL). Everything else is refused.
    void allowLocal(std::uint8_t option) { m_allowLocal[option] = true; }
    void allowRemote(std::uint8_t option) { m_allowRemote[option] = true; }

    // Asks to enable (or disable) an option on our side (WILL/WONT) or the peer's side
    // (DO/DONT); empty when the option is already in, or on its way to, that state.
    Bytes requestLocal(std::uint8_t option, bool enable = true);
    Bytes requestRemote(std::uint8_t option, bool enable = true);

    // Handles a WILL, WONT, DO or DONT of the peer; returns the answer to send (may be
    // empty: requests for the current state are not answered).
    Bytes handle(std::uint8_t verb, std::uint8_t option);

    bool localEnabled(std::uint8_t option) const { return m_local[option] == Q::Yes; }
    bool remoteEnabled(std::uint8_t option) const { return m_remote[option] == Q::Yes; }
    // True when the peer refused a request of ours (or turned the option off).
    bool localRefused(std::uint8_t option) const { return m_localRefused[option]; }
    bool remoteRefused(std::uint8_t option) const { return m_remoteRefused[option]; }

private:
    enum class Q : std::uint8_t { No, Yes, WantNo, WantYes };
    static Bytes request(std::array<Q, 256>& states, std::uint8_t option, bool enable,
                         std::uint8_t yesVerb, std::uint8_t noVerb);
    static Bytes answer(std::array<Q, 256>& states, std::array<bool, 256>& refused,
                        const std::array<bool, 256>& allowed, std::uint8_t option, bool peerYes,
                        std::uint8_t yesVerb, std::uint8_t noVerb);

    std::array<Q, 256> m_local{};   // our side: WILL/WONT sent, DO/DONT received
    std::array<Q, 256> m_remote{};  // peer's side: DO/DONT sent, WILL/WONT received
    std::array<bool, 256> m_allowLocal{};
    std::array<bool, 256> m_allowRemote{};
    std::array<bool, 256> m_localRefused{};
    std::array<bool, 256> m_remoteRefused{};
};

}  // namespace sendra::rfc2217
