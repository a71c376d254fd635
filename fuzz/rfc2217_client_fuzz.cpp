// What a network port server (or anything answering on its address) sends to our client:
// the Telnet stream splitter cut at arbitrary points, the option negotiation the client runs
// on it, and the com-port answers it decodes. Cutting the stream must not change what it
// means, and the negotiation must not answer forever.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "sendra/serial/Rfc2217Codec.h"

namespace rfc = sendra::rfc2217;
using namespace rfc::telnet;

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

// Adjacent data items merged, so that two splits of one stream compare equal.
std::vector<rfc::Item> merged(const std::vector<rfc::Item>& items) {
    std::vector<rfc::Item> out;
    for (const rfc::Item& item : items) {
        if (item.kind == rfc::Item::Kind::Data && !out.empty() &&
            out.back().kind == rfc::Item::Kind::Data) {
            out.back().bytes.insert(out.back().bytes.end(), item.bytes.begin(), item.bytes.end());
        } else {
            out.push_back(item);
        }
    }
    return out;
}

bool same(const std::vector<rfc::Item>& a, const std::vector<rfc::Item>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].kind != b[i].kind || a[i].verb != b[i].verb || a[i].option != b[i].option ||
            a[i].bytes != b[i].bytes)
            return false;
    }
    return true;
}

// The negotiator as the client sets it up, with its opening requests already sent.
rfc::Negotiator clientNegotiator() {
    rfc::Negotiator telnet;
    for (std::uint8_t o : {OPT_BINARY, OPT_SGA, OPT_COM_PORT}) {
        telnet.allowLocal(o);
        telnet.allowRemote(o);
    }
    (void)telnet.requestLocal(OPT_BINARY);
    (void)telnet.requestRemote(OPT_BINARY);
    (void)telnet.requestLocal(OPT_SGA);
    (void)telnet.requestRemote(OPT_SGA);
    (void)telnet.requestLocal(OPT_COM_PORT);
    return telnet;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const bool binary = in.ConsumeBool();
    const std::size_t cutEvery = in.ConsumeIntegralInRange<std::size_t>(1, 64);
    const std::vector<std::uint8_t> stream = in.ConsumeRemainingBytes<std::uint8_t>();

    rfc::Parser whole;
    whole.setBinary(binary);
    std::vector<rfc::Item> wholeItems;
    whole.feed(stream, wholeItems);

    rfc::Parser pieces;
    pieces.setBinary(binary);
    std::vector<rfc::Item> pieceItems;
    for (std::size_t at = 0; at < stream.size(); at += cutEvery) {
        const std::size_t n = std::min(cutEvery, stream.size() - at);
        pieces.feed(std::span(stream).subspan(at, n), pieceItems);
    }
    require(same(merged(wholeItems), merged(pieceItems)));

    rfc::Negotiator telnet = clientNegotiator();
    std::size_t dataBytes = 0;
    for (const rfc::Item& item : wholeItems) {
        switch (item.kind) {
            case rfc::Item::Kind::Negotiation:
                // At most one answer per request: a peer cannot start an endless exchange.
                require(telnet.handle(item.verb, item.option).size() <= 3);
                break;
            case rfc::Item::Kind::Subnegotiation:
                require(item.bytes.size() <= rfc::Parser::kMaxSubnegotiation);
                if (item.isComPort() &&
                    item.comPortCommand() == rfc::SET_BAUDRATE + rfc::SERVER_OFFSET)
                    (void)rfc::decodeBaudrate(item.comPortValue());
                break;
            case rfc::Item::Kind::Data:
                require(!item.bytes.empty());
                dataBytes += item.bytes.size();
                break;
            case rfc::Item::Kind::Command:
                break;
        }
    }
    require(dataBytes <= stream.size());
    return 0;
}
