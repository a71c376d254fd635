#pragma once
// The access-server side of one RFC 2217 connection, without I/O: it takes the bytes the
// client sent and tells what the client asked for (data for the line, rate, DTR, RTS, flow
// control, purges), writes the answers the protocol requires, and turns CTS/DSR changes
// into notifications as far as the client's modem-state mask lets them through.
//
// Thread safety: none; one per connection.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sendra/serial/Rfc2217Codec.h"

namespace sim {

class Rfc2217Session {
public:
    using Bytes = sendra::rfc2217::Bytes;

    // What the client asked for, in the order it asked.
    struct Request {
        enum class Kind {
            Data,          // data: serial data, escapes undone
            Rate,          // value: the rate
            Dtr,           // value: 1 on, 0 off
            Rts,           // value: 1 on, 0 off
            Break,         // value: 1 on, 0 off
            HardwareFlow,  // value: 1 when outbound flow control is CTS, 0 otherwise
            Purge,         // value: sendra::rfc2217::purge::RX, TX or BOTH
            Note,          // note: a setting worth a log line
        };
        Kind kind = Kind::Data;
        int value = 0;
        Bytes data;
        std::string note;
    };
    using Requests = std::vector<Request>;

    // The port starts at `rate` with DTR and RTS on and no flow control; `modem` holds the
    // CTS and DSR bits (sendra::rfc2217::modem) as they are now.
    Rfc2217Session(int rate, std::uint8_t modem);

    // Our side of the option negotiation, sent when the client connects.
    Bytes opening();
    // Handles bytes from the client; answers are appended to `reply`.
    void feed(std::span<const std::uint8_t> in, Requests& requests, Bytes& reply);
    // Serial data towards the client, escaped.
    void appendData(Bytes& out, std::span<const std::uint8_t> data) const;
    // The line state now; a notification is appended when a bit the client watches changed.
    void setModemState(std::uint8_t modem, Bytes& out);

    bool comPortActive() const;
    // The client asked us to hold serial data back (FLOWCONTROL-SUSPEND).
    bool suspended() const { return m_suspended; }
    int rate() const { return m_rate; }
    bool dtr() const { return m_dtr; }
    bool rts() const { return m_rts; }

private:
    void handle(std::span<const std::uint8_t> in, Requests& requests, Bytes& reply);
    void onNegotiation(std::uint8_t verb, std::uint8_t option, Bytes& reply);
    void onComPort(std::uint8_t command, std::span<const std::uint8_t> value, Requests& r,
                   Bytes& reply);
    void onControl(std::uint8_t value, Requests& r, Bytes& reply);
    void onFormat(std::uint8_t command, std::uint8_t value, std::uint8_t& current, Requests& r,
                  Bytes& reply);
    static void push(Requests& r, Request::Kind kind, int value);
    static void note(Requests& r, std::string text);
    void notify(Bytes& out);

    sendra::rfc2217::Parser m_parser;
    sendra::rfc2217::Negotiator m_negotiator;
    int m_rate;
    std::uint8_t m_dataSize = 8;
    std::uint8_t m_parity = sendra::rfc2217::parity::NONE;
    std::uint8_t m_stopSize = sendra::rfc2217::stopsize::ONE;
    std::uint8_t m_outFlow = sendra::rfc2217::control::OUT_FLOW_NONE;
    std::uint8_t m_inFlow = sendra::rfc2217::control::IN_FLOW_NONE;
    bool m_dtr = true;
    bool m_rts = true;
    bool m_break = false;
    bool m_suspended = false;
    std::uint8_t m_modem;
    std::uint8_t m_modemMask = 0xFF;
    std::uint8_t m_lineMask = 0;
    std::optional<std::uint8_t> m_notified;  // last modem state sent
};

}  // namespace sim
