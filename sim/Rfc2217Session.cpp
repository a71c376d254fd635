/*
 * Runs the server half of one RFC 2217 session. feed passes client bytes through the telnet
 * parser, and handle routes each item to a data request, the option negotiation or a COM-PORT
 * command. Requests collect what the caller must apply to the simulated line, and reply collects
 * the protocol answers to send back. The modem state is kept masked to CTS and DSR, and m_notified
 * holds the last state sent. setModemState therefore notifies only after a first notification, and
 * only for bits the client's mask passes.
 */
#include "sim/Rfc2217Session.h"

namespace sim {

namespace r = sendra::rfc2217;
namespace t = sendra::rfc2217::telnet;

namespace {

// Only these two lines are simulated, and every stored modem state is masked to them.
constexpr std::uint8_t kModemLines = r::modem::CTS | r::modem::DSR;
// Sent without its terminating NUL as the answer to a signature query.
constexpr char kSignature[] = "veltrix-sim";

const char* parityName(std::uint8_t p) {
    switch (p) {
        case r::parity::NONE:
            return "none";
        case r::parity::ODD:
            return "odd";
        case r::parity::EVEN:
            return "even";
        case r::parity::MARK:
            return "mark";
        case r::parity::SPACE:
            return "space";
    }
    // Reached for any parity code outside the five known ones; it is used only in a log note.
    return "?";
}

}  // namespace

Rfc2217Session::Rfc2217Session(int rate, std::uint8_t modem)
    : m_rate(rate), m_modem(modem & kModemLines) {
    // Only these three options are allowed in either direction.
    for (std::uint8_t o : {t::OPT_BINARY, t::OPT_SGA, t::OPT_COM_PORT}) {
        m_negotiator.allowLocal(o);
        m_negotiator.allowRemote(o);
    }
    // Text mode holds until the client's side turns binary; onNegotiation keeps this in step.
    m_parser.setBinary(false);
}

Rfc2217Session::Bytes Rfc2217Session::opening() {
    Bytes out;
    // Asks to send binary, for the client to send binary, and to enable SGA and COM-PORT on our
    // side, joined in that order.
    for (const Bytes& b :
         {m_negotiator.requestLocal(t::OPT_BINARY), m_negotiator.requestRemote(t::OPT_BINARY),
          m_negotiator.requestLocal(t::OPT_SGA), m_negotiator.requestLocal(t::OPT_COM_PORT)})
        out.insert(out.end(), b.begin(), b.end());
    return out;
}

// Either side having agreed to COM-PORT counts as active.
bool Rfc2217Session::comPortActive() const {
    return m_negotiator.remoteEnabled(t::OPT_COM_PORT) ||
           m_negotiator.localEnabled(t::OPT_COM_PORT);
}

void Rfc2217Session::feed(std::span<const std::uint8_t> in, Requests& requests, Bytes& reply) {
    // Until the client's side is binary, a negotiation decides how the bytes after it are
    // read (CR NUL or not), so those go through one by one.
    std::size_t i = 0;
    for (; i < in.size() && !m_negotiator.remoteEnabled(t::OPT_BINARY); ++i)
        handle(in.subspan(i, 1), requests, reply);
    // Once a byte has turned binary on, the rest goes to the parser in one piece.
    if (i < in.size()) handle(in.subspan(i), requests, reply);
}

void Rfc2217Session::handle(std::span<const std::uint8_t> in, Requests& requests, Bytes& reply) {
    std::vector<r::Item> items;
    m_parser.feed(in, items);
    for (const r::Item& item : items) {
        switch (item.kind) {
            case r::Item::Kind::Data:
                // Data items become requests in arrival order, interleaved with the setting
                // requests.
                requests.push_back({Request::Kind::Data, 0, item.bytes, {}});
                break;
            case r::Item::Kind::Negotiation:
                onNegotiation(item.verb, item.option, reply);
                break;
            case r::Item::Kind::Subnegotiation:
                if (item.isComPort())
                    onComPort(item.comPortCommand(), item.comPortValue(), requests, reply);
                break;
            case r::Item::Kind::Command:
                break;  // NOP, AYT and friends mean nothing here
        }
    }
}

void Rfc2217Session::onNegotiation(std::uint8_t verb, std::uint8_t option, Bytes& reply) {
    // Taken before the negotiation, so the first activation can be detected.
    const bool wasActive = comPortActive();
    const Bytes answer = m_negotiator.handle(verb, option);
    reply.insert(reply.end(), answer.begin(), answer.end());
    // Outside binary mode a CR travels as CR NUL; the parser undoes that.
    m_parser.setBinary(m_negotiator.remoteEnabled(t::OPT_BINARY));
    // A client reads CTS and DSR from notifications only: it gets the state at once.
    if (!wasActive && comPortActive()) notify(reply);
}

// Escaping follows whether our side sends binary, not the client's side.
void Rfc2217Session::appendData(Bytes& out, std::span<const std::uint8_t> data) const {
    r::appendData(out, data, m_negotiator.localEnabled(t::OPT_BINARY));
}

void Rfc2217Session::setModemState(std::uint8_t modem, Bytes& out) {
    m_modem = modem & kModemLines;
    // Until a first notification is sent there is nothing to compare against, so only the state is
    // stored.
    if (!comPortActive() || !m_notified) return;
    // Only changes in bits the client's mask passes trigger a notification; for example, mask 0
    // never notifies.
    if (((m_modem ^ *m_notified) & m_modemMask) != 0) notify(out);
}

void Rfc2217Session::notify(Bytes& out) {
    std::uint8_t value = m_modem;
    if (m_notified) {
        // Delta bits mark which line changed since the last notification; the first notification
        // carries none.
        if ((m_modem ^ *m_notified) & r::modem::CTS) value |= r::modem::DELTA_CTS;
        if ((m_modem ^ *m_notified) & r::modem::DSR) value |= r::modem::DELTA_DSR;
    }
    m_notified = m_modem;
    // The mask filters state bits and delta bits alike.
    const Bytes b = r::notifyModemState(value & m_modemMask);
    out.insert(out.end(), b.begin(), b.end());
}

void Rfc2217Session::onComPort(std::uint8_t command, std::span<const std::uint8_t> value,
                               Requests& req, Bytes& reply) {
    auto append = [&reply](const Bytes& b) { reply.insert(reply.end(), b.begin(), b.end()); };
    // An empty signature is a query and gets ours back; a non-empty one is the client's and is
    // only logged.
    if (command == r::SIGNATURE) {
        if (value.empty())
            append(r::comPortOption(
                r::SIGNATURE,
                std::span(reinterpret_cast<const std::uint8_t*>(kSignature), sizeof kSignature - 1),
                true));
        else
            note(req, "client signature " + std::string(value.begin(), value.end()));
        return;
    }
    if (command == r::NOTIFY_MODEMSTATE) {
        // A poll: the state as it is, without deltas.
        append(r::notifyModemState(m_modem & m_modemMask));
        return;
    }
    if (command == r::NOTIFY_LINESTATE) {
        // Reports both transmit registers empty, filtered by the client's line-state mask, which
        // starts at 0.
        append(r::notifyLineState((r::linestate::TX_SHIFT_EMPTY | r::linestate::TX_HOLD_EMPTY) &
                                  m_lineMask));
        return;
    }
    if (command == r::FLOWCONTROL_SUSPEND || command == r::FLOWCONTROL_RESUME) {
        // Only recorded; suspended() lets the caller hold data back.
        m_suspended = command == r::FLOWCONTROL_SUSPEND;
        return;
    }
    if (command == r::SET_BAUDRATE) {
        // A value shorter than four bytes is dropped without an answer.
        if (value.size() < 4) return;
        const std::uint32_t baud = r::decodeBaudrate(value);
        // A decoded 0 changes nothing and the current rate is answered. For example, 9600 sets the
        // rate, pushes a Rate request and echoes 9600.
        if (baud != 0) {
            m_rate = static_cast<int>(baud);
            push(req, Request::Kind::Rate, m_rate);
        }
        append(r::setBaudrate(static_cast<std::uint32_t>(m_rate), true));
        return;
    }
    // The remaining commands read a single byte, and an empty value is ignored.
    if (value.empty()) return;
    const std::uint8_t v = value[0];
    switch (command) {
        case r::SET_DATASIZE:
            onFormat(command, v, m_dataSize, req, reply);
            return;
        case r::SET_PARITY:
            onFormat(command, v, m_parity, req, reply);
            return;
        case r::SET_STOPSIZE:
            onFormat(command, v, m_stopSize, req, reply);
            return;
        case r::SET_CONTROL:
            onControl(v, req, reply);
            return;
        case r::SET_MODEMSTATE_MASK:
            m_modemMask = v;
            append(r::setModemStateMask(v, true));
            return;
        case r::SET_LINESTATE_MASK:
            m_lineMask = v;
            append(r::setLineStateMask(v, true));
            return;
        case r::PURGE_DATA:
            // Only valid purge codes reach the caller, but every code is echoed.
            if (v >= r::purge::RX && v <= r::purge::BOTH) push(req, Request::Kind::Purge, v);
            append(r::purgeData(v, true));
            return;
        default:
            note(req, "ignored COM-PORT command " + std::to_string(command));
    }
}

void Rfc2217Session::onFormat(std::uint8_t command, std::uint8_t value, std::uint8_t& current,
                              Requests& req, Bytes& reply) {
    // 0 asks for the setting; anything else sets it. The line model knows 8N1 only, so
    // other formats are noted: the cradle would not understand them.
    if (value != 0 && value != current) {
        current = value;
        if (command == r::SET_DATASIZE)
            note(req, "data bits " + std::to_string(value));
        else if (command == r::SET_PARITY)
            note(req, std::string("parity ") + parityName(value));
        else
            note(req, "stop size code " + std::to_string(value));
    }
    // The answer carries the value now in force, also for a query.
    const Bytes b = r::comPortOption(command, std::span(&current, 1), true);
    reply.insert(reply.end(), b.begin(), b.end());
}

void Rfc2217Session::push(Requests& r, Request::Kind kind, int value) {
    r.push_back({kind, value, {}, {}});
}

void Rfc2217Session::note(Requests& r, std::string text) {
    r.push_back({Request::Kind::Note, 0, {}, std::move(text)});
}

void Rfc2217Session::onControl(std::uint8_t value, Requests& req, Bytes& reply) {
    namespace c = r::control;
    // Set commands are echoed as given; the request cases below replace the answer with the
    // current state.
    std::uint8_t answer = value;
    switch (value) {
        case c::OUT_FLOW_REQUEST:
            answer = m_outFlow;
            break;
        case c::OUT_FLOW_NONE:
        case c::OUT_FLOW_XONXOFF:
        case c::OUT_FLOW_HARDWARE:
            m_outFlow = value;
            // The value is 1 only for hardware flow; XON/XOFF and none both send 0.
            push(req, Request::Kind::HardwareFlow, value == c::OUT_FLOW_HARDWARE);
            break;
        case c::BREAK_REQUEST:
            answer = m_break ? c::BREAK_ON : c::BREAK_OFF;
            break;
        case c::BREAK_ON:
        case c::BREAK_OFF:
            m_break = value == c::BREAK_ON;
            push(req, Request::Kind::Break, m_break);
            break;
        case c::DTR_REQUEST:
            answer = m_dtr ? c::DTR_ON : c::DTR_OFF;
            break;
        case c::DTR_ON:
        case c::DTR_OFF:
            m_dtr = value == c::DTR_ON;
            push(req, Request::Kind::Dtr, m_dtr);
            break;
        case c::RTS_REQUEST:
            answer = m_rts ? c::RTS_ON : c::RTS_OFF;
            break;
        case c::RTS_ON:
        case c::RTS_OFF:
            m_rts = value == c::RTS_ON;
            push(req, Request::Kind::Rts, m_rts);
            break;
        case c::IN_FLOW_REQUEST:
            answer = m_inFlow;
            break;
        case c::IN_FLOW_NONE:
        case c::IN_FLOW_XONXOFF:
        case c::IN_FLOW_HARDWARE:
            // Inbound flow is only stored for later queries, and no request is raised.
            m_inFlow = value;
            break;
        default:
            break;  // DCD/DSR flow control: agreed to, nothing to do on this line
    }
    const Bytes b = r::setControl(answer, true);
    reply.insert(reply.end(), b.begin(), b.end());
}

}  // namespace sim
