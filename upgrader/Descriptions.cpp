/*
 * Loads a step's description text with every line ending made CR LF, and formats the build line
 * shown under the first description.
 */
#include "upgrader/Descriptions.h"

#include <cstdio>
#include <fstream>
#include <iterator>

namespace upgrader {

std::string ReadDescriptionFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    const std::string content{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::string text;
    std::string line;
    for (std::size_t i = 0; i < content.size(); ++i) {
        const char c = content[i];
        if (c == '\r' || c == '\n') {
            // A CR directly followed by LF is one break, so "a\r\nb\rc" yields three lines.
            if (c == '\r' && i + 1 < content.size() && content[i + 1] == '\n') ++i;
            text += line + "\r\n";
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty()) text += line + "\r\n";
    return text;
}

std::string BuildLine(int major, int minor, int revision) {
    char text[48];
    // Never truncated: even three eleven-character numbers fit the buffer.
    std::snprintf(text, sizeof text, "Build %02d.%03d.%03d", major, minor, revision);
    return text;
}

}  // namespace upgrader
