/*
 * Builds Telnet byte sequences and splits an incoming Telnet stream, with no I/O of its own. Every
 * encoder ends in appendData, which escapes 0xFF (and, outside binary mode, CR), and every
 * COM-PORT-OPTION builder wraps its command and value in subnegotiation. Parser::feed keeps its
 * state between calls, so input may be cut anywhere; it emits items in stream order. Negotiator
 * keeps a state per option for our side and the peer's side and returns the bytes the caller must
 * send; it never sends anything itself.
 */
#include "sendra/serial/Rfc2217Codec.h"

namespace sendra::rfc2217 {

using namespace telnet;

namespace {
constexpr std::uint8_t CR = 0x0D;
}

// Escapes one byte at a time: outside binary mode {0x0D, 0xFF} becomes {0x0D, 0x00, 0xFF, 0xFF},
// and in binary mode it becomes {0x0D, 0xFF, 0xFF}.
void appendData(Bytes& out, std::span<const std::uint8_t> data, bool binary) {
    for (std::uint8_t b : data) {
        out.push_back(b);
        if (b == IAC) out.push_back(IAC);
        if (b == CR && !binary) out.push_back(0);
    }
}

Bytes encodeData(std::span<const std::uint8_t> data, bool binary) {
    Bytes out;
    // One spare byte per 16 is only a guess at the escapes; more escapes just make the vector
    // grow.
    out.reserve(data.size() + data.size() / 16 + 1);
    appendData(out, data, binary);
    return out;
}

Bytes command(std::uint8_t verb, std::uint8_t option) {
    return Bytes{IAC, verb, option};
}

Bytes command(std::uint8_t verb) {
    return Bytes{IAC, verb};
}

Bytes subnegotiation(std::uint8_t option, std::span<const std::uint8_t> payload) {
    Bytes out{IAC, SB, option};
    // The payload is always escaped as binary, so a CR in it gets no NUL; only the doubled 0xFF
    // keeps payload bytes from being read as the closing IAC SE.
    appendData(out, payload, true);
    out.push_back(IAC);
    out.push_back(SE);
    return out;
}

Bytes comPortOption(std::uint8_t cmd, std::span<const std::uint8_t> value, bool fromServer) {
    Bytes payload;
    payload.reserve(value.size() + 1);
    // The server form of a command is its number plus SERVER_OFFSET, so SET_BAUDRATE (1) sent from
    // the server goes out as 101.
    payload.push_back(static_cast<std::uint8_t>(cmd + (fromServer ? SERVER_OFFSET : 0)));
    payload.insert(payload.end(), value.begin(), value.end());
    return subnegotiation(OPT_COM_PORT, payload);
}

namespace {
Bytes oneByteOption(std::uint8_t cmd, std::uint8_t value, bool fromServer) {
    const std::uint8_t v[1] = {value};
    return comPortOption(cmd, v, fromServer);
}
}  // namespace

Bytes setBaudrate(std::uint32_t baud, bool fromServer) {
    // Network byte order, most significant byte first: 9600 (0x2580) becomes {0x00, 0x00, 0x25,
    // 0x80}.
    const std::uint8_t v[4] = {
        static_cast<std::uint8_t>(baud >> 24), static_cast<std::uint8_t>(baud >> 16),
        static_cast<std::uint8_t>(baud >> 8), static_cast<std::uint8_t>(baud)};
    return comPortOption(SET_BAUDRATE, v, fromServer);
}

Bytes setDataSize(std::uint8_t bits, bool fromServer) {
    return oneByteOption(SET_DATASIZE, bits, fromServer);
}
Bytes setParity(std::uint8_t value, bool fromServer) {
    return oneByteOption(SET_PARITY, value, fromServer);
}
Bytes setStopSize(std::uint8_t value, bool fromServer) {
    return oneByteOption(SET_STOPSIZE, value, fromServer);
}
Bytes setControl(std::uint8_t value, bool fromServer) {
    return oneByteOption(SET_CONTROL, value, fromServer);
}
Bytes setModemStateMask(std::uint8_t mask, bool fromServer) {
    return oneByteOption(SET_MODEMSTATE_MASK, mask, fromServer);
}
Bytes setLineStateMask(std::uint8_t mask, bool fromServer) {
    return oneByteOption(SET_LINESTATE_MASK, mask, fromServer);
}
Bytes purgeData(std::uint8_t value, bool fromServer) {
    return oneByteOption(PURGE_DATA, value, fromServer);
}
Bytes notifyModemState(std::uint8_t state, bool fromServer) {
    return oneByteOption(NOTIFY_MODEMSTATE, state, fromServer);
}
Bytes notifyLineState(std::uint8_t state, bool fromServer) {
    return oneByteOption(NOTIFY_LINESTATE, state, fromServer);
}

std::uint32_t decodeBaudrate(std::span<const std::uint8_t> v) {
    // A value shorter than four bytes decodes to 0, the same as a request for the current rate;
    // bytes after the fourth are ignored.
    if (v.size() < 4) return 0;
    return (std::uint32_t{v[0]} << 24) | (std::uint32_t{v[1]} << 16) | (std::uint32_t{v[2]} << 8) |
           std::uint32_t{v[3]};
}

// --- Parser ---------------------------------------------------------------------------

void Parser::reset() {
    // Drops any half-read escape or subnegotiation; the binary flag is kept.
    m_state = State::Data;
    m_sb.clear();
}

void Parser::pushData(std::vector<Item>& out, std::uint8_t b) {
    // A byte joins the last item only when that item is Data. A run broken by an escaped 0xFF or a
    // dropped NUL therefore stays one item, while a command between two runs starts a new one.
    if (out.empty() || out.back().kind != Item::Kind::Data) out.push_back(Item{});
    out.back().bytes.push_back(b);
}

void Parser::feed(std::span<const std::uint8_t> in, std::vector<Item>& out) {
    for (std::size_t i = 0; i < in.size(); ++i) {
        const std::uint8_t b = in[i];
        switch (m_state) {
            // Exactly one byte after a CR is checked. A NUL is swallowed; any other byte, such as
            // the LF of CR LF, falls through and is handled as ordinary stream input.
            case State::AfterCr:
                m_state = State::Data;
                if (b == 0) break;
                [[fallthrough]];
            case State::Data:
                if (b == IAC) {
                    m_state = State::Iac;
                } else {
                    pushData(out, b);
                    // The binary flag is read at each CR, so a setBinary call between feeds
                    // applies from the next CR on.
                    if (b == CR && !m_binary) m_state = State::AfterCr;
                }
                break;
            case State::Iac:
                m_state = State::Data;
                // After IAC: a second IAC is a data 0xFF; 251 to 254 (WILL to DONT) wait for their
                // option byte; SB starts a subnegotiation; a stray SE is dropped; every other byte
                // becomes a Command item.
                if (b == IAC) {
                    pushData(out, b);
                } else if (b >= WILL) {
                    m_verb = b;
                    m_state = State::Option;
                } else if (b == SB) {
                    m_state = State::SbOption;
                } else if (b != SE) {
                    out.push_back(Item{Item::Kind::Command, b, 0, {}});
                }
                break;
            case State::Option:
                // The verb was saved in the state before, possibly in an earlier feed call.
                out.push_back(Item{Item::Kind::Negotiation, m_verb, b, {}});
                m_state = State::Data;
                break;
            case State::SbOption:
                m_sbOption = b;
                // Clearing here also makes the buffer usable again after an earlier std::move out
                // of it.
                m_sb.clear();
                m_state = State::SbData;
                break;
            case State::SbData:
                if (b == IAC) {
                    m_state = State::SbIac;
                } else if (m_sb.size() < kMaxSubnegotiation) {
                    m_sb.push_back(b);
                }
                break;
            case State::SbIac:
                if (b == IAC) {
                    if (m_sb.size() < kMaxSubnegotiation) m_sb.push_back(b);
                    m_state = State::SbData;
                    break;
                }
                out.push_back(Item{Item::Kind::Subnegotiation, SB, m_sbOption, std::move(m_sb)});
                // A moved-from vector is valid but unspecified, so it is cleared before it is used
                // again.
                m_sb.clear();
                m_state = State::Data;
                // Only IAC SE may end a subnegotiation; a peer that ends it with another
                // command gets that command handled as such.
                if (b != SE) {
                    // Stepping back makes the loop read this byte again in the Iac state: IAC SB
                    // 44 ... IAC WILL 1 gives the subnegotiation item, then a WILL 1 negotiation.
                    m_state = State::Iac;
                    --i;
                }
                break;
        }
    }
}

// --- Negotiator -----------------------------------------------------------------------

Bytes Negotiator::request(std::array<Q, 256>& states, std::uint8_t option, bool enable,
                          std::uint8_t yesVerb, std::uint8_t noVerb) {
    // A request goes out only from a settled opposite state. A fresh option asked on with
    // requestLocal moves from No to WantYes and returns IAC WILL option; a repeat returns nothing.
    Q& q = states[option];
    if (enable && q == Q::No) {
        q = Q::WantYes;
        return command(yesVerb, option);
    }
    if (!enable && q == Q::Yes) {
        q = Q::WantNo;
        return command(noVerb, option);
    }
    return {};
}

Bytes Negotiator::answer(std::array<Q, 256>& states, std::array<bool, 256>& refused,
                         const std::array<bool, 256>& allowed, std::uint8_t option, bool peerYes,
                         std::uint8_t yesVerb, std::uint8_t noVerb) {
    Q& q = states[option];
    if (peerYes) {
        switch (q) {
            case Q::No:
                // An unasked "yes" from the peer is refused with noVerb and leaves the state at No
                // when the option is not allowed; otherwise it is agreed and confirmed with
                // yesVerb.
                if (!allowed[option]) return command(noVerb, option);
                q = Q::Yes;
                return command(yesVerb, option);
            // The peer confirmed our request. Sending nothing here is what keeps the two sides
            // from looping.
            case Q::WantYes:
                q = Q::Yes;
                break;
            case Q::WantNo:
                q = Q::No;
                break;  // the peer answered our "no" with "yes"
            case Q::Yes:
                break;
        }
        return {};
    }
    switch (q) {
        case Q::No:
            break;
        // The peer turned off an option that was on. It must be acknowledged with noVerb, and it
        // counts as refused.
        case Q::Yes:
            q = Q::No;
            refused[option] = true;
            return command(noVerb, option);
        case Q::WantYes:
            // The peer refused our request; a refusal needs no answer.
            q = Q::No;
            refused[option] = true;
            break;
        case Q::WantNo:
            q = Q::No;
            break;
    }
    return {};
}

Bytes Negotiator::requestLocal(std::uint8_t option, bool enable) {
    return request(m_local, option, enable, WILL, WONT);
}

Bytes Negotiator::requestRemote(std::uint8_t option, bool enable) {
    return request(m_remote, option, enable, DO, DONT);
}

Bytes Negotiator::handle(std::uint8_t verb, std::uint8_t option) {
    // WILL and WONT are about the peer's side and are answered with DO or DONT. DO and DONT are
    // about our side and are answered with WILL or WONT. Any other verb gives no answer.
    switch (verb) {
        case WILL:
            return answer(m_remote, m_remoteRefused, m_allowRemote, option, true, DO, DONT);
        case WONT:
            return answer(m_remote, m_remoteRefused, m_allowRemote, option, false, DO, DONT);
        case DO:
            return answer(m_local, m_localRefused, m_allowLocal, option, true, WILL, WONT);
        case DONT:
            return answer(m_local, m_localRefused, m_allowLocal, option, false, WILL, WONT);
        default:
            return {};
    }
}

}  // namespace sendra::rfc2217
