/*
 * Reports the code that is loaded, both in this process and in the kernel. parseProcMaps turns a
 * maps text into one entry per absolute file path that has at least one executable mapping. Each
 * entry carries the lowest start address of any of that file's mappings, and the list is sorted by
 * that address. findKernelModules first builds two maps: module name to file, from a recursive
 * walk of the modules directory, and module name to load address, from the /proc/modules text. It
 * then answers each requested name from those maps and from whether a /sys/module entry exists.
 * Names are compared only after '-' has become '_'.
 */
#include "platform/Modules.h"

#include <sys/utsname.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

namespace platform {
namespace {

// A file that cannot be opened yields an empty string, which callers read as having no data.
std::string readText(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// 'cdc-acm' becomes 'cdc_acm'; both file names and requested names pass through here, so either
// spelling matches.
std::string kernelName(std::string_view name) {
    std::string out(name);
    std::replace(out.begin(), out.end(), '-', '_');
    return out;
}

// "ftdi_sio.ko", "cdc-acm.ko.xz" -> the kernel's module name; "" for other files.
std::string moduleNameOfFile(const std::string& fileName) {
    // The first ".ko" decides. For "cdc-acm.ko.xz", ko is 7 and rest is ".xz", which is accepted,
    // so the result is "cdc_acm". A name that begins with ".ko", or that has anything other than a
    // listed compression suffix after it (for example "x.ko.sig"), gives "".
    const auto ko = fileName.find(".ko");
    if (ko == std::string::npos || ko == 0) return {};
    const std::string_view rest = std::string_view(fileName).substr(ko + 3);
    if (!rest.empty() && rest != ".xz" && rest != ".zst" && rest != ".gz") return {};
    return kernelName(fileName.substr(0, ko));
}

std::filesystem::path defaultLibModules() {
    struct utsname uts {};
    // When uname fails the path is empty, so the walk in moduleFiles opens nothing and finds no
    // files.
    if (::uname(&uts) != 0) return {};
    return std::filesystem::path("/lib/modules") / uts.release;
}

// Module name -> file, for every module file below dir (symbolic links not followed).
std::map<std::string, std::filesystem::path> moduleFiles(const std::filesystem::path& dir) {
    std::map<std::string, std::filesystem::path> files;
    std::error_code ec;
    // Errors are reported through ec rather than thrown; an error while opening the directory or
    // while stepping through it ends the walk with the files found so far.
    std::filesystem::recursive_directory_iterator it(dir, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        const std::string name = moduleNameOfFile(it->path().filename().string());
        // emplace keeps the first file the walk meets under a name; a later file with the same
        // module name in another subfolder is ignored.
        if (!name.empty()) files.emplace(name, it->path());
    }
    return files;
}

// Module name -> load address from a /proc/modules text.
std::map<std::string, std::uintptr_t> moduleAddresses(const std::string& text) {
    std::map<std::string, std::uintptr_t> addresses;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string name, size, uses, users, state, address;
        // A /proc/modules line holds name, size, use count, users, state and address; lines with
        // fewer than six fields are skipped. With base 16, strtoull accepts a "0x" prefix, and a
        // field that is not a number gives 0.
        if (fields >> name >> size >> uses >> users >> state >> address) {
            addresses[name] =
                static_cast<std::uintptr_t>(std::strtoull(address.c_str(), nullptr, 16));
        }
    }
    return addresses;
}

}  // namespace

std::vector<LoadedModule> parseProcMaps(std::string_view maps) {
    std::map<std::string, std::pair<std::uintptr_t, bool>> seen;  // path -> base, executable
    std::istringstream lines{std::string(maps)};
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string range, perms, offset, device, inode;
        // Lines with fewer than five fields carry no mapping and are skipped.
        if (!(fields >> range >> perms >> offset >> device >> inode)) continue;
        std::string path;
        // The path is the rest of the line after the inode, so spaces inside the path and a "
        // (deleted)" suffix are kept.
        std::getline(fields >> std::ws, path);
        // Anonymous mappings and pseudo entries such as "[heap]" do not start with '/' and are
        // dropped.
        if (path.empty() || path.front() != '/') continue;
        // strtoull stops at the '-' of "7f00-7f10", so only the start address, 0x7f00, is parsed.
        const auto start = static_cast<std::uintptr_t>(std::strtoull(range.c_str(), nullptr, 16));
        // try_emplace keeps an existing entry; min then lowers its base when a later mapping
        // starts lower, and any mapping with 'x' in its permissions marks the file executable.
        auto [it, inserted] = seen.try_emplace(path, start, false);
        it->second.first = std::min(it->second.first, start);
        if (perms.find('x') != std::string::npos) it->second.second = true;
    }
    std::vector<LoadedModule> modules;
    for (const auto& [path, info] : seen) {
        if (info.second) modules.push_back({path, info.first});
    }
    // Iterating the map gives path order, so this sort puts the entries into address order.
    std::sort(modules.begin(), modules.end(),
              [](const LoadedModule& a, const LoadedModule& b) { return a.base < b.base; });
    return modules;
}

std::vector<LoadedModule> loadedModules() {
    return parseProcMaps(readText("/proc/self/maps"));
}

std::vector<std::optional<KernelModule>> findKernelModules(const std::vector<std::string>& names,
                                                           const KernelModuleDirs& dirs) {
    // An empty libModules falls back to /lib/modules/<running release>.
    const auto files = moduleFiles(dirs.libModules.empty() ? defaultLibModules() : dirs.libModules);
    const auto addresses = moduleAddresses(readText(dirs.procModules));
    std::vector<std::optional<KernelModule>> found;
    for (const auto& requested : names) {
        KernelModule module;
        module.name = kernelName(requested);
        const auto sysEntry = dirs.sysModule / module.name;
        std::error_code ec;
        // Passing an error code means that an unreadable /sys/module counts as not loaded instead
        // of throwing.
        module.loaded = std::filesystem::exists(sysEntry, ec);
        // A file under the modules tree wins. A module with no file but with a /sys/module entry
        // (a built-in one) gets that entry as its file. With neither, the name gets nullopt, which
        // still keeps one slot per name.
        if (const auto file = files.find(module.name); file != files.end()) {
            module.file = file->second;
        } else if (module.loaded) {
            module.file = sysEntry;
        } else {
            found.emplace_back();
            continue;
        }
        // The address stays 0 when /proc/modules does not list the name.
        if (const auto a = addresses.find(module.name); a != addresses.end()) {
            module.address = a->second;
        }
        found.emplace_back(std::move(module));
    }
    return found;
}

}  // namespace platform
