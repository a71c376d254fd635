/*
 * Builds a one-line description of the system. The os-release text is split into KEY=value
 * assignments with shell-style unquoting, and the display name is picked from them. That name is
 * then joined with the uname fields. readOsInfo reads /usr/lib/os-release only when
 * /etc/os-release yields no text. Any piece that cannot be read stays empty, and describeOs leaves
 * it out.
 */
#include "platform/OsInfo.h"

#include <fcntl.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <map>

#include "platform/FdIo.h"

namespace platform {
namespace {

// One shell-style value: quotes dropped, backslash escapes resolved.
std::string unquoteValue(std::string_view v) {
    std::string out;
    char quote = 0;
    // Within double quotes a backslash escapes the next character, while within single quotes it
    // is literal. A quote of the other kind inside quotes is an ordinary character. For example,
    // "a\"b" gives a"b and 'a\b' gives a\b. A lone backslash at the very end is kept.
    for (std::size_t i = 0; i < v.size(); ++i) {
        const char c = v[i];
        if (quote == 0 && (c == '"' || c == '\'')) {
            quote = c;
        } else if (c == quote) {
            quote = 0;
        } else if (c == '\\' && quote != '\'' && i + 1 < v.size()) {
            out += v[++i];
        } else {
            out += c;
        }
    }
    return out;
}

std::map<std::string, std::string> parseAssignments(std::string_view text) {
    std::map<std::string, std::string> values;
    std::size_t start = 0;
    // The '<=' test means a last line without a newline is still read; after a final newline,
    // start equals size, and the empty line that follows is skipped.
    while (start <= text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
        const auto eq = line.find('=');
        if (line.empty() || line.front() == '#' || eq == std::string_view::npos) continue;
        // The key is taken as written, without trimming; a later assignment to the same key
        // overwrites an earlier one.
        values[std::string(line.substr(0, eq))] = unquoteValue(line.substr(eq + 1));
    }
    return values;
}

std::string readText(const char* path) {
    std::string text;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    readAll(fd, text);
    ::close(fd);
    return text;
}

}  // namespace

std::string osReleaseName(std::string_view osRelease) {
    auto values = parseAssignments(osRelease);
    // operator[] inserts empty values for missing keys, which only touches this local map.
    // NAME="Foo" with VERSION="1" gives "Foo 1"; when only one of them is present, the result is
    // that one alone.
    if (!values["PRETTY_NAME"].empty()) return values["PRETTY_NAME"];
    std::string name = values["NAME"];
    const std::string& version = values["VERSION"];
    if (!name.empty() && !version.empty()) name += " ";
    return name + version;
}

OsInfo readOsInfo() {
    OsInfo info;
    std::string text = readText("/etc/os-release");
    if (text.empty()) text = readText("/usr/lib/os-release");
    info.prettyName = osReleaseName(text);
    struct utsname uts {};
    // When uname fails, the three kernel fields stay empty.
    if (::uname(&uts) == 0) {
        info.system = uts.sysname;
        info.release = uts.release;
        info.machine = uts.machine;
    }
    return info;
}

std::string describeOs(const OsInfo& info) {
    std::string text;
    // The order is fixed: distribution name, then system, release and machine, separated by single
    // spaces.
    for (const std::string* field :
         {&info.prettyName, &info.system, &info.release, &info.machine}) {
        if (field->empty()) continue;
        if (!text.empty()) text += ' ';
        text += *field;
    }
    return text;
}

}  // namespace platform
