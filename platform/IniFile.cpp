/*
 * Serves every call by reading the whole file into a Document of lines and matching sections and
 * keys case-insensitively by classifying lines again; a write edits that line list and saves it.
 * One static mutex serialises writes within the process; reads take none. Saving replaces the file
 * through a temporary beside it and keeps the byte order mark, the first line's ending, the
 * permissions and, where allowed, the owner. Comment and blank lines stay as they stand.
 */
#include "platform/IniFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <mutex>

#include "platform/FdIo.h"

namespace platform {
namespace {

constexpr std::string_view Blanks = " \t\r\v\f";
constexpr std::string_view Utf8Bom = "\xEF\xBB\xBF";

std::string_view trim(std::string_view s) {
    const auto first = s.find_first_not_of(Blanks);
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(Blanks) - first + 1);
}

char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

bool containsAny(std::string_view s, std::string_view chars) {
    return s.find_first_of(chars) != std::string_view::npos;
}

// What one line of the file is; name and value point into the line and are trimmed.
struct LineInfo {
    enum class Kind { Other, Section, Key };
    Kind kind = Kind::Other;
    std::string_view name;
    std::string_view value;
};

// The first non-blank character decides. ';' is a comment; '[' with a ']' later is a section named
// up to the last ']'; otherwise the first '=' splits a key from its value. E.g. " Port = COM1 " is
// key "Port" with value "COM1", and "[a]b=c" is section "a".
LineInfo classify(std::string_view line) {
    const std::string_view t = trim(line);
    if (t.empty() || t.front() == ';') return {};
    if (t.front() == '[') {
        const auto close = t.rfind(']');
        if (close != std::string_view::npos) {
            return {LineInfo::Kind::Section, trim(t.substr(1, close - 1)), {}};
        }
    }
    const auto eq = t.find('=');
    if (eq == std::string_view::npos) return {};
    return {LineInfo::Kind::Key, trim(t.substr(0, eq)), trim(t.substr(eq + 1))};
}

bool isSection(std::string_view line) {
    return classify(line).kind == LineInfo::Kind::Section;
}

std::string_view unquote(std::string_view v) {
    // Matching quotes of either kind are stripped once; a lone or mismatched quote stays.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
        return v.substr(1, v.size() - 2);
    }
    return v;
}

// Closes fd and reports whether both the earlier steps and the close went well, keeping
// the errno of the first failure.
bool closeAfter(int fd, bool ok) {
    // close() may change errno, so the value from the earlier failure is put back.
    const int saved = errno;
    const bool closed = ::close(fd) == 0;
    if (!ok) errno = saved;
    return ok && closed;
}

// The file as lines without their line endings.
class Document {
public:
    // False when the file exists but cannot be read; a missing file is an empty document.
    bool load(const std::filesystem::path& path) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            // Other errors fail the load, so writeString never replaces a file it could not read.
            if (errno != ENOENT) return false;
            m_exists = false;
            return true;
        }
        std::string content;
        if (!closeAfter(fd, readAll(fd, content))) return false;
        m_exists = true;
        split(content);
        return true;
    }

    // Writes the lines back: an existing file is replaced through a temporary file beside
    // it (falling back to writing in place when the directory is not writable).
    bool save(const std::filesystem::path& path) const {
        const std::string content = join();
        if (!m_exists) return writeNew(path, content);
        std::filesystem::path target = path;
        std::error_code ec;
        // A symbolic link is resolved so that the rename replaces its target and the link
        // survives; if resolving fails, the link path is used.
        if (std::filesystem::is_symlink(path, ec)) {
            target = std::filesystem::canonical(path, ec);
            if (ec) target = path;
        }
        return replace(target, content);
    }

    bool exists() const { return m_exists; }
    std::vector<std::string>& lines() { return m_lines; }
    const std::vector<std::string>& lines() const { return m_lines; }

    LineInfo info(std::size_t i) const { return classify(m_lines[i]); }

private:
    void split(std::string_view content) {
        // The byte order mark is held apart and put back by join(), so it never becomes part of
        // the first line's text.
        if (content.starts_with(Utf8Bom)) {
            m_bom = Utf8Bom;
            content.remove_prefix(Utf8Bom.size());
        }
        std::size_t start = 0;
        while (start < content.size()) {
            auto end = content.find('\n', start);
            const bool last = end == std::string_view::npos;
            if (last) end = content.size();
            std::string_view line = content.substr(start, end - start);
            // Only the first line sets the ending for all lines: if it ends in CR LF, every line
            // is saved with CR LF. The last line, which lacks a LF, keeps a trailing CR.
            if (!last && line.ends_with('\r')) {
                if (m_lines.empty()) m_eol = "\r\n";
                line.remove_suffix(1);
            }
            m_lines.emplace_back(line);
            start = end + 1;
        }
    }

    // Each line, the last included, gets the ending, so a saved file always ends with one.
    std::string join() const {
        std::string out = m_bom;
        for (const auto& line : m_lines) {
            out += line;
            out += m_eol;
        }
        return out;
    }

    static bool writeNew(const std::filesystem::path& path, std::string_view content) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0) return false;
        return closeAfter(fd, writeAll(fd, content));
    }

    static bool replace(const std::filesystem::path& target, std::string_view content) {
        struct stat st {};
        if (::stat(target.c_str(), &st) != 0) return false;
        std::string temp =
            (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
        const int fd = ::mkstemp(temp.data());
        if (fd < 0) {
            // When the directory refuses new files, the file is rewritten in place through O_TRUNC
            // instead, without the all-or-nothing rename.
            if (errno == EACCES || errno == EROFS || errno == EPERM)
                return writeNew(target, content);
            return false;
        }
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        // Keep the file's permissions (and, where allowed, its owner) across the rename.
        ::fchmod(fd, st.st_mode & 07777);
        // The owner change fails unless the caller is permitted to make it; the result is ignored,
        // and the copy then keeps the caller as owner.
        [[maybe_unused]] const int owned = ::fchown(fd, st.st_uid, st.st_gid);
        // fsync runs before the rename so the new contents are on disk before the name points at
        // them.
        const bool written = writeAll(fd, content) && ::fsync(fd) == 0;
        if (!closeAfter(fd, written) || ::rename(temp.c_str(), target.c_str()) != 0) {
            const int saved = errno;
            ::unlink(temp.c_str());
            errno = saved;
            return false;
        }
        return true;
    }

    std::vector<std::string> m_lines;
    std::string m_eol = "\n";
    std::string m_bom;
    bool m_exists = false;
};

std::optional<std::size_t> findSection(const Document& doc, std::string_view name) {
    for (std::size_t i = 0; i < doc.lines().size(); ++i) {
        const LineInfo info = doc.info(i);
        // The first matching header wins; a repeated section later in the file is never read or
        // written.
        if (info.kind == LineInfo::Kind::Section && equalsNoCase(info.name, name)) return i;
    }
    return std::nullopt;
}

// One past the last line of the section whose header is at index header.
std::size_t sectionEnd(const Document& doc, std::size_t header) {
    std::size_t i = header + 1;
    while (i < doc.lines().size() && !isSection(doc.lines()[i])) ++i;
    return i;
}

std::optional<std::size_t> findKey(const Document& doc, std::size_t header, std::string_view name) {
    const std::size_t end = sectionEnd(doc, header);
    for (std::size_t i = header + 1; i < end; ++i) {
        const LineInfo info = doc.info(i);
        if (info.kind == LineInfo::Kind::Key && equalsNoCase(info.name, name)) return i;
    }
    return std::nullopt;
}

bool isValidSectionName(std::string_view name) {
    return !containsAny(name, "\r\n]");
}

bool isValidKeyName(std::string_view name) {
    const std::string_view t = trim(name);
    // A key that trims to empty, or starts with ';' or '[', could read back as a comment or a
    // section, and '=' would split it.
    return !t.empty() && t.front() != ';' && t.front() != '[' && !containsAny(name, "\r\n=");
}

void addUnique(std::vector<std::string>& names, std::string_view name) {
    for (const auto& n : names) {
        if (equalsNoCase(n, name)) return;
    }
    names.emplace_back(name);
}

std::mutex& writeMutex() {
    // One mutex serves all IniFile objects, so two writes in this process never interleave their
    // load and save; other processes are not held off.
    static std::mutex mutex;
    return mutex;
}

// Applies one write to the document; false when nothing had to change.
bool apply(Document& doc, std::string_view section, std::optional<std::string_view> key,
           std::optional<std::string_view> value) {
    auto& lines = doc.lines();
    const auto header = findSection(doc, section);
    if (!key) {
        if (!header) return false;
        // Without a key the whole section goes, from its header through its last line.
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(*header),
                    lines.begin() + static_cast<std::ptrdiff_t>(sectionEnd(doc, *header)));
        return true;
    }
    const std::string_view keyName = trim(*key);
    std::optional<std::size_t> at;
    if (header) at = findKey(doc, *header, keyName);
    if (!value) {
        if (!at) return false;
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(*at));
        return true;
    }
    if (at) {
        // The key keeps its spelling from the file.
        std::string line = std::string(doc.info(*at).name) + "=" + std::string(*value);
        // The line is rebuilt as name=value, dropping spaces around '='. An identical line returns
        // false, so the save is skipped.
        if (lines[*at] == line) return false;
        lines[*at] = std::move(line);
        return true;
    }
    std::string line = std::string(keyName) + "=" + std::string(*value);
    if (header) {
        std::size_t insertAt = sectionEnd(doc, *header);
        while (insertAt > *header + 1 && trim(lines[insertAt - 1]).empty()) --insertAt;
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insertAt), std::move(line));
        return true;
    }
    // A missing section is appended at the end, after one blank line unless the file is empty or
    // already ends with one.
    if (!lines.empty() && !trim(lines.back()).empty()) lines.emplace_back();
    lines.push_back("[" + std::string(section) + "]");
    lines.push_back(std::move(line));
    return true;
}

}  // namespace

std::string IniFile::getString(std::string_view section, std::string_view key,
                               std::string_view defaultValue, std::size_t bufferSize) const {
    std::string_view found;
    bool haveKey = false;
    Document doc;
    if (doc.load(m_path)) {
        if (const auto header = findSection(doc, trim(section))) {
            if (const auto at = findKey(doc, *header, trim(key))) {
                found = unquote(doc.info(*at).value);
                haveKey = true;
            }
        }
    }
    if (!haveKey) {
        // The default loses trailing spaces and tabs, not leading ones.
        const auto last = defaultValue.find_last_not_of(" \t");
        found =
            last == std::string_view::npos ? std::string_view{} : defaultValue.substr(0, last + 1);
    }
    // At most bufferSize - 1 characters come back, and 0 gives ""; e.g. a bufferSize of 4 with
    // "COM10" gives "COM".
    if (bufferSize == 0) return {};
    return std::string(found.substr(0, bufferSize - 1));
}

int IniFile::getInt(std::string_view section, std::string_view key, int defaultValue) const {
    // Text beyond 63 characters is cut off before parsing.
    const std::string text = getString(section, key, "", 64);
    if (text.empty()) return defaultValue;
    std::string_view s = trim(text);
    bool negative = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    // Wraps like the 32-bit conversion callers have always got.
    std::uint32_t n = 0;
    for (const char c : s) {
        // Digits are read up to the first other character, so "12ab" gives 12 and "ab" gives 0.
        // Only an empty value returns defaultValue.
        if (c < '0' || c > '9') break;
        n = n * 10u + static_cast<std::uint32_t>(c - '0');
    }
    // The cast keeps the low 32 bits as two's complement, so "4294967295" and "-1" both give -1.
    if (negative) n = 0u - n;
    return static_cast<int>(n);
}

std::vector<std::string> IniFile::sectionNames() const {
    std::vector<std::string> names;
    Document doc;
    if (!doc.load(m_path)) return names;
    for (std::size_t i = 0; i < doc.lines().size(); ++i) {
        const LineInfo info = doc.info(i);
        // Each name is listed once, comparing without case, in the spelling it first appears with.
        if (info.kind == LineInfo::Kind::Section) addUnique(names, info.name);
    }
    return names;
}

std::vector<std::string> IniFile::keyNames(std::string_view section) const {
    std::vector<std::string> names;
    Document doc;
    if (!doc.load(m_path)) return names;
    const auto header = findSection(doc, trim(section));
    if (!header) return names;
    const std::size_t end = sectionEnd(doc, *header);
    for (std::size_t i = *header + 1; i < end; ++i) {
        const LineInfo info = doc.info(i);
        if (info.kind == LineInfo::Kind::Key) addUnique(names, info.name);
    }
    return names;
}

bool IniFile::writeString(std::string_view section, std::optional<std::string_view> key,
                          std::optional<std::string_view> value) {
    if (!isValidSectionName(section) || (key && !isValidKeyName(*key)) ||
        (value && containsAny(*value, "\r\n"))) {
        errno = EINVAL;
        return false;
    }
    std::lock_guard lock(writeMutex());
    Document doc;
    // An unreadable file fails the write instead of being replaced by one holding only this
    // change.
    if (!doc.load(m_path)) return false;
    // Nothing to change, such as removing an absent key, counts as success without saving.
    if (!apply(doc, trim(section), key, value)) return true;
    return doc.save(m_path);
}

}  // namespace platform
