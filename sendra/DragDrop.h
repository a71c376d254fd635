#pragma once
// CDragDrop: the list of file paths to transmit (and the list of received names). The
// command line, the main window's drop target and send dialog, the automation object and
// the transfer worker share one list; each operation takes the list's lock.
//
// Thread safety: every member may be called from any thread.

#include <mutex>
#include <string>
#include <vector>

#include "sendra/HistoryList.h"
#include "sendra/xfer/FileQueue.h"

namespace sendra {

class CDragDrop : public IFileQueue {
public:
    // Acceptance flags for dropped paths.
    enum : unsigned {
        ACCEPT_FILES = 1,
        ACCEPT_DIRECTORIES = 2,
        ACCEPT_EXTENSION_FILTER = 16,  // files only when their extension is the filter's
    };

    CDragDrop() = default;
    CDragDrop(const CDragDrop&) = delete;
    CDragDrop& operator=(const CDragDrop&) = delete;

    // Adds one path; an exact (case-sensitive) duplicate is not added again.
    void Add(const std::string& path) override;
    // Adds every path of other, in its order (other is read under its own lock first).
    void AddAll(const CDragDrop& other);
    bool IsEmpty() const override;
    void Clear() override;
    // Takes the first path out of the list; false and "" when the list is empty.
    bool TakeFirst(std::string& path) override;
    // A copy of the paths in order.
    std::vector<std::string> Paths() const override;

    // When any entry holds "*" or "?", rebuilds the list in order: an entry without them
    // stays; an entry with them (trailing separators removed) is replaced by every
    // non-directory that matches its last component in its directory, sorted by name,
    // each with the entry's own directory part in front ("*" and "?" as in a shell: a
    // leading "." must be matched explicitly). A symbolic link that belongs to neither the
    // user nor root is skipped, and the log names it (level 0).
    void ExpandWildcards() override;

    // Adds a dropped path when it is an existing file or directory that the acceptance
    // flags allow (devices and pipes never); true when added (or already there).
    bool AddDropped(const std::string& path);
    void SetAcceptance(unsigned flags, const std::string& extensionFilter = {});
    unsigned Acceptance() const;

private:
    bool acceptsLocked(const std::string& path) const;

    mutable std::mutex m_lock;
    CHistoryList m_list;
    unsigned m_accept = ACCEPT_FILES;
    std::string m_extensionFilter;
};

}  // namespace sendra
