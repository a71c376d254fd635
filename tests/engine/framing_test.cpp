/*
 * Tests the framing layer: Crc16 and Checksum8 over byte runs, and the ProtocolFlags word each
 * protocol kind sets, with the block size and EOT handling it implies. It also tests BlockBuffer.
 * BlockBuffer frames an outgoing block as start byte, number, complement, data padded with SUB and
 * a check, and it classifies and verifies a received frame before taking it.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <string_view>
#include <vector>

#include "sendra/engine/BlockBuffer.h"
#include "sendra/engine/BlockChecks.h"
#include "sendra/xfer/XferProtocol.h"

using namespace sendra;

namespace {

std::vector<std::uint8_t> bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

}  // namespace

TEST(BlockChecks, KnownVectors) {
    struct Case {
        std::vector<std::uint8_t> data;
        std::uint16_t crc;
        std::uint8_t sum;
    };
    std::vector<std::uint8_t> ramp(256);
    std::iota(ramp.begin(), ramp.end(), 0);
    // Checksum8 is the byte sum modulo 256: "123456789" sums to 477 = 0x1DD, giving 0xDD, and
    // 0..255 sum to 32640 = 0x7F80, giving 0x80. Zero bytes give a CRC of 0 at any length.
    const Case cases[] = {
        {bytes("123456789"), 0x31C3, 0xDD},
        {bytes("abc"), 0x9DD6, 0x26},
        {{}, 0x0000, 0x00},
        {std::vector<std::uint8_t>(128, 0), 0x0000, 0x00},
        {std::vector<std::uint8_t>(1024, 0), 0x0000, 0x00},
        {std::vector<std::uint8_t>(128, SUB), 0xF8B0, 0x00},  // 128 * 0x1A wraps to 0
        {{0xFF, 0xFF}, 0x1D0F, 0xFE},
        {ramp, 0x7E55, 0x80},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data.size());
        EXPECT_EQ(Crc16(c.data), c.crc);
        EXPECT_EQ(Checksum8(c.data), c.sum);
    }
}

TEST(ProtocolFlags, KindsSetTheirWholeWord) {
    ProtocolFlags flags;
    EXPECT_EQ(flags.word(), 0x88u);  // the engine starts in kind 0
    const std::pair<int, std::uint32_t> kinds[] = {{1, 0x08}, {2, 0xC8}, {3, 0x04}, {0, 0x88}};
    // PF_CRC and PF_CONTINUOUS are set before each switch to show that SetProtocol replaces the
    // whole word instead of adding bits to it.
    for (auto [kind, word] : kinds) {
        flags.set(PF_CRC);
        flags.set(PF_CONTINUOUS);
        EXPECT_TRUE(flags.SetProtocol(kind));
        EXPECT_EQ(flags.word(), word) << "kind " << kind;
    }
}

TEST(ProtocolFlags, InvalidKindKeepsThePreviousFlags) {
    ProtocolFlags flags;
    flags.SetProtocol(PK_YMODEM_G);
    flags.set(PF_CRC);
    // Values outside the kinds, including a full word value, are refused and leave the word set
    // above untouched.
    for (int kind : {4, -1, 0x88, 1000}) {
        EXPECT_FALSE(flags.SetProtocol(kind));
        EXPECT_EQ(flags.word(), 0xE8u);
    }
}

TEST(ProtocolFlags, DataBlockSizeAndEotAnswer) {
    ProtocolFlags flags;
    // By default a 1024-byte block is used only when more than 1024 bytes remain: 1025 gives 1024,
    // while 1024 or fewer give 128.
    EXPECT_EQ(flags.dataBlockSize(1025), 1024u);
    EXPECT_EQ(flags.dataBlockSize(1024), 128u);
    EXPECT_EQ(flags.dataBlockSize(0), 128u);
    EXPECT_TRUE(flags.expectsNakAfterFirstEot());
    flags.SetProtocol(PK_YMODEM_SMALL);
    // This kind stays at 128 bytes however much remains.
    EXPECT_EQ(flags.dataBlockSize(1 << 20), 128u);
    flags.SetProtocol(PK_YMODEM_G);
    EXPECT_FALSE(flags.expectsNakAfterFirstEot());
    flags.SetProtocol(PK_XMODEM);
    EXPECT_FALSE(flags.expectsNakAfterFirstEot());
    EXPECT_FALSE(flags.headerKind());
}

TEST(BlockBuffer, FramesEachSizeAndCheckMode) {
    struct Case {
        std::uint32_t size;
        bool crc;
        std::size_t wireLength;
        std::uint8_t start;
    };
    // The wire length is 3 header bytes, then the block, then 1 checksum byte or 2 CRC bytes: 128
    // + 3 + 1 = 132.
    const Case cases[] = {{128, false, 132, SOH},
                          {128, true, 133, SOH},
                          {1024, false, 1028, STX},
                          {1024, true, 1029, STX}};
    const auto abc = bytes("abc");
    for (const auto& c : cases) {
        BlockBuffer buffer;
        buffer.load(abc, c.size);
        EXPECT_EQ(buffer.byteCount(), 3u);
        const auto wire = buffer.frame(1, c.crc);
        ASSERT_EQ(wire.size(), c.wireLength);
        EXPECT_EQ(wire[0], c.start);
        EXPECT_EQ(wire[1], 0x01);
        EXPECT_EQ(wire[2], 0xFE);
        EXPECT_EQ(wire[3], 'a');
        EXPECT_EQ(wire[6], SUB);  // padding up to the block size
        EXPECT_EQ(wire[3 + c.size - 1], SUB);
        if (c.crc) {
            const std::uint16_t crc = Crc16(buffer.block());
            // The CRC goes out high byte first.
            EXPECT_EQ(wire[3 + c.size], crc >> 8);
            EXPECT_EQ(wire[4 + c.size], crc & 0xFF);
        } else {
            // The checksum covers the padding: 0x26 for abc plus SUB (26) for each of the other
            // size - 3 bytes. For 128 that is 38 + 125 * 26 = 3288, whose low byte is 0xD8.
            EXPECT_EQ(wire[3 + c.size], static_cast<std::uint8_t>(0x26 + (c.size - 3) * SUB));
        }
    }
}

TEST(BlockBuffer, NumbersWrapModulo256) {
    const std::pair<long, std::uint8_t> cases[] = {
        {0, 0x00}, {1, 0x01}, {255, 0xFF}, {256, 0x00}, {257, 0x01}};
    for (auto [n, byte] : cases) {
        // Block numbers go on the wire modulo 256, so 257 is sent as 0x01 with complement 0xFE.
        EXPECT_EQ(BlockNumberByte(n), byte);
        EXPECT_EQ(BlockComplementByte(n), 0xFF - byte);
    }
}

TEST(BlockBuffer, ClassifiesNumberPairs) {
    struct Case {
        int b, k;
        long expected;
        XferResult result;
    };
    // A pair that are not complements gives UNMATCHED_NUMBERS even when the number is the expected
    // one. A valid pair is OK when it matches. It is a repeat when it is the block before, across
    // the wrap, or block 0 when 1 is due. NOINPUT in either byte is a timeout.
    const Case cases[] = {
        {0x01, 0xFE, 1, step::OK},
        {0x00, 0xFF, 256, step::OK},
        {0xFF, 0x00, 256, step::REPEATED_BLOCK},  // across the wrap
        {0x00, 0xFF, 1, step::REPEATED_BLOCK},    // header repeated after block 1 was asked
        {0x03, 0xFC, 1, step::UNEXPECTED_BLOCK},
        {0x01, 0xFF, 1, step::UNMATCHED_NUMBERS},
        {0x01, 0x01, 1, step::UNMATCHED_NUMBERS},
        {NOINPUT, 0xFE, 1, step::TIMEOUT},
        {0x01, NOINPUT, 1, step::TIMEOUT},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClassifyBlockNumber(c.b, c.k, c.expected), c.result) << c.b << " " << c.k;
}

TEST(BlockBuffer, VerifiesReceivedChecks) {
    BlockBuffer buffer;
    buffer.load(bytes("123456789"), 128);
    const std::uint16_t crc = buffer.crc();
    EXPECT_EQ(buffer.verifyCrc(crc >> 8, crc & 0xFF), step::OK);
    EXPECT_EQ(buffer.verifyCrc(crc & 0xFF, crc >> 8), step::CRC_ERROR);
    // NOINPUT in a check byte counts as a bad check, not as a timeout.
    EXPECT_EQ(buffer.verifyCrc(crc >> 8, NOINPUT), step::CRC_ERROR);
    EXPECT_EQ(buffer.verifyChecksum(buffer.checksum()), step::OK);
    EXPECT_EQ(buffer.verifyChecksum((buffer.checksum() + 1) & 0xFF), step::CHECKSUM_ERROR);
    EXPECT_EQ(buffer.verifyChecksum(NOINPUT), step::CHECKSUM_ERROR);
}

TEST(BlockBuffer, TakesStartByteOnlyForSohAndStx) {
    BlockBuffer buffer;
    EXPECT_TRUE(buffer.takeStartByte(SOH));
    EXPECT_EQ(buffer.blockSize(), 128u);
    EXPECT_TRUE(buffer.takeStartByte(STX));
    EXPECT_EQ(buffer.blockSize(), 1024u);
    EXPECT_FALSE(buffer.takeStartByte(EOT));
    EXPECT_FALSE(buffer.takeStartByte(NOINPUT));
    // A refused start byte keeps the block size of the last accepted one.
    EXPECT_EQ(buffer.blockSize(), 1024u);
}

TEST(BlockBuffer, TakeFrameAcceptsGoodAndRejectsCorruptBlocks) {
    std::vector<std::uint8_t> payload(1024);
    std::iota(payload.begin(), payload.end(), 7);
    BlockBuffer sender;
    sender.load(payload, 1024);
    for (bool crc : {true, false}) {
        SCOPED_TRACE(crc ? "crc" : "checksum");
        // Block 300 goes out with number byte 300 mod 256 = 44. Wire bytes 1 and 2 are the number
        // and its complement, and the last byte belongs to the check.
        const auto good = sender.frame(300, crc);

        BlockBuffer receiver;
        receiver.load(bytes("previous"), 128);
        auto corrupt = [&](std::size_t at) {
            auto wire = good;
            wire[at] ^= 0x40;
            return wire;
        };
        EXPECT_EQ(receiver.takeFrame(corrupt(1), 300, crc), step::UNMATCHED_NUMBERS);
        EXPECT_EQ(receiver.takeFrame(corrupt(2), 300, crc), step::UNMATCHED_NUMBERS);
        EXPECT_EQ(receiver.takeFrame(corrupt(500), 300, crc),
                  crc ? step::CRC_ERROR : step::CHECKSUM_ERROR);
        EXPECT_EQ(receiver.takeFrame(corrupt(good.size() - 1), 300, crc),
                  crc ? step::CRC_ERROR : step::CHECKSUM_ERROR);
        // A frame one byte short is treated as a timeout.
        EXPECT_EQ(receiver.takeFrame({good.data(), good.size() - 1}, 300, crc), step::TIMEOUT);
        EXPECT_EQ(receiver.takeFrame(good, 302, crc), step::UNEXPECTED_BLOCK);
        // A rejected block leaves the buffer as it was.
        EXPECT_EQ(receiver.blockSize(), 128u);
        EXPECT_EQ(receiver.data()[0], 'p');

        EXPECT_EQ(receiver.takeFrame(good, 300, crc), step::OK);
        EXPECT_EQ(receiver.blockSize(), 1024u);
        EXPECT_EQ(receiver.byteCount(), 1024u);
        EXPECT_TRUE(std::equal(payload.begin(), payload.end(), receiver.data()));
        // Once block 300 is taken, the same frame arriving when 301 is due is a repeat.
        EXPECT_EQ(receiver.takeFrame(good, 301, crc), step::REPEATED_BLOCK);
    }
}

TEST(BlockBuffer, FillKeepsSpareByteNul) {
    BlockBuffer buffer;
    buffer.fill('x');
    // fill writes 1024 bytes and leaves the byte after the largest block at 0.
    EXPECT_EQ(buffer.data()[1023], 'x');
    EXPECT_EQ(buffer.data()[1024], 0);
}

TEST(ProtocolConstants, CancelSequenceIsEightCanEightBs) {
    EXPECT_EQ(kCancelSequence.size(), 16u);
    EXPECT_EQ(std::count(kCancelSequence.begin(), kCancelSequence.begin() + 8, CAN), 8);
    EXPECT_EQ(std::count(kCancelSequence.begin() + 8, kCancelSequence.end(), BS), 8);
}
