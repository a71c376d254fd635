/*
 * Builds the system lines of the log. It turns an OS version record into a readable name with
 * version, build and service pack. WriteModuleReport writes two tables at level 2. The first lists
 * the loaded modules, or sources.modules when given. The second lists the kernel modules found for
 * sources.drivers. Each row comes from FileInfo, which takes the name from the path and the times
 * and size from the file's status. FormatModuleLine then pads these into tab-and-comma separated
 * columns under ModuleReportHeader.
 */
#include "sendra/log/SystemReport.h"

#include <filesystem>

#include "platform/FileStatus.h"
#include "platform/OsInfo.h"
#include "sendra/log/Printf.h"

namespace sendra {
namespace {

constexpr int ReportLevel = 2;
// Every field of that format has a fixed width, so a file without status gets 19 blanks and the
// columns after it still line up.
constexpr std::size_t TimeWidth = 19;  // "%d/%m/%Y %H:%M:%S"

std::string win95FamilyName(const OsVersionRecord& os) {
    const int minor = os.minor;
    const int build = os.build;
    if (minor == 0 && build == 950) return "Windows 95";
    if (build >= 951 && build <= 1080) return "Windows 95 SP1";
    if (minor < 10 && build > 1080) return "Windows 95 OSR2";
    if (minor == 10 && build == 1998) return "Windows 98";
    if (minor == 10 && build >= 1999 && build <= 2182) return "Windows 98 SP1";
    if (build >= 2183 && build <= 2399) return "Windows 98 Second Edition";
    if (minor == 90 && build >= 2400) return "Windows Millennium Edition";
    return "Windows ??";
}

std::string ntName(const OsVersionRecord& os, const char* suffix) {
    // Only major 5 gets the 2000 prefix; every other major is named NT.
    return std::string(os.major == 5 ? "Windows 2000 " : "Windows NT ") + suffix;
}

std::string localTime(std::time_t t) {
    std::tm local{};
    localtime_r(&t, &local);
    char text[32];
    const std::size_t n = std::strftime(text, sizeof text, "%d/%m/%Y %H:%M:%S", &local);
    return std::string(text, n);
}

// It never shortens, so a longer value pushes the later columns right.
std::string padRight(std::string s, std::size_t width) {
    if (s.size() < width) s.append(width - s.size(), ' ');
    return s;
}

}  // namespace

const char* const ModuleReportHeader =
    "File           \t Created              Modified             Version     \t\t Size      "
    "FullName                      \t HModule";

std::string OsVersionName(const OsVersionRecord& os) {
    switch (os.kind) {
        case OS_WIN95_FAMILY:
            return win95FamilyName(os);
        case OS_NT_WORKSTATION:
            return os.major == 5 ? "Windows 2000 Professional" : "Windows NT Workstation";
        case OS_NT_SERVER:
            return ntName(os, "Server (Acting as Standalone Sever)");
        case OS_NT_PDC:
            return ntName(os, "Server (Acting as Primary Domain Controller)");
        case OS_NT_BDC:
            return ntName(os, "Server (Acting as Backup Domain Controller)");
        case OS_WINCE:
            return "Windows CE";
        case OS_NT_TERMINAL_SERVER:
            return "Windows NT Terminal Server";
        case OS_NT_ENTERPRISE:
            return "Windows NT Enterprise Edition";
        default:
            return "Unknown OS";
    }
}

std::string FormatOsVersionText(const OsVersionRecord& os) {
    // For example, major 4 and minor 0 give " v4.00 " after the name.
    std::string text = OsVersionName(os) + Printf(" v%d.%02d ", os.major, os.minor);
    // The build number and the service pack text appear only when the build is nonzero.
    if (os.build != 0) text += Printf("Build:%d ", os.build) + os.servicePackText;
    // The numeric service pack is a fallback used only when there is no text for it.
    if (os.servicePack != 0 && os.servicePackText.empty()) {
        text += Printf(" Service Pack:%d", os.servicePack);
    }
    return text;
}

std::string GetOSVersionText() {
    const std::string text = platform::describeOs(platform::readOsInfo());
    return text.empty() ? "Failed in call to GetOSVersion" : text;
}

ModuleFileInfo FileInfo(const std::string& path, std::uintptr_t handle) {
    ModuleFileInfo info;
    info.name = std::filesystem::path(path).filename().string();
    info.fullPath = path;
    info.handle = handle;
    // Without a status, found stays false: the times print as blanks and the size stays at its
    // default.
    if (const auto status = platform::fileStatus(path)) {
        info.found = true;
        info.created = status->created;
        info.modified = status->modified;
        info.size = status->isDirectory ? 0 : status->size;
    }
    return info;
}

std::string FormatModuleLine(const ModuleFileInfo& info) {
    const std::string blankTime(TimeWidth, ' ');
    std::string line = padRight(info.name, 15) + "\t,";
    line += (info.found ? localTime(info.created) : blankTime) + " ,";
    line += info.found ? localTime(info.modified) : blankTime;
    line += ", " + padRight(info.version, 20) + ",";
    line += Printf("%9lu, ", static_cast<unsigned long>(info.size));
    line += padRight(info.fullPath, 30) + "\t,";
    // The handle is printed in hex with at least eight digits.
    line += Printf("0x%08lx", static_cast<unsigned long>(info.handle));
    return line;
}

const std::vector<std::string>& DriverModuleNames() {
    static const std::vector<std::string> names = {"usbserial", "ftdi_sio", "cp210x", "pl2303",
                                                   "ch341",     "cdc_acm",  "8250"};
    return names;
}

void WriteModuleReport(CLogSystem& log, const ModuleReportSources& sources) {
    // Checking first keeps the module lists from being gathered when level 2 lines would be
    // dropped.
    if (!log.Passes(ReportLevel)) return;
    log.LogLine(ReportLevel, ModuleReportHeader);
    const auto modules = sources.modules ? *sources.modules : platform::loadedModules();
    for (const auto& module : modules) {
        log.LogLine(ReportLevel, FormatModuleLine(FileInfo(module.path, module.base)));
    }

    log.LogLine(ReportLevel, ModuleReportHeader);
    const auto drivers = platform::findKernelModules(sources.drivers, sources.kernel);
    // Entry i of the result belongs to name i of sources.drivers, and an empty entry gets a "not
    // found" line.
    for (std::size_t i = 0; i < drivers.size(); ++i) {
        if (!drivers[i]) {
            log.LogLine(ReportLevel, sources.drivers[i] + " not found");
            continue;
        }
        ModuleFileInfo info = FileInfo(drivers[i]->file.string(), drivers[i]->address);
        log.LogLine(ReportLevel, FormatModuleLine(info));
    }
}

}  // namespace sendra
