#pragma once
// The file header block (block 0) of the Y-Modem kinds: the file's name, a NUL, then its
// length in decimal and modification time in octal separated by blanks, NUL-padded to the end
// of the block. A block 0 whose first byte is NUL ends a batch. X-Modem has no header.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "sendra/engine/BlockBuffer.h"

namespace sendra {

// The length a receiver uses when the header did not give one; such a file is not cut to size.
inline constexpr std::int64_t kUnknownLength = 0x7FFFFFFF;

// What the sender tells about a file. Times are seconds since 1970-01-01 00:00:00 UTC.
struct FileStamp {
    std::int64_t length = 0;
    std::int64_t modified = 0;
};

// What a receiver reads from a header. Mode, serial number and the two remaining counts are
// read for the log only; a field the header did not carry keeps its default.
struct YModemHeader {
    std::string name;
    std::int64_t length = kUnknownLength;  // kUnknownLength for a missing, 0 or negative length
    std::int64_t modified = 0;             // 0 when unknown
    std::int64_t mode = 0;
    std::int64_t serial = 0;
    std::int64_t filesLeft = 0;
    std::int64_t bytesLeft = 0;
    int fieldsRead = 0;  // how many of the six fields matched before reading stopped
    // The length field said 0. Such a length counts as unknown, but a file announced this way
    // that brings nothing but padding is an empty file (see FinishFile).
    bool announcedEmpty = false;
};

// The short (8.3) name of an existing file given by its full path, or an empty string when
// the system cannot give one.
using ShortNameFunction = std::function<std::string(const std::filesystem::path&)>;

// The system's short name of an existing file: the name part of its short (8.3) path, or an
// empty string when a part of the path is missing or a directory cannot be read.
std::string SystemShortName(const std::filesystem::path& fullPath);

// The name a sender announces for the file at fullPath (and the name a receiver reports for
// the file it created): the short name, or the file's own name when there is none. Not
// lower-cased; GenerateYModemBlock0 does that for the sender.
std::string HeaderFileName(const std::filesystem::path& fullPath,
                           const ShortNameFunction& shortName = SystemShortName);

// Fills the buffer with the header of a file: fileName is lower-cased in place and put at
// offset 0, followed by "%ld %lo" of the stamp when there is one (a file whose status could
// not be read is announced by name alone). Block size and byte count become 128; a header that
// does not fit there (only possible with a long fallback name) goes as a 1024-byte block,
// which every receiver of the family accepts, rather than losing its length and time.
bool GenerateYModemBlock0(BlockBuffer& buffer, std::string& fileName,
                          const std::optional<FileStamp>& stamp);

// Reads the header in the buffer. False for an empty header (first byte NUL: the batch has
// ended). Otherwise true, with the name up to the first NUL and the fields behind it read as
// "%ld %lo %lo %lo %d %ld" up to the first field that is missing or does not match. Name and
// fields never reach beyond the current block size, so bytes left from an earlier, larger
// block are never taken.
bool ParseYModemBlock0(const BlockBuffer& buffer, YModemHeader& header);

// A header time as the log shows it: "%Y.%m.%d - %H:%M:%S (GMT)" in UTC.
std::string HeaderTimeText(std::int64_t secondsSince1970);

}  // namespace sendra
