#pragma once
// One temporary directory per fuzz process, removed at exit: the only place a target may
// write to.

#include <filesystem>

namespace fuzzsupport {

// Created on first use under $TMPDIR (or /tmp).
const std::filesystem::path& TempDirectory();

// Removes everything inside the directory, keeping the directory itself.
void EmptyTempDirectory();

}  // namespace fuzzsupport
