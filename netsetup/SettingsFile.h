#pragma once
// "netsetup.ini": the windows' last values, the saved defaults and the window positions, in a
// sectioned profile file with Windows private-profile semantics (names compare without
// regard to case, so "Default" and "default" are one section).

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "netsetup/NetSetupValues.h"
#include "platform/IniFile.h"

namespace netsetup {

// The sections that hold field values.
enum class ValuesSection {
    CiscoProgram,   // "cprogram": the Cisco window's last values
    CiscoDefault,   // "cdefault": the Cisco defaults
    ProximProgram,  // "Program": the Proxim window's last values
    ProximDefault,  // read as "Default", written as "default"
};

// A window's placement in twips; each value is missing when its key is empty or missing.
struct FormPosition {
    std::optional<float> top;
    std::optional<float> left;
    std::optional<float> height;
    std::optional<float> width;
};

// Defaults of the keys that only an administrator sets; they depend on the machine.
struct ProgramDefaults {
    std::string editor;       // the viewer
    std::string ciscoStack;   // "RFStack" of "cprogram"
    std::string proximStack;  // "RFStack" of "Program"
};

class SettingsFile {
public:
    SettingsFile(std::filesystem::path path, ProgramDefaults defaults)
        : m_ini(std::move(path)), m_defaults(std::move(defaults)) {}

    const std::filesystem::path& path() const { return m_ini.path(); }

    // The key's text (at most 511 characters), or the default when it is missing.
    std::string ReadIniString(std::string_view section, std::string_view key,
                              std::string_view defaultValue) const;
    // Creates file and section as needed; false when it could not be written.
    bool WriteIniString(std::string_view section, std::string_view key, std::string_view value);

    // Reads every key of the section into the variables, in the file's documented order,
    // with the section's defaults. "Comm", "Editor" and "RFStack" come with the program
    // sections only.
    void ReadValues(ValuesSection section, NetSetupValues& values) const;
    // Writes the section's keys from the values ("Driver" last on the Cisco sections);
    // "Comm", "Editor" and "RFStack" are never written. False when a key could not be
    // written (the others are still tried).
    bool WriteValues(ValuesSection section, const NetSetupValues& values);

    // "Position": keys formed from the window name ("Form2Top", ...).
    FormPosition ReadFormPosition(std::string_view formName) const;
    bool WriteFormPosition(std::string_view formName, float top, float left, float height,
                           float width);

private:
    platform::IniFile m_ini;
    ProgramDefaults m_defaults;
};

// Decimal text of a single-precision number, as short as it reads back exactly ("1234",
// "1234.5").
std::string FormatSingle(float value);
// The number at the start of the text (blanks, sign, digits, fraction, exponent); nullopt
// when there is none.
std::optional<float> ParseSingle(std::string_view text);

// True when the text reads as the number 1 ("1", " 1", "1.0"); an empty or non-numeric text
// does not.
bool ReadsAsOne(std::string_view text);

// Defaults of keys that the program never writes.
inline constexpr const char* kDefaultIPAddress = "10.16.1.10";
inline constexpr const char* kDefaultSubNetMask = "255.255.255.0";

}  // namespace netsetup
