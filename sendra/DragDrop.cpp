/*
 * Keeps the shared transmit list as a CHistoryList behind one mutex, so the list's duplicate-free
 * Add and insertion order carry through to every caller. Each public method takes m_lock for its
 * whole body. ExpandWildcards swaps pattern entries for sorted directory listings from
 * expandEntry, which filters names with wildcardMatch. AddDropped checks a path with
 * acceptsLocked, which must run under the lock because it reads m_accept and m_extensionFilter.
 */
#include "sendra/DragDrop.h"

#include <algorithm>
#include <cctype>

#include "platform/FileSystem.h"
#include "sendra/PathRules.h"
#include "sendra/log/CLogSystem.h"
#include "sendra/log/LogText.h"

namespace sendra {
namespace {

bool hasWildcard(const std::string& s) {
    return s.find_first_of("*?") != std::string::npos;
}

// "*" any run of characters, "?" one character; everything else literally.
bool wildcardMatch(std::string_view pattern, std::string_view name) {
    // Greedy match with backtracking: starP remembers the last '*' and starN the name position it
    // was tried at, so a mismatch retries with that '*' taking one more character. For "a*c" and
    // "abc", 'a' matches, '*' sets starP=1, 'c' fails on 'b', the retry moves n to 2, and 'c'
    // matches.
    std::size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    // Trailing stars match the empty rest, so "abc*" matches "abc".
    return p == pattern.size();
}

std::vector<std::string> expandEntry(std::string entry) {
    while (entry.size() > 1 && entry.back() == platform::kNativeStyle.separator) entry.pop_back();
    const std::string directory = DirectoryOf(entry);
    const std::string pattern = FileNameOf(entry);
    std::vector<std::string> names;
    std::vector<std::string> skipped;
    // A bare pattern such as "*.txt" lists "." but gets an empty prefix, so its names stay
    // relative as typed.
    for (const auto& e : platform::listDirectory(directory.empty() ? "." : directory)) {
        // A pattern names files to send: folders, pipes, devices and sockets are not.
        if (!e.isRegularFile) continue;
        // Dot names match only a pattern that itself starts with '.', as in a shell.
        if (e.name.front() == '.' && (pattern.empty() || pattern.front() != '.')) continue;
        if (!wildcardMatch(pattern, e.name)) continue;
        // In a folder others may write, another user's link can lead to the user's own
        // private files: such a link is not what the user meant by a pattern.
        if (e.isForeignLink) {
            skipped.push_back(directory + e.name);
            continue;
        }
        names.push_back(directory + e.name);
    }
    // Sorting makes the log order the same on every run, whatever order the listing came in.
    std::sort(skipped.begin(), skipped.end());
    for (const std::string& name : skipped)
        LogLine(0, "Skipped, a link of another user: " + LogSafeText(name));
    std::sort(names.begin(), names.end());
    return names;
}

// Lowercased text after the last dot of the file name: "A.TAR.GZ" gives "gz", and a name without a
// dot gives "".
std::string lowerExtension(const std::string& path) {
    const std::string name = FileNameOf(path);
    const auto dot = name.rfind('.');
    std::string ext = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

}  // namespace

void CDragDrop::Add(const std::string& path) {
    std::lock_guard lock(m_lock);
    m_list.Add(path);
}

void CDragDrop::AddAll(const CDragDrop& other) {
    // Paths() takes other's lock and the later lock_guard takes this one, so adding a list to
    // itself would lock the same mutex twice. Copying first also means the two locks are never
    // held together.
    if (&other == this) return;
    const std::vector<std::string> paths = other.Paths();
    std::lock_guard lock(m_lock);
    for (const std::string& p : paths) m_list.Add(p);
}

bool CDragDrop::IsEmpty() const {
    std::lock_guard lock(m_lock);
    return m_list.IsEmpty();
}

void CDragDrop::Clear() {
    std::lock_guard lock(m_lock);
    m_list.Clear();
}

bool CDragDrop::TakeFirst(std::string& path) {
    std::lock_guard lock(m_lock);
    if (m_list.IsEmpty()) {
        path.clear();
        return false;
    }
    path = m_list.Entries().front();
    m_list.RemoveAt(0);
    return true;
}

std::vector<std::string> CDragDrop::Paths() const {
    std::lock_guard lock(m_lock);
    return m_list.Entries();
}

void CDragDrop::ExpandWildcards() {
    std::lock_guard lock(m_lock);
    const std::vector<std::string> entries = m_list.Entries();
    // Without patterns the list and its current index are left as they are.
    if (std::none_of(entries.begin(), entries.end(), hasWildcard)) return;
    m_list.Clear();
    // Re-adding through Add keeps the order and drops duplicates, so a file both named and matched
    // appears once, at its first place.
    for (const std::string& entry : entries) {
        if (!hasWildcard(entry)) {
            m_list.Add(entry);
            continue;
        }
        // A pattern that matches nothing leaves no entry behind.
        for (const std::string& name : expandEntry(entry)) m_list.Add(name);
    }
}

bool CDragDrop::AddDropped(const std::string& path) {
    std::lock_guard lock(m_lock);
    if (!acceptsLocked(path)) return false;
    // An existing path is only made current by Add, so it still counts as accepted.
    m_list.Add(path);
    return true;
}

bool CDragDrop::acceptsLocked(const std::string& path) const {
    const platform::PathInfo info = platform::inspectPath(path);
    // Directories depend only on ACCEPT_DIRECTORIES; the extension filter applies to files alone.
    if (info.kind == platform::PathKind::Directory) return (m_accept & ACCEPT_DIRECTORIES) != 0;
    if (info.kind != platform::PathKind::File || (m_accept & ACCEPT_FILES) == 0) return false;
    if ((m_accept & ACCEPT_EXTENSION_FILTER) == 0) return true;
    std::string filter = m_extensionFilter;
    // ".TXT" and "txt" are the same filter. An empty filter accepts only files whose extension is
    // empty.
    if (!filter.empty() && filter.front() == '.') filter.erase(0, 1);
    std::transform(filter.begin(), filter.end(), filter.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lowerExtension(path) == filter;
}

void CDragDrop::SetAcceptance(unsigned flags, const std::string& extensionFilter) {
    std::lock_guard lock(m_lock);
    m_accept = flags;
    m_extensionFilter = extensionFilter;
}

unsigned CDragDrop::Acceptance() const {
    std::lock_guard lock(m_lock);
    return m_accept;
}

}  // namespace sendra
