/*
 * Translates a protocol kind into its flag word; SetProtocol replaces the stored word only for a
 * known kind.
 */
#include "sendra/xfer/XferProtocol.h"

namespace sendra {

std::uint32_t ProtocolKindFlags(int kind) {
    switch (kind) {
        case PK_YMODEM:
            return PF_HEADER | PF_1K;
        case PK_YMODEM_SMALL:
            return PF_HEADER;
        case PK_YMODEM_G:
            return PF_HEADER | PF_G | PF_1K;
        case PK_XMODEM:
            return PF_XMODEM;
        default:
            return 0;
    }
}

bool ProtocolFlags::SetProtocol(int kind) {
    const std::uint32_t flags = ProtocolKindFlags(kind);
    // Zero means an unknown kind, and the old word is kept.
    if (flags == 0) return false;
    m_flags = flags;
    return true;
}

}  // namespace sendra
