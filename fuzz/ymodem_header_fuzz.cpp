// Y-Modem header blocks as a terminal may send them: the parse, the time text the log shows
// and the reduction of the announced name to a file name in the transfer directory.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "sendra/engine/BlockBuffer.h"
#include "sendra/engine/ReceivedName.h"
#include "sendra/engine/YModemHeader.h"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    sendra::BlockBuffer buffer;
    // The first byte picks the block size and what an earlier, larger block left behind it.
    const std::uint8_t control = data[0];
    buffer.fill((control & 0x2) ? 'x' : 0);
    buffer.setBlockSize((control & 0x1) ? 1024 : 128);
    const std::size_t n = std::min<std::size_t>(size - 1, sendra::BlockBuffer::kCapacity);
    std::copy_n(data + 1, n, buffer.data());
    buffer.setByteCount(buffer.blockSize());

    sendra::YModemHeader header;
    if (!sendra::ParseYModemBlock0(buffer, header)) return 0;
    require(header.name.size() <= buffer.blockSize());
    require(header.name.find('\0') == std::string::npos);
    require(header.length > 0);
    require(header.fieldsRead >= 0 && header.fieldsRead <= 6);
    (void)sendra::HeaderTimeText(header.modified);

    const sendra::ReceivedName confined = sendra::ConfineReceivedName(header.name);
    if (!confined.name.empty()) {
        require(confined.name.find('/') == std::string::npos);
        require(confined.name.find('\\') == std::string::npos);
        require(confined.name != "." && confined.name != "..");
        for (const char c : confined.name) require(static_cast<unsigned char>(c) >= 0x20);
    }
    return 0;
}
