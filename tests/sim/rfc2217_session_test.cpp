/*
 * Checks the server's RFC 2217 session against a client built from the shared codec. Each exchange
 * feeds client bytes to the session. The session returns port requests (data, rate, lines, flow,
 * purge) and reply bytes, and the client's parser turns those reply bytes back into items.
 * Connected performs the opening negotiation that most tests start from. The tests cover
 * modem-state notices and their mask, the order of requests and echoes, escaping of outgoing data,
 * and CR NUL handling before binary mode.
 */
#include <gtest/gtest.h>

#include <vector>

#include "sendra/serial/Rfc2217Codec.h"
#include "sim/Rfc2217Session.h"

namespace r = sendra::rfc2217;
namespace t = sendra::rfc2217::telnet;
using sim::Rfc2217Session;
using Kind = Rfc2217Session::Request::Kind;

namespace {

// The client's half, built from the shared codec: what it sends, and what it makes of the
// server's answers.
struct Client {
    // The parser is kept across calls to take. Items pile up over every answer, so tests clear
    // them to look only at later answers.
    r::Parser parser;
    std::vector<r::Item> items;

    void take(const r::Bytes& fromServer) { parser.feed(fromServer, items); }
    // Server answers carry the command number plus SERVER_OFFSET, so callers pass that sum to pick
    // the server's replies to one command.
    std::vector<r::Item> comPort(std::uint8_t command) const {
        std::vector<r::Item> out;
        for (const r::Item& i : items)
            if (i.isComPort() && i.comPortCommand() == command) out.push_back(i);
        return out;
    }
};

// Concatenates the parts in order, so several messages reach the session in a single feed call.
r::Bytes join(std::initializer_list<r::Bytes> parts) {
    r::Bytes out;
    for (const r::Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The server starts at 9600 with CTS and DSR up. The constructor hands its opening bytes to the
// client, then sends WILL COM-PORT, DO BINARY and WILL BINARY in one chunk.
struct Connected {
    Rfc2217Session server{9600, r::modem::CTS | r::modem::DSR};
    Client client;
    Rfc2217Session::Requests requests;

    Connected() {
        client.take(server.opening());
        send(join({r::command(t::WILL, t::OPT_COM_PORT), r::command(t::DO, t::OPT_BINARY),
                   r::command(t::WILL, t::OPT_BINARY)}));
    }
    // Every reply the session produces for this chunk goes to the client at once. Requests are
    // appended, never cleared.
    void send(const r::Bytes& bytes) {
        r::Bytes reply;
        server.feed(bytes, requests, reply);
        client.take(reply);
    }
};

}  // namespace

TEST(Rfc2217Session, NegotiatesAndTellsTheModemStateAtOnce) {
    Connected c;
    EXPECT_TRUE(c.server.comPortActive());
    // Exactly one modem-state notice follows the negotiation, carrying the state given to the
    // constructor.
    auto notes = c.client.comPort(r::NOTIFY_MODEMSTATE + r::SERVER_OFFSET);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].comPortValue()[0], r::modem::CTS | r::modem::DSR);
    // Options the server has no use for are refused.
    c.send(r::command(t::DO, t::OPT_ECHO));
    bool refused = false;
    for (const r::Item& i : c.client.items)
        refused |=
            i.kind == r::Item::Kind::Negotiation && i.verb == t::WONT && i.option == t::OPT_ECHO;
    EXPECT_TRUE(refused);
}

TEST(Rfc2217Session, SettingsAreEchoedAndRequestedInOrder) {
    Connected c;
    // Nine messages in one chunk: data with two 0xFF bytes, six settings, and three queries (rate
    // 0, DTR_REQUEST, data size 0). Only the first six become requests, so the queries add none
    // and the count is 6.
    c.send(join({r::encodeData(std::vector<std::uint8_t>{0xFF, 'a', 0xFF}), r::setBaudrate(19200),
                 r::setControl(r::control::DTR_OFF), r::setControl(r::control::RTS_OFF),
                 r::setControl(r::control::OUT_FLOW_HARDWARE), r::purgeData(r::purge::RX),
                 r::setBaudrate(0), r::setControl(r::control::DTR_REQUEST), r::setDataSize(0)}));
    ASSERT_EQ(c.requests.size(), 6u);
    EXPECT_EQ(c.requests[0].kind, Kind::Data);
    EXPECT_EQ(c.requests[0].data, (r::Bytes{0xFF, 'a', 0xFF}));
    EXPECT_EQ(c.requests[1].kind, Kind::Rate);
    EXPECT_EQ(c.requests[1].value, 19200);
    EXPECT_EQ(c.requests[2].kind, Kind::Dtr);
    EXPECT_EQ(c.requests[2].value, 0);
    EXPECT_EQ(c.requests[3].kind, Kind::Rts);
    EXPECT_EQ(c.requests[4].kind, Kind::HardwareFlow);
    EXPECT_EQ(c.requests[4].value, 1);
    EXPECT_EQ(c.requests[5].kind, Kind::Purge);

    // Two rate answers: the echo of 19200 and the answer to the rate-0 query, which reports the
    // rate now set.
    auto rates = c.client.comPort(r::SET_BAUDRATE + r::SERVER_OFFSET);
    ASSERT_EQ(rates.size(), 2u);
    EXPECT_EQ(r::decodeBaudrate(rates[0].comPortValue()), 19200u);
    EXPECT_EQ(r::decodeBaudrate(rates[1].comPortValue()), 19200u);  // the request for it
    auto controls = c.client.comPort(r::SET_CONTROL + r::SERVER_OFFSET);
    // Three echoes (DTR_OFF, RTS_OFF, OUT_FLOW_HARDWARE), then the answer to DTR_REQUEST, which
    // reports DTR as off.
    ASSERT_EQ(controls.size(), 4u);
    EXPECT_EQ(controls[0].comPortValue()[0], r::control::DTR_OFF);
    EXPECT_EQ(controls[3].comPortValue()[0], r::control::DTR_OFF);  // state asked for
    auto sizes = c.client.comPort(r::SET_DATASIZE + r::SERVER_OFFSET);
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(sizes[0].comPortValue()[0], 8);
}

TEST(Rfc2217Session, ModemChangesAreNotifiedWithDeltasThroughTheMask) {
    Connected c;
    c.client.items.clear();
    r::Bytes out;
    // The state goes from CTS|DSR to CTS. The notice holds the new state plus the delta bit of the
    // line that changed.
    c.server.setModemState(r::modem::CTS, out);  // DSR drops
    c.client.take(out);
    auto n = c.client.comPort(r::NOTIFY_MODEMSTATE + r::SERVER_OFFSET);
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].comPortValue()[0], r::modem::CTS | r::modem::DELTA_DSR);

    // A client that watches DSR only hears nothing of CTS.
    c.send(r::setModemStateMask(r::modem::DSR | r::modem::DELTA_DSR));
    c.client.items.clear();
    out.clear();
    // With the mask set to DSR and its delta, the change CTS to 0 touches only CTS, so no bytes
    // are produced. The next change, 0 to DSR, is reported.
    c.server.setModemState(0, out);
    EXPECT_TRUE(out.empty());
    c.server.setModemState(r::modem::DSR, out);
    c.client.take(out);
    n = c.client.comPort(r::NOTIFY_MODEMSTATE + r::SERVER_OFFSET);
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].comPortValue()[0], r::modem::DSR | r::modem::DELTA_DSR);

    // A poll is answered with the state as it is.
    c.client.items.clear();
    // A poll answer carries the present state with no delta bits.
    c.send(r::notifyModemState(0, /*fromServer=*/false));
    n = c.client.comPort(r::NOTIFY_MODEMSTATE + r::SERVER_OFFSET);
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].comPortValue()[0], r::modem::DSR);
}

TEST(Rfc2217Session, DataTowardsTheClientIsEscaped) {
    Connected c;
    c.client.items.clear();
    r::Bytes out;
    // Both 0xFF bytes must be doubled on the wire for the client's parser to return the four bytes
    // as one data item. CR NUL also comes back unchanged.
    c.server.appendData(out, std::vector<std::uint8_t>{0xFF, 0x0D, 0x00, 0xFF});
    c.client.take(out);
    ASSERT_EQ(c.client.items.size(), 1u);
    EXPECT_EQ(c.client.items[0].bytes, (r::Bytes{0xFF, 0x0D, 0x00, 0xFF}));
}

TEST(Rfc2217Session, CrNulIsUndoneOnlyUntilTheClientIsBinary) {
    // No Connected here, so the client is not yet binary when 'a', CR, NUL arrives and the NUL is
    // dropped. After WILL BINARY in the same chunk, CR NUL passes as it is: a, CR, CR, NUL.
    Rfc2217Session server(9600, 0);
    server.opening();
    Rfc2217Session::Requests requests;
    r::Bytes reply;
    const r::Bytes chunk =
        join({r::Bytes{'a', 0x0D, 0x00}, r::command(t::WILL, t::OPT_BINARY), r::Bytes{0x0D, 0x00}});
    server.feed(chunk, requests, reply);
    r::Bytes data;
    for (const auto& q : requests)
        if (q.kind == Kind::Data) data.insert(data.end(), q.data.begin(), q.data.end());
    EXPECT_EQ(data, (r::Bytes{'a', 0x0D, 0x0D, 0x00}));
}
