#pragma once
// The settings of one application name, kept per user in
// $XDG_CONFIG_HOME/Talvern/<application name>.conf (~/.config when XDG_CONFIG_HOME is not
// set). Sections hold named integer and string values; names compare without regard to
// case. Strings are stored in double quotes so that blanks around them survive, integers
// as signed decimal numbers.
//
// A value that is missing or cannot be read gives the caller's default; a write that
// fails (no home directory, a full disk, a text with a line break) is lost without a
// report. Every read sees the file as it is now, so two processes of one application name
// see each other's writes.
//
// Thread safety: every member may be called from any thread.

#include <string>
#include <string_view>

#include "platform/IniFile.h"

namespace sendra {

inline constexpr std::string_view kCompanyKey = "Talvern";

class SettingsStore {
public:
    // The store of an application name under the user's configuration directory.
    static SettingsStore ForApplication(const std::string& applicationName);
    // The file ForApplication uses; "" when the user has no configuration directory.
    static std::string PathFor(const std::string& applicationName);

    explicit SettingsStore(std::string path);

    int GetInt(std::string_view section, std::string_view entry, int defaultValue) const;
    std::string GetString(std::string_view section, std::string_view entry,
                          std::string_view defaultValue) const;
    // True when the value was written (callers of the program never look).
    bool WriteInt(std::string_view section, std::string_view entry, int value);
    bool WriteString(std::string_view section, std::string_view entry, std::string_view value);

    const std::string& Path() const { return m_path; }

private:
    bool prepareDirectory();

    std::string m_path;
    platform::IniFile m_file;
};

}  // namespace sendra
