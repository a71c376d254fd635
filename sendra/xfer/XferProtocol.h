#pragma once
// The control characters of the X-Modem family, the protocol kinds a user can choose and the
// protocol flag word the sender and receiver consult.

#include <array>
#include <cstdint>

namespace sendra {

// Control characters, each a single byte on the wire.
inline constexpr std::uint8_t SOH = 0x01;  // start of a 128-byte block
inline constexpr std::uint8_t STX = 0x02;  // start of a 1024-byte block
inline constexpr std::uint8_t EOT = 0x04;
inline constexpr std::uint8_t ACK = 0x06;
inline constexpr std::uint8_t BS = 0x08;
inline constexpr std::uint8_t NAK = 0x15;  // rejection; also the checksum-mode invitation
inline constexpr std::uint8_t CAN = 0x18;
inline constexpr std::uint8_t SUB = 0x1A;  // padding of a file's last data block
inline constexpr std::uint8_t CRC_INVITE = 'C';
inline constexpr std::uint8_t G_INVITE = 'G';

// What the byte read returns when nothing arrived in time; never a valid byte.
inline constexpr int NOINPUT = 0x100;

// Eight CAN and eight BS, always written as one 16-byte write.
inline constexpr std::array<std::uint8_t, 16> kCancelSequence = {
    CAN, CAN, CAN, CAN, CAN, CAN, CAN, CAN, BS, BS, BS, BS, BS, BS, BS, BS};

// Two CANs in a row cancel a transfer; one CAN alone, or a CAN with any other byte behind
// it, is line noise and forgotten. Feed it every byte read (NOINPUT included).
class CancelRule {
public:
    // True when c completes a pair of CANs.
    bool seen(int c) {
        const bool second = c == CAN && m_lastWasCan;
        m_lastWasCan = c == CAN;
        return second;
    }

private:
    bool m_lastWasCan = false;
};

inline constexpr std::uint32_t kSmallBlock = 128;
inline constexpr std::uint32_t kLargeBlock = 1024;

// Bits of the protocol flag word; bits not listed are never set.
enum ProtocolFlag : std::uint32_t {
    PF_XMODEM = 0x04,      // no header block
    PF_HEADER = 0x08,      // header block 0 before every file, empty block 0 ends a batch
    PF_CRC = 0x20,         // CRC-16 instead of the checksum
    PF_G = 0x40,           // streaming: no ACK awaited after each block
    PF_1K = 0x80,          // the sender may use 1024-byte blocks
    PF_CONTINUOUS = 0x400  // the current receive job is a continuous receive
};

// The stored "Protocol" setting; the order is that of the settings, the automation property
// and the radio buttons.
enum ProtocolKind : int {
    PK_YMODEM = 0,        // "Y-Modem (Recommended)"
    PK_YMODEM_SMALL = 1,  // "Y-Modem (transmit small blocks for trouble shooting)"
    PK_YMODEM_G = 2,      // "Y-Modem-G (not for Veltrix)"
    PK_XMODEM = 3         // "X-Modem"
};

// The flag word of a kind, or 0 for a value that is not a kind.
std::uint32_t ProtocolKindFlags(int kind);

// The protocol flag word the engine holds. CRC and G change at run time with the peer's
// invitations; the continuous bit with every received file.
class ProtocolFlags {
public:
    // The engine starts in kind 0.
    ProtocolFlags() = default;

    // Kind 0..3 replaces the whole word by that kind's flags and returns true; any other value
    // returns false and leaves the word as it is.
    bool SetProtocol(int kind);

    std::uint32_t word() const { return m_flags; }
    bool has(ProtocolFlag flag) const { return (m_flags & flag) != 0; }
    void set(ProtocolFlag flag, bool on = true) {
        m_flags = on ? (m_flags | flag) : (m_flags & ~static_cast<std::uint32_t>(flag));
    }
    void clear(ProtocolFlag flag) { set(flag, false); }

    // Y-Modem family: header blocks around every file.
    bool headerKind() const { return has(PF_HEADER); }
    // The first EOT of a file is answered with NAK only in a header kind that does not stream.
    bool expectsNakAfterFirstEot() const { return has(PF_HEADER) && !has(PF_G); }
    // Block size for a file's data: 1024 when allowed and the file is longer than one such
    // block, else 128.
    std::uint32_t dataBlockSize(std::int64_t fileLength) const {
        return has(PF_1K) && fileLength > static_cast<std::int64_t>(kLargeBlock) ? kLargeBlock
                                                                                 : kSmallBlock;
    }

private:
    std::uint32_t m_flags = PF_HEADER | PF_1K;
};

}  // namespace sendra
