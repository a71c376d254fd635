/*
 * Maps the settings variables to and from the settings file. Two key tables give each key's name,
 * the member it fills and its program-section default; ReadValues and WriteValues walk the table
 * for the section's card. Section names differ between reading and writing only for the Proxim
 * defaults. Window positions go in a Position section as floats, written with to_chars and read
 * with from_chars.
 */
#include "netsetup/SettingsFile.h"

#include <charconv>
#include <cmath>
#include <string>
#include <vector>

namespace netsetup {

namespace {

// The callers have always read with a buffer of 512 characters.
constexpr std::size_t kReadBuffer = 512;

using Member = std::string NetSetupValues::*;

// A null member marks a data-rate key, which field stores in the dataRate array.
struct Key {
    const char* name;
    Member member;
    const char* programDefault;  // "" unless the program section has another default
};

// The Cisco keys from "Infrastructure" to "AuthenticationKey", in file order.
const std::vector<Key>& ciscoKeys() {
    static const std::vector<Key> keys = {
        {"Infrastructure", &NetSetupValues::infrastructure, ""},
        {"SSID", &NetSetupValues::ssid, ""},
        {"NodeName", &NetSetupValues::nodeName, ""},
        {"PowerSaveMode", &NetSetupValues::powerSaveMode, ""},
        {"MaxPowerSaveMode", &NetSetupValues::maxPowerSaveMode, ""},
        {"FragThreshold", &NetSetupValues::fragThreshold, ""},
        {"RTSThreshold", &NetSetupValues::rtsThreshold, ""},
        {"DataRate1", nullptr, ""},
        {"DataRate2", nullptr, ""},
        {"DataRate3", nullptr, ""},
        {"DataRate4", nullptr, ""},
        {"SleepForDtim", &NetSetupValues::sleepForDtim, ""},
        {"ListenTime", &NetSetupValues::listenTime, ""},
        {"ListenDecay", &NetSetupValues::listenDecay, ""},
        {"FastListenTime", &NetSetupValues::fastListenTime, ""},
        {"FastListenDelay", &NetSetupValues::fastListenDelay, ""},
        {"AuthType", &NetSetupValues::authType, ""},
        {"LEAP", &NetSetupValues::leap, ""},
        {"WorldMode", &NetSetupValues::worldMode, ""},
        {"AutoRate", &NetSetupValues::autoRate, ""},
        {"Driver", &NetSetupValues::driver, ""},
        {"IPAddress", &NetSetupValues::ipAddress, kDefaultIPAddress},
        {"SubNetMask", &NetSetupValues::subNetMask, kDefaultSubNetMask},
        {"Router", &NetSetupValues::router, ""},
        {"DNS", &NetSetupValues::dns, ""},
        {"User", &NetSetupValues::user, ""},
        {"HostName", &NetSetupValues::hostName, ""},
        {"Domain", &NetSetupValues::domain, ""},
        {"SerialNumber", &NetSetupValues::serialNumber, ""},
        {"AuthenticationKey", &NetSetupValues::authenticationKey, ""},
    };
    return keys;
}

const std::vector<Key>& proximKeys() {
    static const std::vector<Key> keys = {
        {"RadioDomain", &NetSetupValues::radioDomain, "0"},
        {"IPAddress", &NetSetupValues::ipAddress, kDefaultIPAddress},
        {"SubNetMask", &NetSetupValues::subNetMask, kDefaultSubNetMask},
        {"Router", &NetSetupValues::router, ""},
        {"DNS", &NetSetupValues::dns, ""},
        {"InactSec", &NetSetupValues::inactSec, "5"},
        {"InactMin", &NetSetupValues::inactMin, "0"},
        {"User", &NetSetupValues::user, ""},
        {"HostName", &NetSetupValues::hostName, ""},
        {"Domain", &NetSetupValues::domain, ""},
        {"SerialNumber", &NetSetupValues::serialNumber, ""},
        {"AuthenticationKey", &NetSetupValues::authenticationKey, ""},
    };
    return keys;
}

// The four rate keys share one array member.
std::string& field(NetSetupValues& values, const Key& key) {
    if (key.member) return values.*key.member;
    // The digit after "DataRate" (index 8) picks the slot: "DataRate3" gives '3' - '1' = 2, the
    // 5.5 Mbps entry.
    return values.dataRate[static_cast<std::size_t>(key.name[8] - '1')];
}

const std::string& field(const NetSetupValues& values, const Key& key) {
    // The cast only reuses the mutable overload; the result goes back as const, so nothing is
    // written through it.
    return field(const_cast<NetSetupValues&>(values), key);
}

bool isCisco(ValuesSection section) {
    return section == ValuesSection::CiscoProgram || section == ValuesSection::CiscoDefault;
}

bool isProgram(ValuesSection section) {
    return section == ValuesSection::CiscoProgram || section == ValuesSection::ProximProgram;
}

const char* readName(ValuesSection section) {
    switch (section) {
        case ValuesSection::CiscoProgram:
            return "cprogram";
        case ValuesSection::CiscoDefault:
            return "cdefault";
        case ValuesSection::ProximProgram:
            return "Program";
        case ValuesSection::ProximDefault:
            return "Default";
    }
    // Reached only for a value outside the four enumerators, and gives an empty section name.
    return "";
}

// The Proxim defaults have always been written under the lower-case name; profile names
// compare without regard to case, so both reach the same section.
const char* writeName(ValuesSection section) {
    return section == ValuesSection::ProximDefault ? "default" : readName(section);
}

}  // namespace

std::string SettingsFile::ReadIniString(std::string_view section, std::string_view key,
                                        std::string_view defaultValue) const {
    return m_ini.getString(section, key, defaultValue, kReadBuffer);
}

bool SettingsFile::WriteIniString(std::string_view section, std::string_view key,
                                  std::string_view value) {
    return m_ini.writeString(section, key, value);
}

void SettingsFile::ReadValues(ValuesSection section, NetSetupValues& values) const {
    const char* name = readName(section);
    const bool program = isProgram(section);
    for (const Key& key : isCisco(section) ? ciscoKeys() : proximKeys())
        field(values, key) = ReadIniString(name, key.name, program ? key.programDefault : "");
    // Comm, Editor and RFStack are read only for a program section; a default read leaves them as
    // they were in values.
    if (!program) return;
    values.comm = ReadIniString(name, "Comm", "");
    values.editor = ReadIniString(name, "Editor", m_defaults.editor);
    // The installer default depends on the card and comes from the defaults given at construction.
    values.rfStack = ReadIniString(
        name, "RFStack", isCisco(section) ? m_defaults.ciscoStack : m_defaults.proximStack);
}

bool SettingsFile::WriteValues(ValuesSection section, const NetSetupValues& values) {
    const char* name = writeName(section);
    bool allWritten = true;
    // Driver is held back and written after all other keys, so it comes last although the Cisco
    // table lists it before IPAddress. The Proxim table has no Driver, so there nothing is
    // deferred.
    const Key* driver = nullptr;
    for (const Key& key : isCisco(section) ? ciscoKeys() : proximKeys()) {
        if (key.member == &NetSetupValues::driver) {
            driver = &key;
            continue;
        }
        // Putting the write before && keeps writing the remaining keys after a failure; the result
        // only records that some write failed.
        allWritten = WriteIniString(name, key.name, field(values, key)) && allWritten;
    }
    if (driver) allWritten = WriteIniString(name, driver->name, values.driver) && allWritten;
    return allWritten;
}

FormPosition SettingsFile::ReadFormPosition(std::string_view formName) const {
    auto read = [&](const char* what) {
        // Keys are the form name plus the field, such as "Form2Top". A missing or unparsable entry
        // yields no value for that field.
        return ParseSingle(ReadIniString("Position", std::string(formName) + what, ""));
    };
    FormPosition position;
    position.top = read("Top");
    position.left = read("Left");
    position.height = read("Height");
    position.width = read("Width");
    return position;
}

bool SettingsFile::WriteFormPosition(std::string_view formName, float top, float left, float height,
                                     float width) {
    bool allWritten = true;
    auto write = [&](const char* what, float value) {
        // As in WriteValues, all four writes are attempted even after one fails.
        allWritten =
            WriteIniString("Position", std::string(formName) + what, FormatSingle(value)) &&
            allWritten;
    };
    write("Top", top);
    write("Left", left);
    write("Height", height);
    write("Width", width);
    return allWritten;
}

std::string FormatSingle(float value) {
    char buffer[64];
    // to_chars without a format gives the shortest text that reads back as the same float; for
    // example, 1.5f becomes "1.5".
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::optional<float> ParseSingle(std::string_view text) {
    // from_chars rather than strtof: the window's process runs in the user's locale, and a
    // decimal comma there must not change how the file reads.
    std::size_t at = text.find_first_not_of(" \t");
    // Blank or whitespace-only text counts as no value.
    if (at == std::string_view::npos) return std::nullopt;
    // from_chars accepts no leading plus, so one is skipped here: "+2.5" reads as 2.5. Text after
    // the number is ignored, so "12px" gives 12.
    if (text[at] == '+') ++at;
    float value = 0;
    const auto result = std::from_chars(text.data() + at, text.data() + text.size(), value);
    // Out-of-range text sets ec, and "inf" or "nan" parse but are refused by isfinite.
    if (result.ec != std::errc() || !std::isfinite(value)) return std::nullopt;
    return value;
}

bool ReadsAsOne(std::string_view text) {
    const auto value = ParseSingle(text);
    // True only for text that parses to exactly 1, such as "1", "1.0" or " +1".
    return value && *value == 1.0f;
}

}  // namespace netsetup
