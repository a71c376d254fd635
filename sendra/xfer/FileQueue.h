#pragma once
// IFileQueue: an ordered list of file paths shared between the program and the transfer
// machinery. The engine takes the files to send from one and records the names it received
// in another; the program's own list (CDragDrop) is what it is given.
//
// Thread safety: an implementation must allow every member to be called from any thread.

#include <string>
#include <vector>

namespace sendra {

class IFileQueue {
public:
    virtual ~IFileQueue() = default;

    // Adds one path; an exact (case-sensitive) duplicate is not added again.
    virtual void Add(const std::string& path) = 0;
    virtual bool IsEmpty() const = 0;
    virtual void Clear() = 0;
    // Takes the first path out of the list; false and "" when the list is empty.
    virtual bool TakeFirst(std::string& path) = 0;
    // A copy of the paths in order.
    virtual std::vector<std::string> Paths() const = 0;
    // Replaces every entry holding "*" or "?" by the files it matches, in order.
    virtual void ExpandWildcards() = 0;
};

}  // namespace sendra
