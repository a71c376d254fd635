/*
 * Stores entries in a vector in insertion order, plus a map counting each text. With the map, Add
 * can tell a new text from a known one in one lookup. Every change to m_entries goes through
 * append, forget or a matching count update, so the two stay in step. The key-based lookups scan
 * the list in order. Load and Save map the list onto the numbered settings keys.
 */
#include "sendra/HistoryList.h"

#include <algorithm>
#include <cstdio>

#include "sendra/PathRules.h"
#include "sendra/SettingsStore.h"

namespace sendra {
namespace {

// With no separator the whole text is the key. With ":" as separator, "host:21" gives "host".
std::string_view keyOf(std::string_view text, std::string_view separators) {
    return text.substr(0, text.find_first_of(separators));
}

// 7 gives "file007"; 1000 gives "file1000", which still fits the buffer.
std::string entryName(int number) {
    char name[24];
    std::snprintf(name, sizeof name, "file%03i", number);
    return name;
}

}  // namespace

void CHistoryList::Clear() {
    m_entries.clear();
    m_counts.clear();
    m_current = 0;
}

void CHistoryList::append(const std::string& text) {
    m_entries.push_back(text);
    ++m_counts[text];
}

void CHistoryList::forget(const std::string& text) {
    const auto it = m_counts.find(text);
    // An entry whose count reaches zero is erased, so a map hit always means the text is in the
    // list.
    if (it != m_counts.end() && --it->second <= 0) m_counts.erase(it);
}

int CHistoryList::Add(const std::string& text) {
    if (m_counts.find(text) == m_counts.end()) {
        append(text);
        m_current = GetCount() - 1;
        return m_current;
    }
    // Only a known text pays for this linear search for its index.
    const auto found = std::find(m_entries.begin(), m_entries.end(), text);
    m_current = static_cast<int>(found - m_entries.begin());
    return m_current;
}

int CHistoryList::findKey(std::string_view key, std::string_view separators) const {
    for (int i = 0; i < GetCount(); ++i) {
        if (keyOf(m_entries[i], separators) == key) return i;
    }
    return -1;
}

int CHistoryList::AddByKey(const std::string& text, std::string_view separators) {
    // A key match only makes the old entry current; its text is kept. ReplaceByKey changes the
    // text.
    const int found = findKey(keyOf(text, separators), separators);
    if (found >= 0) {
        m_current = found;
        return found;
    }
    append(text);
    m_current = GetCount() - 1;
    return m_current;
}

int CHistoryList::ReplaceByKey(const std::string& text, std::string_view separators) {
    const int found = findKey(keyOf(text, separators), separators);
    if (found >= 0) {
        // The old text's count goes down before it is overwritten. Because a replacement can equal
        // another entry, a count can exceed one.
        forget(m_entries[found]);
        m_entries[found] = text;
        ++m_counts[text];
    }
    return found;
}

int CHistoryList::FindExact(std::string_view text) {
    // The map rules out an absent text before any scan.
    if (m_counts.find(std::string(text)) == m_counts.end()) return -1;
    for (int i = 0; i < GetCount(); ++i) {
        if (m_entries[i] == text) return m_current = i;
    }
    return -1;
}

int CHistoryList::FindSubstring(std::string_view text) {
    for (int i = 0; i < GetCount(); ++i) {
        if (m_entries[i].find(text) != std::string::npos) return m_current = i;
    }
    return -1;
}

bool CHistoryList::Remove(std::string_view text) {
    const auto found = std::find(m_entries.begin(), m_entries.end(), text);
    return found != m_entries.end() && RemoveAt(static_cast<int>(found - m_entries.begin()));
}

bool CHistoryList::RemoveAt(int index) {
    if (index < 0 || index >= GetCount()) return false;
    forget(m_entries[index]);
    m_entries.erase(m_entries.begin() + index);
    // Removing the current entry keeps the index, which then names the next entry. If none is
    // left, GetCurrent returns "".
    if (index < m_current) --m_current;
    return true;
}

std::string CHistoryList::GetCurrent() const {
    return m_current >= 0 && m_current < GetCount() ? m_entries[m_current] : std::string();
}

void CHistoryList::FillComboBox(IComboFill& box, bool clearFirst) const {
    if (clearFirst) box.clear();
    for (const std::string& entry : m_entries) {
        if (!entry.empty()) box.addItem(entry);
    }
    box.selectText(GetCurrent());
}

void CHistoryList::Load(const SettingsStore& store, std::string_view section) {
    // "%03i" numbering: a count beyond that names entries no save ever wrote.
    const int count = std::min(store.GetInt(section, "files", m_limit), 1000);
    for (int i = 0; i < count; ++i) {
        const std::string entry = store.GetString(section, entryName(i), "");
        if (!entry.empty()) Add(entry);
    }
    const int last = store.GetInt(section, "last", 0);
    m_current = last >= 0 && last < count ? last : 0;
}

void CHistoryList::Save(SettingsStore& store, std::string_view section) const {
    // With 35 entries and a limit of 30, first is 5.
    const int first = std::max(0, GetCount() - m_limit);
    int written = 0;
    for (int i = first; i < GetCount(); ++i) {
        if (!m_entries[i].empty()) store.WriteString(section, entryName(written++), m_entries[i]);
    }
    int last = m_current - first;
    // A current entry older than the window is written as one extra entry. With current 2 in that
    // example, entries 5 to 34 become file000 to file029, the current one becomes file030, and
    // files=31, last=30.
    if (m_current < first) {
        last = m_current;
        const std::string current = GetCurrent();
        if (!current.empty()) {
            store.WriteString(section, entryName(written), current);
            last = written++;
        }
    }
    store.WriteInt(section, "files", written);
    store.WriteInt(section, "last", last);
}

int CPathHistory::AddPath(const std::string& path) {
    // "/tmp" and "/tmp/" become one entry.
    return Add(WithTrailingSeparator(path));
}

}  // namespace sendra
