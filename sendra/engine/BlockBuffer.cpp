/*
 * Frames outgoing blocks and checks incoming ones in one reused buffer. A sender loads bytes and
 * calls frame. A receiver either checks byte by byte through takeStartByte and the verify methods,
 * or hands a whole block to takeFrame, which validates a copy before replacing the buffer.
 */
#include "sendra/engine/BlockBuffer.h"

#include <algorithm>

#include "sendra/engine/BlockChecks.h"
#include "sendra/xfer/XferProtocol.h"

namespace sendra {

XferResult ClassifyBlockNumber(int b, int k, long n) {
    // A missing byte is reported before any comparison, so a lost complement counts as a timeout
    // rather than a mismatch.
    if (b == NOINPUT || k == NOINPUT) return step::TIMEOUT;
    if (k != 0xFF - b) return step::UNMATCHED_NUMBERS;
    // Numbers compare modulo 256. Example: with 256 expected, byte 0 is accepted and byte 255
    // counts as the repeat of block 255.
    if (b == BlockNumberByte(n)) return step::OK;
    if (b == BlockNumberByte(n - 1)) return step::REPEATED_BLOCK;
    return step::UNEXPECTED_BLOCK;
}

BlockBuffer::BlockBuffer() = default;

void BlockBuffer::setBlockSize(std::uint32_t size) {
    // Example: 512 becomes 1024, and so does 0.
    m_blockSize = size == kSmallBlock ? kSmallBlock : kLargeBlock;
}

void BlockBuffer::fill(std::uint8_t value) {
    std::fill_n(m_data.begin(), kCapacity, value);
    m_data[kCapacity] = 0;
}

void BlockBuffer::load(std::span<const std::uint8_t> bytes, std::uint32_t blockSize) {
    setBlockSize(blockSize);
    // Longer input is cut at the block size; the count records the bytes actually copied.
    const auto count = static_cast<std::uint32_t>(std::min<std::size_t>(bytes.size(), m_blockSize));
    std::copy_n(bytes.begin(), count, m_data.begin());
    m_byteCount = count;
    padFrom(count, SUB);
}

void BlockBuffer::padFrom(std::uint32_t from, std::uint8_t pad) {
    if (from < m_blockSize) std::fill(m_data.begin() + from, m_data.begin() + m_blockSize, pad);
}

std::uint16_t BlockBuffer::crc() const {
    return Crc16(block());
}

std::uint8_t BlockBuffer::checksum() const {
    return Checksum8(block());
}

std::uint8_t BlockBuffer::startByte() const {
    return m_blockSize == kSmallBlock ? SOH : STX;
}

std::vector<std::uint8_t> BlockBuffer::checkBytes(bool crcMode) const {
    if (!crcMode) return {checksum()};
    const std::uint16_t value = crc();
    // The CRC goes high byte first, matching the (high << 8) | low in verifyCrc.
    return {static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value & 0xFF)};
}

std::vector<std::uint8_t> BlockBuffer::frame(long n, bool crcMode) const {
    const auto check = checkBytes(crcMode);
    // Example: a 128-byte block in CRC mode is 3 + 128 + 2 = 133 bytes.
    std::vector<std::uint8_t> wire(3 + m_blockSize + check.size());
    wire[0] = startByte();
    wire[1] = BlockNumberByte(n);
    wire[2] = BlockComplementByte(n);
    std::copy_n(m_data.begin(), m_blockSize, wire.begin() + 3);
    std::copy(check.begin(), check.end(), wire.begin() + 3 + m_blockSize);
    return wire;
}

bool BlockBuffer::takeStartByte(int start) {
    if (start == SOH) {
        m_blockSize = kSmallBlock;
    } else if (start == STX) {
        m_blockSize = kLargeBlock;
    } else {
        return false;
    }
    return true;
}

XferResult BlockBuffer::verifyCrc(int high, int low) const {
    if (high == NOINPUT || low == NOINPUT) return step::CRC_ERROR;
    return ((high << 8) | low) == crc() ? step::OK : step::CRC_ERROR;
}

XferResult BlockBuffer::verifyChecksum(int sum) const {
    if (sum == NOINPUT) return step::CHECKSUM_ERROR;
    return sum == checksum() ? step::OK : step::CHECKSUM_ERROR;
}

XferResult BlockBuffer::takeFrame(std::span<const std::uint8_t> wire, long n, bool crcMode) {
    if (wire.empty()) return step::TIMEOUT;
    const std::uint32_t size = wire[0] == SOH ? kSmallBlock : wire[0] == STX ? kLargeBlock : 0;
    const std::size_t checkSize = crcMode ? 2 : 1;
    // A missing start byte, or too few bytes for start, numbers, data and check, is treated as a
    // timeout.
    if (size == 0 || wire.size() < 3 + size + checkSize) return step::TIMEOUT;
    const XferResult number = ClassifyBlockNumber(wire[1], wire[2], n);
    // A repeat of block n - 1 is still verified and taken; only other number faults return before
    // the check.
    if (number != step::OK && number != step::REPEATED_BLOCK) return number;

    // Check against a copy first so that a bad block never overwrites the last good one.
    BlockBuffer candidate;
    candidate.setBlockSize(size);
    std::copy_n(wire.begin() + 3, size, candidate.m_data.begin());
    const auto check = wire.subspan(3 + size, checkSize);
    const XferResult verdict =
        crcMode ? candidate.verifyCrc(check[0], check[1]) : candidate.verifyChecksum(check[0]);
    if (verdict != step::OK) return verdict;
    // The byte count is set only after the check passes, and the assignment then replaces size,
    // data and count together.
    candidate.m_byteCount = size;
    *this = candidate;
    return number;
}

}  // namespace sendra
