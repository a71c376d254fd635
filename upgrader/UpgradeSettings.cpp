/*
 * Reads the wizard's settings file into ProgramSettings and answers questions derived from it:
 * transfer protocol, step count, product names and description file names. Every text value passes
 * through ReadSetting, so a missing or empty key takes its default and values are cut to 255
 * characters. It also locates the settings file, the release folder and the default base directory
 * from the program's path and the environment.
 */
#include "upgrader/UpgradeSettings.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "platform/FileSystem.h"
#include "platform/ProgramPath.h"

namespace upgrader {
namespace {

// Indexed by product number minus one, in the same order as kProductImageKinds.
constexpr std::array<std::string_view, kProductCount> kProductNameDefaults = {
    "Alphanumeric Veltrix",
    "Numeric Veltrix",
    "RF Alphanumeric Veltrix",
    "RF Numeric Veltrix",
    "Image Capture Alphanumeric Veltrix",
    "Image Capture Numeric Veltrix",
    "Non-Scanning Alphanumeric Veltrix",
    "Non-Scanning Numeric Veltrix",
    "IButton Alphanumeric Veltrix",
    "IButton Numeric Veltrix",
};

std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

}  // namespace

bool ProgramSettings::romByYModem() const {
    return upper(bootldrpc) == "YMODEM";
}

int ProgramSettings::stepCount() const {
    // The leading 1 is step 0; with bstep1 to bstep3 set and the rest empty, the count is 4.
    return 1 + static_cast<int>(std::count_if(buttons.begin(), buttons.end(),
                                              [](const std::string& b) { return !b.empty(); }));
}

std::filesystem::path SettingsFileFor(const std::filesystem::path& programPath) {
    // "/opt/w/upgrader.exe" gives "/opt/w/upgrader.INI": only the last extension is replaced.
    return programPath.parent_path() / (programPath.stem().string() + ".INI");
}

std::filesystem::path ReleaseFolderFor(const std::filesystem::path& programDirectory) {
    if (platform::mayWriteBesideProgram(programDirectory)) return programDirectory;
    const std::string config = platform::userConfigDirectory();
    if (config.empty()) return programDirectory;  // nowhere better; reading still works
    return std::filesystem::path(config) / "Talvern" / "upgrader";
}

std::string DefaultBaseDirectory() {
    const char* home = std::getenv("HOME");
    const std::filesystem::path root =
        home && *home ? std::filesystem::path(home) : platform::programDirectory();
    return (root / "veltsys").string();
}

std::string ReadSetting(const platform::IniFile& ini, std::string_view section,
                        std::string_view key, std::string_view defaultValue) {
    // A value that reads empty, whether present or missing, is replaced by the default, itself cut
    // to kMaxValueLength.
    std::string value = ini.getString(section, key, "", kMaxValueLength + 1);
    if (value.empty()) value = std::string(defaultValue.substr(0, kMaxValueLength));
    return value;
}

ProgramSettings GetAllAppSettings(const platform::IniFile& ini) {
    ProgramSettings s;
    // Each field's member initializer is passed as the default, so a missing key leaves it as it
    // was.
    const auto read = [&](std::string_view key, std::string& field) {
        field = ReadSetting(ini, kProgramSection, key, field);
    };
    // Set before reading, so the home-based path is what a missing baseinsdir falls back to.
    s.baseinsdir = DefaultBaseDirectory();
    read("baseinsdir", s.baseinsdir);
    read("utildir", s.utildir);
    read("xferdir", s.xferdir);
    read("docktune", s.docktune);
    read("comm", s.comm);
    read("baud", s.baud);
    read("CommPort", s.commPort);
    // Read as a number, not through ReadSetting: any value other than 1 leaves debug off.
    s.debugMode = ini.getInt(kProgramSection, "DebugMode", 0) == 1;
    read("bootldrpc", s.bootldrpc);
    read("bootldrdir", s.bootldrdir);
    read("bootldrf1", s.bootldrf1);
    read("bootldrf2", s.bootldrf2);
    read("bootldrf3", s.bootldrf3);
    read("romdir", s.romdir);
    read("demodir", s.demodir);
    read("stackf1", s.stackf1);
    read("stackf2", s.stackf2);
    read("stackdir", s.stackdir);
    read("title", s.title);
    for (std::size_t i = 0; i < s.buttons.size(); ++i) {
        // Captions have no defaults, so a missing bstep key leaves that caption empty.
        s.buttons[i] = ReadSetting(ini, kButtonsSection, "bstep" + std::to_string(i + 1), "");
    }
    return s;
}

std::string ProductName(const platform::IniFile& ini, int product) {
    // Numbers outside 1 to 10 return empty without reading the file; product 3 reads pname3 with
    // the third default name.
    if (product < 1 || product > kProductCount) return {};
    return ReadSetting(ini, kProductsSection, "pname" + std::to_string(product),
                       kProductNameDefaults[product - 1]);
}

std::string DescriptionFileName(const platform::IniFile& ini, int step, char variant) {
    const std::string suffix = std::to_string(step) + variant;
    // Step 2 variant 'c' reads key dstep2c, defaulting to step2c.dat.
    return ReadSetting(ini, kDescriptionsSection, "dstep" + suffix, "step" + suffix + ".dat");
}

}  // namespace upgrader
