/*
 * Wraps the stdio stream of one transferred file and the name-based steps around it. The factories
 * open a regular file for sending, or create a named or temporary file for receiving. Created
 * files carry a FileAnchor, so isNamedBy can later tell whether a path still names them.
 * FinishFile trims and dates a received file through its stream, and InstallFile then moves it to
 * its real name, checking the anchor before and after the rename. Failures are thrown as
 * FileException, whose text is the system's reason or a given one, followed by the path.
 */
#include "sendra/engine/XferFile.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "platform/OpenFile.h"
#include "platform/UniqueFile.h"
#include "sendra/xfer/XferProtocol.h"

namespace sendra {
namespace fs = std::filesystem;

namespace {

// Buffer size passed to setvbuf in the constructor.
constexpr std::size_t kStreamBuffer = 64 * 1024;

// Uses the platform's text for the error and falls back to "System error N." when it has none; the
// path always follows on its own line.
std::string fileMessage(platform::SysError error, const fs::path& path) {
    std::string reason = platform::errorText(error);
    if (reason.empty()) reason = "System error " + std::to_string(error) + ".";
    return reason + "\n" + path.string();
}

// Error codes in the generic or system category are mapped through fromErrno; any other category
// becomes GenFailure.
platform::SysError errorOf(const std::error_code& ec) {
    return ec.category() == std::generic_category() || ec.category() == std::system_category()
               ? platform::fromErrno(ec.value())
               : platform::err::GenFailure;
}

// For example, base "/in/report.txt", extension "BAK" and index 2 give "/in/report.txt.BAK2".
fs::path backupName(const std::string& name, const std::string& extension, int index) {
    return name + "." + extension + std::to_string(index);
}

// True for an open file of at most one large block that holds nothing but SUB.
bool isOnlyPadding(std::FILE* stream, std::int64_t size) {
    // An empty file, or one larger than a single large block, cannot be just the padding of one
    // block; a short read at offset 0 also answers false.
    if (size <= 0 || size > static_cast<std::int64_t>(kLargeBlock)) return false;
    std::string content(static_cast<std::size_t>(size), '\0');
    return platform::readStreamAt(stream, content.data(), content.size(), 0) == size &&
           content.find_first_not_of(static_cast<char>(SUB)) == std::string::npos;
}

// The message that refuses to send what is not a regular file.
std::string notRegularReason(platform::FileKind kind) {
    using platform::FileKind;
    // Kinds not listed here fall back to the generic phrase.
    const char* what = kind == FileKind::Directory ? "a folder"
                       : kind == FileKind::Pipe    ? "a named pipe"
                       : kind == FileKind::Device  ? "a device"
                       : kind == FileKind::Socket  ? "a socket"
                       : kind == FileKind::ForeignLink
                           ? "a link that belongs to another user, found by a wildcard"
                           : "not a regular file";
    return std::string("Only regular files can be sent; this is ") + what + ".";
}

// Why a received file whose temporary name no longer names it is not kept.
FileException replacedTemporary(const fs::path& path) {
    // Uses the reason-taking constructor, so the message replaces the system text while the error
    // stays AccessDenied.
    return FileException(platform::err::AccessDenied, path,
                         "The temporary file was replaced by another file or a link; the "
                         "received file was not kept.");
}

}  // namespace

FileException::FileException(platform::SysError error, fs::path path)
    : m_error(error), m_path(std::move(path)), m_message(fileMessage(m_error, m_path)) {}

// The error is kept even though its text is not used, so callers can still sort the failure.
FileException::FileException(platform::SysError error, fs::path path, std::string reason)
    : m_error(error), m_path(std::move(path)), m_message(reason + "\n" + m_path.string()) {}

bool IsUsableFileTime(std::int64_t secondsSince1970) {
    // Zero and negative values are rejected, while kLatestFileTime itself is still accepted.
    return secondsSince1970 > 0 && secondsSince1970 <= kLatestFileTime;
}

fs::path ResolvePath(const fs::path& directory, const fs::path& name) {
    // When name is absolute it replaces directory; otherwise "." and ".." are folded textually, so
    // "/in" and "a/../b" give "/in/b".
    return (directory / name).lexically_normal();
}

XferFile::XferFile(std::FILE* stream, fs::path path, bool anchored)
    : m_stream(stream), m_path(std::move(path)) {
    // OpenRead passes false, so isNamedBy is always false for files opened for sending.
    if (anchored) m_anchor.emplace(stream);
    // The stream's default buffer is 4 KiB: a system call every four 1K blocks. Where the
    // larger buffer cannot be had, the default one serves.
    std::setvbuf(m_stream, nullptr, _IOFBF, kStreamBuffer);
}

XferFile::~XferFile() {
    // Any failure of fclose here goes unreported.
    if (m_stream) std::fclose(m_stream);
}

std::unique_ptr<XferFile> XferFile::OpenRead(const fs::path& directory, const fs::path& name,
                                             platform::LinkTrust links) {
    fs::path path = ResolvePath(directory, name);
    const platform::ReadOpen opened = platform::openRegularFile(path, links);
    // A nonzero error means the open failed; no stream without an error means the kind check
    // refused the file.
    if (opened.error != 0) throw FileException(platform::fromErrno(opened.error), path);
    if (!opened.stream)
        throw FileException(platform::err::AccessDenied, path, notRegularReason(opened.kind));
    return std::unique_ptr<XferFile>(new XferFile(opened.stream, std::move(path), false));
}

std::unique_ptr<XferFile> XferFile::Create(const fs::path& directory, const fs::path& name) {
    fs::path path = ResolvePath(directory, name);
    // Read back too: FinishFile looks at what was written.
    std::FILE* stream = std::fopen(path.c_str(), "w+b");
    if (!stream) throw FileException(platform::fromErrno(errno), path);
    return std::unique_ptr<XferFile>(new XferFile(stream, std::move(path), true));
}

std::unique_ptr<XferFile> XferFile::CreateTemporary(const fs::path& directory) {
    platform::UniqueFile created = platform::createUniqueFile(directory, ".sendra-");
    if (!created.stream) throw FileException(platform::fromErrno(created.error), directory);
    return std::unique_ptr<XferFile>(new XferFile(created.stream, std::move(created.path), true));
}

void XferFile::fail(int errnoValue) const {
    throw FileException(platform::fromErrno(errnoValue), m_path);
}

std::size_t XferFile::read(std::uint8_t* data, std::size_t size) {
    if (!m_stream) fail(EBADF);
    const std::size_t got = std::fread(data, 1, size, m_stream);
    // A short count alone only means the end of the file was reached; only the stream's error flag
    // makes it a failure.
    if (got < size && std::ferror(m_stream)) fail(errno);
    return got;
}

void XferFile::write(const std::uint8_t* data, std::size_t size) {
    if (!m_stream) fail(EBADF);
    if (std::fwrite(data, 1, size, m_stream) != size) fail(errno);
}

std::optional<FileStamp> XferFile::status() const {
    if (!m_stream) return std::nullopt;
    const auto stamp = platform::streamStamp(m_stream);
    if (!stamp) return std::nullopt;
    return FileStamp{stamp->size, stamp->modified};
}

bool XferFile::isNamedBy(const fs::path& path) const {
    return m_anchor && m_anchor->isNamedBy(path);
}

void XferFile::flush() {
    if (!m_stream) fail(EBADF);
    if (std::fflush(m_stream) != 0) fail(errno);
}

void XferFile::close() {
    if (!m_stream) return;
    // m_stream is cleared before anything can throw, so the object counts as closed and the
    // destructor will not close the stream a second time.
    std::FILE* stream = m_stream;
    m_stream = nullptr;
    const bool flushed = std::fflush(stream) == 0;
    // errno is saved here because fclose may overwrite it; a flush error is reported ahead of a
    // close error.
    const int flushError = errno;
    const bool closed = std::fclose(stream) == 0;
    if (!flushed) fail(flushError);
    if (!closed) fail(errno);
}

// For example, 300 bytes left in a large block give a byte count of 300 and SUB in the rest, and
// 300 is returned.
std::uint32_t ReadBlock(XferFile& file, BlockBuffer& buffer, std::uint32_t blockSize) {
    buffer.setBlockSize(blockSize);
    const auto got = static_cast<std::uint32_t>(file.read(buffer.data(), buffer.blockSize()));
    buffer.setByteCount(got);
    buffer.padFrom(got, SUB);
    return got;
}

FinishedFile FinishFile(XferFile& file, std::int64_t length, std::int64_t modified,
                        bool announcedEmpty) {
    // Buffered bytes must reach the file before status() reads its length.
    file.flush();
    std::FILE* const stream = file.stream();
    const auto fail = [&file] { throw FileException(platform::lastError(), file.path()); };
    const auto stamp = file.status();
    if (!stamp) fail();
    FinishedFile finished;
    finished.size = stamp->length;

    // With an unknown length, a header that announced emptiness and a file holding only padding,
    // the announced length of 0 applies, and the file is then cut to 0 below.
    if (length == kUnknownLength && announcedEmpty && isOnlyPadding(stream, finished.size))
        length = 0;
    if (length != kUnknownLength && length >= 0) {
        // Announced 1500 with 2048 on disk truncates to 1500 and sets cut; announced 3000 with
        // 2048 leaves the file alone and sets shorterThanAnnounced.
        if (length < finished.size) {
            if (!platform::truncateStream(stream, static_cast<std::uint64_t>(length))) fail();
            finished.size = length;
            finished.cut = true;
        } else {
            finished.shorterThanAnnounced = length > finished.size;
        }
    }
    // Times outside the usable range are skipped, and the file keeps the time it was written.
    if (IsUsableFileTime(modified) && !platform::setStreamModified(stream, modified)) fail();
    return finished;
}

void RequireStillNamed(const XferFile& file) {
    if (!file.isNamedBy(file.path())) throw replacedTemporary(file.path());
}

void InstallFile(const XferFile& file, const fs::path& to, bool noReplace) {
    const fs::path& from = file.path();
    RequireStillNamed(file);
    if (noReplace) {
        // renameNoReplace fails when the target name already exists, which keeps the existing
        // file.
        if (!platform::renameNoReplace(from, to)) throw FileException(platform::lastError(), to);
    } else {
        std::error_code ec;
        fs::rename(from, to, ec);
        if (ec) throw FileException(errorOf(ec), to);
    }
    // A swap between the check and the rename moved somebody else's entry: it must not stay
    // under the real name. (Removing a link never touches what it points to.)
    if (!file.isNamedBy(to)) {
        std::error_code ec;
        fs::remove(to, ec);
        throw replacedTemporary(from);
    }
}

platform::SysError RotateBackups(const fs::path& directory, const std::string& name,
                                 const std::string& extension, int highestIndex) {
    const fs::path file = ResolvePath(directory, name);
    std::error_code ec;
    // symlink_status counts a link as existing even when its target is missing; with no file at
    // all there is nothing to rotate.
    if (!fs::exists(fs::symlink_status(file, ec))) return platform::err::Success;
    const std::string base = file.string();

    fs::remove(backupName(base, extension, highestIndex), ec);
    // The loop runs from the highest index down, so each rename targets a name that was just
    // freed. With highestIndex 2: BAK1 becomes BAK2, then BAK0 becomes BAK1.
    for (int i = highestIndex; i >= 1; --i) {
        const fs::path older = backupName(base, extension, i - 1);
        if (!fs::exists(fs::symlink_status(older, ec))) continue;
        fs::rename(older, backupName(base, extension, i), ec);
        if (ec) return errorOf(ec);
    }
    // Runs only after every older backup has moved; a failure before this returns early and leaves
    // the file in place.
    fs::rename(file, backupName(base, extension, 0), ec);
    return ec ? errorOf(ec) : platform::err::Success;
}

// With no free-space figure the ceiling applies; 100 MiB free gives 36 MiB after the 64 MiB
// reserve, and free space at or below the reserve gives 0.
std::int64_t UnknownLengthLimit(std::optional<std::uintmax_t> freeBytes) {
    if (!freeBytes) return kUnknownLengthCeiling;
    const auto reserve = static_cast<std::uintmax_t>(kFreeSpaceReserve);
    if (*freeBytes <= reserve) return 0;
    return static_cast<std::int64_t>(
        std::min<std::uintmax_t>(*freeBytes - reserve, kUnknownLengthCeiling));
}

}  // namespace sendra
