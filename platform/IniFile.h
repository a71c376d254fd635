#pragma once
// A sectioned profile file ("[section]" lines, then "key=value" lines) read and written the
// way the Windows private-profile functions do it, because the suite's settings files were
// always written and read that way and users edit them by hand:
//
// - Section and key names compare without regard to (ASCII) case; blanks around names and
//   values are ignored; one pair of matching quotes ('...' or "...") around a value is
//   dropped when it is read.
// - The first section of a name counts, and in it the first key of a name.
// - Lines starting with ';' are comments. Comments, blank lines, the order of lines and the
//   line-ending style (LF or CR LF) of an existing file are kept when it is written.
// - A read asks for a buffer size, as the callers have always done: the value comes back cut
//   to bufferSize - 1 characters (a buffer of 512 gives at most 511 characters).
// - Writing creates the file and the section when they are missing. A new key goes after the
//   last non-blank line of its section, a new section at the end of the file.
//
// Every call reads the file afresh, so changes made by other programs are seen at once.
// Writes of one process are serialised; a write replaces the file through a temporary file
// in the same directory, so a crash never leaves it half written.
//
// Thread safety: every member may be called from any thread.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class IniFile {
public:
    explicit IniFile(std::filesystem::path path) : m_path(std::move(path)) {}

    const std::filesystem::path& path() const { return m_path; }

    // The key's value, or the default (without its trailing blanks) when the file, the
    // section or the key is missing; a key that is present with an empty value gives "".
    // Either is cut to bufferSize - 1 characters; a bufferSize of 0 gives "".
    std::string getString(std::string_view section, std::string_view key,
                          std::string_view defaultValue, std::size_t bufferSize) const;

    // The key's value read as a decimal number (optional blanks and sign, digits up to the
    // first other character; no digits give 0). A missing key or an empty value gives the
    // default.
    int getInt(std::string_view section, std::string_view key, int defaultValue) const;

    // Names of all sections, in file order, each once, as written in the file.
    std::vector<std::string> sectionNames() const;
    // Names of the keys of a section, in file order, each once, as written in the file.
    std::vector<std::string> keyNames(std::string_view section) const;

    // Sets key = value in section. A missing value (std::nullopt) deletes the key; a missing
    // key deletes the whole section with its lines. Deleting something that is not there
    // succeeds and does not create the file.
    // Returns false when the file cannot be read or written (errno tells why), or when a
    // name or value would change the file's structure: a line break anywhere, ']' in a
    // section name, '=' in a key name, or a key name that is empty or starts with ';' or '['.
    bool writeString(std::string_view section, std::optional<std::string_view> key,
                     std::optional<std::string_view> value);

    bool deleteKey(std::string_view section, std::string_view key) {
        return writeString(section, key, std::nullopt);
    }
    bool deleteSection(std::string_view section) {
        return writeString(section, std::nullopt, std::nullopt);
    }

private:
    std::filesystem::path m_path;
};

}  // namespace platform
