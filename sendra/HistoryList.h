#pragma once
// A duplicate-free list of strings with a current entry, kept in the settings store as a
// section of its own ("files", "file000", "file001", ..., "last"). The file lists, the
// path, AutoExec, source, destination and description histories all use it.
//
// Thread safety: none; an owner that shares a list guards it (CDragDrop does).

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace sendra {

class SettingsStore;

// What a drop-down list box must offer to be filled from a history list.
class IComboFill {
public:
    virtual ~IComboFill() = default;
    virtual void clear() = 0;
    virtual void addItem(const std::string& text) = 0;
    virtual void selectText(const std::string& text) = 0;
};

class CHistoryList {
public:
    static constexpr int kDefaultLimit = 30;

    // limit: how many entries Save keeps (the newest ones); the list itself is unbounded.
    explicit CHistoryList(int limit = kDefaultLimit) : m_limit(limit) {}
    virtual ~CHistoryList() = default;

    // Empties the list; the current index becomes 0.
    void Clear();
    // An exact (case-sensitive) match of an existing entry only makes that entry current;
    // any other text is appended and becomes current. Returns the entry's index. A new text
    // costs the same however long the list is (a hand-over can bring tens of thousands).
    int Add(const std::string& text);
    // As Add, but entries are compared by their key: the part before the first of the
    // separator characters.
    int AddByKey(const std::string& text, std::string_view separators);
    // The entry whose key matches that of text gets text; its index, or -1 when none.
    int ReplaceByKey(const std::string& text, std::string_view separators);
    // The first entry equal to text (FindExact) or containing it (FindSubstring) becomes
    // current; its index, or -1 (and the current index unchanged) when none matches.
    int FindExact(std::string_view text);
    int FindSubstring(std::string_view text);
    // Removes the first entry equal to text, or the entry at index; false when there is
    // none. The current index moves down by one when an entry before it is removed.
    bool Remove(std::string_view text);
    bool RemoveAt(int index);

    // The current entry, or "" when the current index is out of range.
    std::string GetCurrent() const;
    int GetCurrentIndex() const { return m_current; }
    void SetCurrentIndex(int index) { m_current = index; }
    int GetCount() const { return static_cast<int>(m_entries.size()); }
    bool IsEmpty() const { return m_entries.empty(); }
    const std::vector<std::string>& Entries() const { return m_entries; }
    int Limit() const { return m_limit; }

    // Fills a drop-down list: optionally empties it, adds every non-empty entry in order
    // and selects the current entry's text.
    void FillComboBox(IComboFill& box, bool clearFirst = true) const;

    // Reads the list from a section: "files" entries (default: the limit) named "file%03i";
    // empty ones are skipped, duplicates only become current; "last" is the current index
    // (0 when it does not name one of the "files" entries).
    void Load(const SettingsStore& store, std::string_view section);
    // Writes the newest Limit() non-empty entries as "file000", ... . A current entry older
    // than those is written after them. Then "files" (the number written) and "last".
    void Save(SettingsStore& store, std::string_view section) const;

private:
    int findKey(std::string_view key, std::string_view separators) const;
    void append(const std::string& text);
    void forget(const std::string& text);

    std::vector<std::string> m_entries;
    // How often each text is in m_entries, so that a new text is known as new at once.
    std::unordered_map<std::string, int> m_counts;
    int m_current = 0;
    int m_limit;
};

// The history of directories: each path is kept with a trailing separator.
class CPathHistory : public CHistoryList {
public:
    using CHistoryList::CHistoryList;
    int AddPath(const std::string& path);
};

}  // namespace sendra
