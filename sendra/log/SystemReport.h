#pragma once
// The operating-system description that heads every log file and the module report that
// support staff ask for: which program files and serial drivers were present.

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "platform/Modules.h"
#include "sendra/log/CLogSystem.h"

namespace sendra {

// Kind codes of an operating-system record.
enum OsKind : int {
    OS_WIN95_FAMILY = 1,
    OS_NT_WORKSTATION = 2,
    OS_WIN32S = 3,
    OS_NT_SERVER = 6,
    OS_NT_PDC = 7,
    OS_NT_BDC = 8,
    OS_WINCE = 9,
    OS_NT_TERMINAL_SERVER = 10,
    OS_NT_ENTERPRISE = 11,
};

// A Windows version as logs from Windows machines describe it.
struct OsVersionRecord {
    int major = 0;
    int minor = 0;
    int build = 0;
    std::string servicePackText;
    int servicePack = 0;
    int kind = 0;
};

// The product name of a Windows version ("Windows 98 Second Edition", ...; "Unknown OS").
std::string OsVersionName(const OsVersionRecord& os);

// OsVersionName + " v%d.%02d " (major, minor), + "Build:%d %s" (build, service-pack text)
// when the build is not 0, + " Service Pack:%d" when the service pack is known and its text
// empty.
std::string FormatOsVersionText(const OsVersionRecord& os);

// The description of the running system (on Linux: distribution name, kernel name, release
// and machine); "Failed in call to GetOSVersion" when nothing can be found out.
std::string GetOSVersionText();

// What the report shows of one file.
struct ModuleFileInfo {
    bool found = false;
    std::string name;      // file name and extension
    std::string fullPath;  // as looked for
    std::time_t created = 0;
    std::time_t modified = 0;
    std::uint64_t size = 0;
    std::string version;  // empty: Linux files carry no version resource
    std::uintptr_t handle = 0;
};

// Examines one file; found is false when it cannot be read.
ModuleFileInfo FileInfo(const std::string& path, std::uintptr_t handle = 0);

// One report line: name "%-15s", "\t,", created, " ,", modified (both local time
// "%d/%m/%Y %H:%M:%S", blanks when the file was not found), ", %-20s," around the version,
// size "%9lu, ", path "%-30s\t,", handle "0x%08lx".
std::string FormatModuleLine(const ModuleFileInfo& info);

extern const char* const ModuleReportHeader;

// The serial and USB-serial driver modules the report looks for, in report order.
const std::vector<std::string>& DriverModuleNames();

// Where the report looks; the defaults are the running system.
struct ModuleReportSources {
    std::optional<std::vector<platform::LoadedModule>> modules;  // nullopt: this process
    platform::KernelModuleDirs kernel;
    std::vector<std::string> drivers = DriverModuleNames();
};

// Only when the log's maximum level is at least 2, at level 2: the header line, one line per
// loaded program file and shared object, the header again, then per driver module its line
// or its name and " not found".
void WriteModuleReport(CLogSystem& log = AppLog(), const ModuleReportSources& sources = {});

}  // namespace sendra
