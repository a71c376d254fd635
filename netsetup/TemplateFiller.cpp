#include "netsetup/TemplateFiller.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/UniqueFile.h"

namespace netsetup {

namespace {

const std::string kPadding(32, ' ');

char lowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Position of the first occurrence of needle in text, ASCII letters compared without
// regard to case; other bytes (8-bit text) compare exactly.
std::size_t findNoCase(std::string_view text, std::string_view needle) {
    if (needle.empty() || needle.size() > text.size()) return std::string_view::npos;
    for (std::size_t at = 0; at + needle.size() <= text.size(); ++at) {
        std::size_t i = 0;
        while (i < needle.size() && lowerAscii(text[at + i]) == lowerAscii(needle[i])) ++i;
        if (i == needle.size()) return at;
    }
    return std::string_view::npos;
}

std::string quoteValue(std::string_view value) {
    return "\"" + std::string(value) + "\"";
}

// The slot character and the key stand right in front of the placeholder; they are counted
// back and written anew. A line without room for them in front is left out.
std::optional<std::string> switchedLine(std::string_view line, std::size_t at,
                                        const std::string& key, bool active,
                                        const std::string& valueText) {
    const std::size_t counted = key.size() + 2;  // slot, key, "="
    if (at < counted) return std::nullopt;
    std::string out(line.substr(0, at - counted));
    out += active ? ' ' : ';';
    out += key;
    out += '=';
    out += valueText;
    out += kPadding;
    return out;
}

}  // namespace

std::optional<std::string> FillLine(std::string_view line,
                                    const std::vector<Placeholder>& placeholders) {
    for (const Placeholder& p : placeholders) {
        const std::size_t at = findNoCase(line, p.name);
        if (at == std::string_view::npos) continue;
        // Only this placeholder is handled: whatever follows it, another placeholder
        // included, is not written.
        const std::string prefix(line.substr(0, at));
        switch (p.form) {
            case OutputForm::Quoted:
                return prefix + quoteValue(p.value) + kPadding;
            case OutputForm::PlainPadded:
                return prefix + p.value + kPadding;
            case OutputForm::Plain:
                return prefix + p.value;
            case OutputForm::NodeName:
                if (!p.value.empty()) return prefix + quoteValue(p.value) + kPadding;
                return switchedLine(line, at, "NodeName", false, quoteValue(""));
            case OutputForm::RateLine:
                return switchedLine(line, at, p.key, p.active, p.value);
            case OutputForm::SwitchedQuoted:
                return switchedLine(line, at, p.key, p.active, quoteValue(p.value));
        }
    }
    return std::string(line);
}

std::string FillTemplateText(std::string_view templateText,
                             const std::vector<Placeholder>& placeholders) {
    std::string out;
    out.reserve(templateText.size() + templateText.size() / 2);
    std::size_t start = 0;
    while (start < templateText.size()) {
        std::size_t end = templateText.find_first_of("\r\n", start);
        const std::size_t lineEnd = end == std::string_view::npos ? templateText.size() : end;
        if (auto filled = FillLine(templateText.substr(start, lineEnd - start), placeholders)) {
            out += *filled;
            out += "\r\n";
        }
        if (end == std::string_view::npos) break;
        start = end + 1;
        if (templateText[end] == '\r' && start < templateText.size() && templateText[start] == '\n')
            ++start;
    }
    return out;
}

std::optional<std::string> FillTemplateFile(const std::filesystem::path& templatePath,
                                            const std::filesystem::path& outputPath,
                                            const std::vector<Placeholder>& placeholders) {
    std::ifstream in(templatePath, std::ios::binary);
    if (!in) {
        const int error = errno;
        return "The template file \"" + templatePath.string() +
               "\" could not be read: " + std::strerror(error) + ". \"" +
               outputPath.filename().string() + "\" was not written.";
    }
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) {
        return "The template file \"" + templatePath.string() + "\" could not be read. \"" +
               outputPath.filename().string() + "\" was not written.";
    }
    const std::string filled = FillTemplateText(text, placeholders);

    // Written beside the target under a name of its own and renamed over it, so that a
    // failed write never leaves a half file for the terminal, and so that a name planted in
    // a folder others may write to (a link to one of your files at a name we would use)
    // is never written through: the temporary file is created new, and the rename replaces
    // whatever stands at the output's name instead of following it.
    const std::filesystem::path directory =
        outputPath.has_parent_path() ? outputPath.parent_path() : std::filesystem::path(".");
    platform::UniqueFile temporary =
        platform::createUniqueFile(directory, "." + outputPath.filename().string() + ".");
    const auto failed = [&](const std::string& reason) -> std::optional<std::string> {
        if (!temporary.path.empty()) {
            std::error_code ignored;
            std::filesystem::remove(temporary.path, ignored);
        }
        return "The file \"" + outputPath.string() + "\" could not be written: " + reason + ".";
    };
    if (!temporary.stream) return failed(std::strerror(temporary.error));
    const bool written =
        std::fwrite(filled.data(), 1, filled.size(), temporary.stream) == filled.size() &&
        std::fflush(temporary.stream) == 0;
    const int writeError = errno;
    if (std::fclose(temporary.stream) != 0 || !written)
        return failed(std::strerror(written ? errno : writeError));
    std::error_code ec;
    std::filesystem::rename(temporary.path, outputPath, ec);
    if (ec) return failed(ec.message());
    return std::nullopt;
}

}  // namespace netsetup
