#pragma once
// What code the process and the kernel have loaded, for the module report: the program and
// shared objects mapped into this process, and the kernel's driver modules.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct LoadedModule {
    std::string path;         // as the kernel reports it
    std::uintptr_t base = 0;  // lowest address the file is mapped at
};

// The files mapped with execute permission in a /proc/<pid>/maps text, each once, in
// address order of their first mapping. Anonymous and special ("[vdso]") mappings are
// left out; a deleted file keeps the kernel's " (deleted)" mark in its path.
std::vector<LoadedModule> parseProcMaps(std::string_view maps);

// parseProcMaps of this process's map; empty when it cannot be read.
std::vector<LoadedModule> loadedModules();

// Where the kernel keeps its view of driver modules; tests point these at a fake tree.
struct KernelModuleDirs {
    std::filesystem::path sysModule = "/sys/module";      // loaded and built-in modules
    std::filesystem::path libModules;                     // empty: /lib/modules/<release>
    std::filesystem::path procModules = "/proc/modules";  // load addresses
};

struct KernelModule {
    std::string name;
    std::filesystem::path file;  // the module file, or the /sys/module entry of a built-in one
    bool loaded = false;         // present in /sys/module
    std::uintptr_t address = 0;  // from /proc/modules (0 when not loaded or not disclosed)
};

// Looks driver modules up by name ('-' and '_' are the same to the kernel): each one's file
// under the modules directory (any compression suffix), else its /sys/module entry, else
// nullopt. One result per name, in the order of the names.
std::vector<std::optional<KernelModule>> findKernelModules(const std::vector<std::string>& names,
                                                           const KernelModuleDirs& dirs = {});

}  // namespace platform
