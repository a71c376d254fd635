#pragma once
// Where the running program lives, where its data files are, and whether it may keep files
// of its own beside it.

#include <filesystem>

namespace platform {

// Full path of the running executable (symbolic links resolved); empty when unknown.
std::filesystem::path programPath();

// The directory of programPath(); empty when unknown.
std::filesystem::path programDirectory();

// The suite's data files (netsetup's templates in "templates", upgrader's sample release
// folder in "sample", sendra's HTML help in "help"). Installed and built programs share one
// layout: the data folder lies at the same place relative to the bin/ directory, so this is
// <prefix>/share/veltrix for an installed program (also under a DESTDIR or wherever the
// package was unpacked) and <build>/share/veltrix in the build tree, whose entries link to
// the sources. When that folder does not exist (a program copied elsewhere), the folder of
// the prefix the suite was configured for. For a program in `directory`:
std::filesystem::path dataDirectory(const std::filesystem::path& directory);
std::filesystem::path dataDirectory();  // of programDirectory()

// The bin/ directory of the prefix the suite was configured for (/usr/bin for the package).
std::filesystem::path installedBinDirectory();

// True when a program in `directory` may keep files beside it (a log folder, settings): the
// directory is writable for this process and is not the installed bin/ directory. An
// installed program never writes there, even when run by root.
bool mayWriteBesideProgram(const std::filesystem::path& directory);

}  // namespace platform
