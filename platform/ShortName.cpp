/*
 * Derives 8.3 aliases. isShortName() decides whether a name already qualifies; aliasParts() and
 * convertPart() turn any other name into an upper-cased basis and extension; nextAlias() appends
 * the lowest free ~N tail and records it in a shared taken set. shortNameFor() replays the
 * allocation over a directory listing, where valid short names reserve themselves and the other
 * names claim aliases in sorted order up to the requested one. shortPath() does this for each path
 * component, reading every directory through the given reader.
 */
#include "platform/ShortName.h"

#include <algorithm>
#include <set>

namespace platform {
namespace {

// Characters besides ASCII letters and digits that an 8.3 name may hold.
constexpr std::string_view Specials = "!#$%&'()-@^_`{}~";
constexpr std::size_t MaxBasis = 8;
constexpr std::size_t MaxExtension = 3;
// Basis characters kept before the tail; with "~10" (3 characters) the cap MaxBasis - tail size
// gives 5 instead.
constexpr std::size_t TailBasis = 6;

bool isLetterOrDigit(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool isShortNameChar(char c) {
    return isLetterOrDigit(c) || Specials.find(c) != std::string_view::npos;
}

char upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string upperCase(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), upper);
    return out;
}

// Continuation bytes have the form 10xxxxxx; dropping them lets a multi-byte character such as "é"
// (0xC3 0xA9) become one '_' from its lead byte.
bool isUtf8Continuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// The characters of a name part as an 8.3 name may hold them: blanks and dots dropped,
// letters upper-cased, everything else not allowed (and each non-ASCII character) as '_'.
std::string convertPart(std::string_view part) {
    std::string out;
    for (const char c : part) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == ' ' || c == '.' || isUtf8Continuation(byte)) continue;
        out += (byte < 0x80 && isShortNameChar(c)) ? upper(c) : '_';
    }
    return out;
}

struct AliasParts {
    std::string basis;
    std::string extension;
};

// Leading dots are stripped first, so ".profile" yields basis "PROFILE" and no extension; " .txt"
// yields an empty basis, which becomes "_", with extension "TXT".
AliasParts aliasParts(std::string_view name) {
    const auto first = name.find_first_not_of('.');
    name = first == std::string_view::npos ? std::string_view{} : name.substr(first);
    const auto dot = name.rfind('.');
    AliasParts parts;
    parts.basis = convertPart(name.substr(0, dot));
    if (dot != std::string_view::npos) {
        // The cut comes after conversion: "report.html" gives "HTM".
        parts.extension = convertPart(name.substr(dot + 1)).substr(0, MaxExtension);
    }
    if (parts.basis.empty()) parts.basis = "_";
    return parts;
}

std::string nextAlias(std::string_view name, std::set<std::string>& taken) {
    const AliasParts parts = aliasParts(name);
    std::string alias;
    for (unsigned n = 1; n < 1000000; ++n) {
        const std::string tail = "~" + std::to_string(n);
        // For basis "LONGFILENAME": n=1 gives "~1" and keep=min(12,6,6)=6, so "LONGFI~1"; n=10
        // gives "~10" and keep=min(12,6,5)=5, so "LONGF~10".
        const std::size_t keep = std::min({parts.basis.size(), TailBasis, MaxBasis - tail.size()});
        alias = parts.basis.substr(0, keep) + tail;
        if (!parts.extension.empty()) alias += "." + parts.extension;
        // The insert both tests and reserves, so a later name cannot take the same alias.
        if (taken.insert(alias).second) break;
    }
    return alias;
}

}  // namespace

bool isShortName(std::string_view name) {
    const auto dot = name.find('.');
    const std::string_view basis = name.substr(0, dot);
    const std::string_view extension =
        dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
    // For example "README.TEXT" fails on its 4-character extension.
    if (basis.empty() || basis.size() > MaxBasis || extension.size() > MaxExtension) return false;
    // "FILE." has a dot but no extension; "A.B.C" fails below because its extension holds a dot.
    if (dot != std::string_view::npos && extension.empty()) return false;
    return std::all_of(basis.begin(), basis.end(), isShortNameChar) &&
           std::all_of(extension.begin(), extension.end(), isShortNameChar);
}

std::string shortNameFor(std::string_view name, const std::vector<std::string>& directoryEntries) {
    // A valid short name is returned with its case unchanged.
    if (isShortName(name)) return std::string(name);
    std::set<std::string> taken;
    std::vector<std::string_view> others;
    for (const auto& entry : directoryEntries) {
        if (isShortName(entry)) {
            // Upper-cased because generated aliases are upper-case: an entry "readme~1.txt"
            // reserves "README~1.TXT".
            taken.insert(upperCase(entry));
        } else if (entry != name) {
            others.push_back(entry);
        }
    }
    // Byte order, so upper-case names sort before lower-case ones.
    std::sort(others.begin(), others.end());
    const bool present =
        std::find(directoryEntries.begin(), directoryEntries.end(), name) != directoryEntries.end();
    for (const auto other : others) {
        // When name is listed, only the names sorting before it claim aliases first; when it is
        // absent, every other name does.
        if (present && name < other) break;
        // Called only to mark its alias taken; the returned alias is not needed.
        nextAlias(other, taken);
    }
    return nextAlias(name, taken);
}

std::optional<std::vector<std::string>> readDirectoryNames(const std::filesystem::path& dir) {
    std::error_code ec;
    std::filesystem::directory_iterator it(dir, ec);
    if (ec) return std::nullopt;
    std::vector<std::string> names;
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        // Any error during the listing discards the names read so far.
        if (ec) return std::nullopt;
        names.push_back(it->path().filename().string());
    }
    if (ec) return std::nullopt;
    return names;
}

std::optional<std::filesystem::path> shortPath(const std::filesystem::path& path,
                                               const DirectoryReader& read) {
    std::filesystem::path result;
    std::filesystem::path current;
    for (const auto& part : path) {
        const std::string name = part.string();
        // The root, ".", "..", and the empty component after a trailing slash are copied
        // unchanged.
        if (part == path.root_directory() || name == "." || name == ".." || name.empty()) {
            result /= part;
            current /= part;
            continue;
        }
        // A relative path reads its first directory as ".".
        const auto entries = read(current.empty() ? std::filesystem::path(".") : current);
        // The component must appear in the listing with exactly the same bytes.
        if (!entries || std::find(entries->begin(), entries->end(), name) == entries->end()) {
            return std::nullopt;
        }
        result /= shortNameFor(name, *entries);
        current /= part;
    }
    return result;
}

}  // namespace platform
