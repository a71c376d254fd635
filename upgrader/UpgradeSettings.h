#pragma once
// The wizard's settings file, "upgrader.INI" in the release folder: which steps exist, what
// their buttons say, which files each step sends and how the window was placed last time.
// Every value is text of at most 255 characters; a key that is missing or empty reads as its
// default.

#include <array>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/IniFile.h"

namespace upgrader {

inline constexpr std::string_view kProgramSection = "Program";
inline constexpr std::string_view kButtonsSection = "Buttons";
inline constexpr std::string_view kProductsSection = "Products";
inline constexpr std::string_view kRomsSection = "ROMS";
inline constexpr std::string_view kDescriptionsSection = "Descriptions";
inline constexpr std::string_view kPositionSection = "Position";

// Values are cut to this many characters, as the profile functions always did.
inline constexpr std::size_t kMaxValueLength = 255;

inline constexpr int kProductCount = 10;
// Image kinds, the keys of section "ROMS".
inline constexpr std::array<std::string_view, kProductCount> kProductImageKinds = {
    "abios", "nbios", "rfabios", "rfnbios", "sabios", "snbios", "abios", "nbios", "abios", "nbios"};

// Section "Program". baseinsdir defaults to "veltsys" in the user's home directory; the two
// programs are named without ".exe".
struct ProgramSettings {
    std::string baseinsdir;
    std::string utildir = "utils";
    std::string xferdir = "utils/xfer";
    std::string docktune = "docktune";
    std::string comm = "sendra";
    std::string baud = "57600";
    std::string commPort = "1";
    bool debugMode = false;
    std::string bootldrpc = "Xmodem";
    std::string bootldrdir = "bootldr";
    std::string bootldrf1 = "burn.com";
    std::string bootldrf2 = "bootldr.bin";
    std::string bootldrf3 = "bootldr.bin";
    std::string romdir = "romimage";
    std::string demodir = "zmtdemo";
    std::string stackf1;  // Proxim radio
    std::string stackf2;  // Cisco radio
    std::string stackdir;
    std::string title = "Veltrix Upgrade Wizzard";
    // Only the step buttons' captions: "bstep1" to "bstep6" of section "Buttons".
    std::array<std::string, 6> buttons;

    // "YMODEM" in any letter case; anything else means X-Modem.
    bool romByYModem() const;
    // 1 plus the non-empty "bstep1" to "bstep6".
    int stepCount() const;
};

inline constexpr std::string_view kImodePromptDefault =
    "Do you want to Upgrade you Veltrix Terminal Now?";

// The settings file beside a program: its file name with ".INI".
std::filesystem::path SettingsFileFor(const std::filesystem::path& programPath);

// The release folder (settings file, description files, and what a relative base directory
// is taken from) of a program in programDirectory: that directory when the program may keep
// files beside it, else the user's $XDG_CONFIG_HOME/Talvern/upgrader/ (~/.config when the
// variable is not set), as netsetup does. Nothing is created.
std::filesystem::path ReleaseFolderFor(const std::filesystem::path& programDirectory);

// The default base directory: "veltsys" in the home directory (in the program directory when
// there is no home directory), where Windows installations used "c:\veltsys".
std::string DefaultBaseDirectory();

// A value of the settings file, or its default when the key is missing or empty.
std::string ReadSetting(const platform::IniFile& ini, std::string_view section,
                        std::string_view key, std::string_view defaultValue);

// Reads section "Program" (without "imodeprompt") and the button captions. DebugMode comes
// from the file alone: "1" (read as a number) switches it on.
ProgramSettings GetAllAppSettings(const platform::IniFile& ini);

// "pname1" to "pname10".
std::string ProductName(const platform::IniFile& ini, int product);

// The description file name for a step and variant letter, "step0a.dat" and so on by default.
std::string DescriptionFileName(const platform::IniFile& ini, int step, char variant);

}  // namespace upgrader
