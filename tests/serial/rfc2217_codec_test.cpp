/*
 * Checks the RFC 2217 codec: IAC doubling and CR NUL handling for data, the bytes of com-port
 * subnegotiations, the parser that splits a telnet stream into data, negotiation, command and
 * subnegotiation items, and the option negotiator's replies. parseInPieces feeds one stream to a
 * single parser in fixed-size pieces, so each parse test also checks that a command cut between
 * feeds is finished from state the parser keeps. Data may come out split at those cuts, so joined
 * merges neighbouring data items before the checks.
 */
#include <gtest/gtest.h>

#include "sendra/serial/Rfc2217Codec.h"

namespace rfc = sendra::rfc2217;
using rfc::Bytes;
using rfc::Item;
using namespace rfc::telnet;

namespace {

std::vector<Item> parseInPieces(const Bytes& stream, std::size_t piece) {
    rfc::Parser parser;
    std::vector<Item> items;
    for (std::size_t i = 0; i < stream.size(); i += piece) {
        // The last piece is shorter: a 7-byte stream in pieces of 3 is fed as 3, 3 and 1 bytes.
        const std::size_t n = std::min(piece, stream.size() - i);
        parser.feed(std::span<const std::uint8_t>(stream).subspan(i, n), items);
    }
    return items;
}

// Data items may come split when the stream arrives in pieces; join neighbours.
std::vector<Item> joined(std::vector<Item> items) {
    std::vector<Item> out;
    for (auto& it : items) {
        // Only data joins data; a command between two data runs keeps them as separate items.
        if (!out.empty() && it.kind == Item::Kind::Data && out.back().kind == Item::Kind::Data)
            out.back().bytes.insert(out.back().bytes.end(), it.bytes.begin(), it.bytes.end());
        else
            out.push_back(std::move(it));
    }
    return out;
}

}  // namespace

TEST(Rfc2217Codec, EscapesIacBothWays) {
    const Bytes data = {0x01, 0xFF, 0xFF, 0x0D, 0x00};
    const Bytes wire = rfc::encodeData(data);
    // Each 0xFF is doubled, so five data bytes become seven on the wire.
    EXPECT_EQ(wire, (Bytes{0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x0D, 0x00}));
    for (std::size_t piece : {1u, 2u, 3u, 100u}) {
        const auto items = joined(parseInPieces(wire, piece));
        ASSERT_EQ(items.size(), 1u) << piece;
        EXPECT_EQ(items[0].bytes, data) << piece;
    }
    // Outside binary mode CR travels as CR NUL and the NUL is dropped again.
    EXPECT_EQ(rfc::encodeData(Bytes{0x0D, 'a'}, false), (Bytes{0x0D, 0x00, 'a'}));
    // The default parser above kept the NUL after CR, so it starts in binary mode; text mode has
    // to be set.
    rfc::Parser text;
    text.setBinary(false);
    std::vector<Item> items;
    text.feed(Bytes{0x0D, 0x00, 'a', 0x0D, 0x0A}, items);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].bytes, (Bytes{0x0D, 'a', 0x0D, 0x0A}));
}

TEST(Rfc2217Codec, BuildsComPortOptions) {
    // Command 1 carries the rate as four big-endian bytes: 0x0001C200 is 115200. With the second
    // argument true the command is 101, 100 above, as the server's number.
    EXPECT_EQ(rfc::setBaudrate(115200), (Bytes{IAC, SB, 44, 1, 0x00, 0x01, 0xC2, 0x00, IAC, SE}));
    // A rate with a 0xFF byte is escaped inside the subnegotiation.
    EXPECT_EQ(rfc::setBaudrate(0x0000FF00, true),
              (Bytes{IAC, SB, 44, 101, 0x00, 0x00, 0xFF, 0xFF, 0x00, IAC, SE}));
    EXPECT_EQ(rfc::setControl(rfc::control::DTR_ON), (Bytes{IAC, SB, 44, 5, 8, IAC, SE}));
    EXPECT_EQ(rfc::notifyModemState(0x31), (Bytes{IAC, SB, 44, 107, 0x31, IAC, SE}));
    EXPECT_EQ(rfc::purgeData(rfc::purge::BOTH), (Bytes{IAC, SB, 44, 12, 3, IAC, SE}));
    // Four big-endian bytes decode to 0x0000E100, which is 57600; a value of only two bytes gives
    // 0.
    EXPECT_EQ(rfc::decodeBaudrate(Bytes{0x00, 0x00, 0xE1, 0x00}), 57600u);
    EXPECT_EQ(rfc::decodeBaudrate(Bytes{0x00, 0xE1}), 0u);
}

TEST(Rfc2217Codec, SplitsDataFromCommandsInStreamOrderWhateverTheCuts) {
    Bytes stream = {'a', 'b'};
    const Bytes baud = rfc::setBaudrate(0x0000FFFF, true);
    const Bytes will = rfc::command(WILL, OPT_COM_PORT);
    stream.insert(stream.end(), will.begin(), will.end());
    stream.push_back('c');
    stream.insert(stream.end(), baud.begin(), baud.end());
    // IAC NOP is a bare command, while IAC IAC is a literal 0xFF that joins 'd' as data.
    stream.insert(stream.end(), {IAC, NOP, IAC, IAC, 'd'});

    for (std::size_t piece : {1u, 2u, 5u, 64u}) {
        const auto items = joined(parseInPieces(stream, piece));
        ASSERT_EQ(items.size(), 6u) << piece;
        EXPECT_EQ(items[0].bytes, (Bytes{'a', 'b'}));
        EXPECT_EQ(items[1].kind, Item::Kind::Negotiation);
        EXPECT_EQ(items[1].verb, WILL);
        EXPECT_EQ(items[1].option, OPT_COM_PORT);
        EXPECT_EQ(items[2].bytes, (Bytes{'c'}));
        ASSERT_TRUE(items[3].isComPort());
        EXPECT_EQ(items[3].comPortCommand(), rfc::SET_BAUDRATE + rfc::SERVER_OFFSET);
        // The doubled 0xFF bytes inside the subnegotiation are undone, giving 0xFFFF.
        EXPECT_EQ(rfc::decodeBaudrate(items[3].comPortValue()), 0xFFFFu);
        EXPECT_EQ(items[4].kind, Item::Kind::Command);
        EXPECT_EQ(items[4].verb, NOP);
        EXPECT_EQ(items[5].bytes, (Bytes{0xFF, 'd'}));
    }
}

TEST(Rfc2217Codec, SubnegotiationEndedByAnotherCommandIsStillDelivered) {
    rfc::Parser p;
    std::vector<Item> items;
    // The subnegotiation has no IAC SE; IAC WILL ends it, and it is still delivered ahead of the
    // WILL and the data.
    p.feed(Bytes{IAC, SB, 44, 107, 0x10, IAC, WILL, 0, 'x'}, items);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_TRUE(items[0].isComPort());
    EXPECT_EQ(items[1].kind, Item::Kind::Negotiation);
    EXPECT_EQ(items[2].bytes, Bytes{'x'});
}

TEST(Rfc2217Negotiator, AnswersOnlyChangesAndNeverLoops) {
    rfc::Negotiator n;
    n.allowLocal(OPT_BINARY);
    n.allowRemote(OPT_BINARY);
    n.allowLocal(OPT_COM_PORT);

    // Our request, then the peer's agreement: no further answer.
    EXPECT_EQ(n.requestLocal(OPT_COM_PORT), rfc::command(WILL, OPT_COM_PORT));
    EXPECT_TRUE(n.requestLocal(OPT_COM_PORT).empty());
    EXPECT_TRUE(n.handle(DO, OPT_COM_PORT).empty());
    EXPECT_TRUE(n.localEnabled(OPT_COM_PORT));
    EXPECT_TRUE(n.handle(DO, OPT_COM_PORT).empty());  // repeated: no answer

    // A request of the peer for an allowed option is accepted once.
    EXPECT_EQ(n.handle(WILL, OPT_BINARY), rfc::command(DO, OPT_BINARY));
    EXPECT_TRUE(n.handle(WILL, OPT_BINARY).empty());
    EXPECT_TRUE(n.remoteEnabled(OPT_BINARY));

    // Options not allowed are refused; refusals of disabled options are not answered.
    EXPECT_EQ(n.handle(DO, OPT_ECHO), rfc::command(WONT, OPT_ECHO));
    EXPECT_EQ(n.handle(WILL, OPT_ECHO), rfc::command(DONT, OPT_ECHO));
    EXPECT_TRUE(n.handle(DONT, OPT_ECHO).empty());
    EXPECT_FALSE(n.localEnabled(OPT_ECHO));

    // A refused request of ours is remembered.
    EXPECT_EQ(n.requestRemote(OPT_SGA), rfc::command(DO, OPT_SGA));
    // A WONT answering our DO needs no reply but is recorded as a refusal.
    EXPECT_TRUE(n.handle(WONT, OPT_SGA).empty());
    EXPECT_TRUE(n.remoteRefused(OPT_SGA));

    // The peer turning an enabled option off is acknowledged.
    EXPECT_EQ(n.handle(DONT, OPT_COM_PORT), rfc::command(WONT, OPT_COM_PORT));
    EXPECT_FALSE(n.localEnabled(OPT_COM_PORT));
}
