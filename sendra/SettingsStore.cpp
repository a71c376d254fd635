/*
 * Reads and writes one application's settings through an ini file object. The path is empty when
 * the user has no configuration directory; then reads return the caller's defaults and writes
 * return false without touching the disk. Each write first makes sure the file's directory exists.
 */
#include "sendra/SettingsStore.h"

#include <limits>

#include "platform/FileSystem.h"
#include "sendra/PathRules.h"

namespace sendra {

// Returns "" when there is no configuration directory, and every member treats that as having no
// store.
std::string SettingsStore::PathFor(const std::string& applicationName) {
    const std::string base = platform::userConfigDirectory();
    if (base.empty()) return {};
    return base + "/" + std::string(kCompanyKey) + "/" + platform::safeFileName(applicationName) +
           ".conf";
}

SettingsStore SettingsStore::ForApplication(const std::string& applicationName) {
    return SettingsStore(PathFor(applicationName));
}

SettingsStore::SettingsStore(std::string path) : m_path(std::move(path)), m_file(m_path) {}

int SettingsStore::GetInt(std::string_view section, std::string_view entry,
                          int defaultValue) const {
    if (m_path.empty()) return defaultValue;
    return m_file.getInt(section, entry, defaultValue);
}

std::string SettingsStore::GetString(std::string_view section, std::string_view entry,
                                     std::string_view defaultValue) const {
    if (m_path.empty()) return std::string(defaultValue);
    return m_file.getString(section, entry, defaultValue, std::numeric_limits<std::size_t>::max());
}

bool SettingsStore::WriteInt(std::string_view section, std::string_view entry, int value) {
    return prepareDirectory() && m_file.writeString(section, entry, std::to_string(value));
}

bool SettingsStore::WriteString(std::string_view section, std::string_view entry,
                                std::string_view value) {
    // The quotes keep leading and trailing blanks of the value when it is read back.
    const std::string quoted = "\"" + std::string(value) + "\"";
    return prepareDirectory() && m_file.writeString(section, entry, quoted);
}

bool SettingsStore::prepareDirectory() {
    if (m_path.empty()) return false;
    const std::string directory = DirectoryOf(m_path);
    // A path with no directory part needs nothing created; otherwise the directory must exist or
    // be created.
    return directory.empty() || CheckOrCreateDirectory(directory) == DIR_OK;
}

}  // namespace sendra
