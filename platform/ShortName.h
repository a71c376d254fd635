#pragma once
// The short (8.3) alias of a file name, as the terminal's file system needs it. A name that
// already is a valid 8.3 name (letters in either case) is its own short name. Any other
// name gets the alias Windows would generate:
//
//   basis  the name before its last dot without blanks and dots, upper-cased, characters
//          that 8.3 names do not allow (and every non-ASCII character) as '_', cut to 6
//          characters (5 from ~10 on, 4 from ~100 on, ...);
//   tail   "~N" with the smallest N >= 1 that gives a name not taken in the directory;
//   ext    "." and the first 3 characters after the last dot, converted the same way
//          (no extension when there are none).
//
// Linux keeps no aliases on disk, so they are derived from the directory's listing: the
// names that are valid 8.3 names occupy themselves, then every other name, in byte order
// of the names, takes the next free alias of its basis. All comparisons ignore case. A
// name that is not (yet) in the directory is placed after all others.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// True for a valid 8.3 name: 1 to 8 characters, optionally a dot and 1 to 3 characters,
// each an ASCII letter, digit or one of ! # $ % & ' ( ) - @ ^ _ ` { } ~.
bool isShortName(std::string_view name);

// The short name of name among the entries of its directory (pure).
std::string shortNameFor(std::string_view name, const std::vector<std::string>& directoryEntries);

// Lists a directory's entry names; nullopt when the directory cannot be read.
using DirectoryReader =
    std::function<std::optional<std::vector<std::string>>(const std::filesystem::path&)>;
std::optional<std::vector<std::string>> readDirectoryNames(const std::filesystem::path& dir);

// The short form of an existing path: every component after the root replaced by its short
// name ("." and ".." kept). nullopt when a component is missing or a directory unreadable.
std::optional<std::filesystem::path> shortPath(const std::filesystem::path& path,
                                               const DirectoryReader& read = readDirectoryNames);

}  // namespace platform
