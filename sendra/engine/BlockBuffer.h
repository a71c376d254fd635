#pragma once
// The engine's one block buffer, reused for every block in both directions, with the framing
// of a block on the wire and the checks of a received one:
//
//   start (SOH: 128 data bytes, STX: 1024) | number | 255 - number | data | checksum or CRC
//
// Block numbers are counted as integers and sent modulo 256.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "sendra/xfer/XferResults.h"

namespace sendra {

// The number byte and its one's complement for block n.
inline constexpr std::uint8_t BlockNumberByte(long n) {
    return static_cast<std::uint8_t>(n & 0xFF);
}
inline constexpr std::uint8_t BlockComplementByte(long n) {
    return static_cast<std::uint8_t>(0xFF - BlockNumberByte(n));
}

// Judges the number pair of a received block against the expected block n. b and k are read
// bytes 0..255, or NOINPUT when nothing came. Returns step::OK for block n,
// step::REPEATED_BLOCK for block n - 1 (the sender missed our ACK), step::TIMEOUT when a byte
// is missing, step::UNMATCHED_NUMBERS when k is not the complement of b, and
// step::UNEXPECTED_BLOCK for any other number.
XferResult ClassifyBlockNumber(int b, int k, long n);

class BlockBuffer {
public:
    static constexpr std::size_t kCapacity = 1024;

    // 1024-byte block size, no valid bytes, all data NUL.
    BlockBuffer();

    std::uint8_t* data() { return m_data.data(); }
    const std::uint8_t* data() const { return m_data.data(); }
    // The data field of the current block size.
    std::span<const std::uint8_t> block() const { return {m_data.data(), m_blockSize}; }
    std::span<std::uint8_t> block() { return {m_data.data(), m_blockSize}; }

    // 128 or 1024; any other value is taken as 1024.
    std::uint32_t blockSize() const { return m_blockSize; }
    void setBlockSize(std::uint32_t size);
    // Valid bytes: read from the file for a block to send, received for a block being read.
    std::uint32_t byteCount() const { return m_byteCount; }
    void setByteCount(std::uint32_t count) { m_byteCount = count; }

    // Fills all 1024 data bytes; the spare byte behind them always stays NUL, so text in the
    // buffer is always ended.
    void fill(std::uint8_t value);
    // Puts bytes (at most the block size) at the start of a block of the given size, records
    // their count and pads the rest of the block with SUB, as for a file's last block.
    void load(std::span<const std::uint8_t> bytes, std::uint32_t blockSize);
    // Pads the block from byte `from` to its end.
    void padFrom(std::uint32_t from, std::uint8_t pad);

    std::uint16_t crc() const;
    std::uint8_t checksum() const;

    // Sender: SOH for 128-byte blocks, STX for 1024.
    std::uint8_t startByte() const;
    // Sender: the check bytes behind the data (CRC high then low, or the checksum).
    std::vector<std::uint8_t> checkBytes(bool crcMode) const;
    // The whole block as it goes on the wire, for block number n.
    std::vector<std::uint8_t> frame(long n, bool crcMode) const;

    // Receiver: takes the block size from a start byte; false for any other byte.
    bool takeStartByte(int start);
    // Receiver: compares received check bytes (0..255 or NOINPUT when missing) with the data
    // field. step::OK, or step::CRC_ERROR / step::CHECKSUM_ERROR.
    XferResult verifyCrc(int high, int low) const;
    XferResult verifyChecksum(int sum) const;

    // Receiver, whole block at once (for peers that have the block in memory): checks the
    // start byte, number pair, data length and check of `wire` against block n and, when it
    // is good or a repeat, takes its data into the buffer with byte count = block size.
    // step::OK, step::REPEATED_BLOCK, or the error of the first check that failed
    // (step::TIMEOUT for a block that is too short or has no valid start byte).
    XferResult takeFrame(std::span<const std::uint8_t> wire, long n, bool crcMode);

private:
    std::array<std::uint8_t, kCapacity + 1> m_data{};
    std::uint32_t m_byteCount = 0;
    std::uint32_t m_blockSize = kCapacity;
};

}  // namespace sendra
