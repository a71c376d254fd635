#pragma once
// Fills one configuration template: every line that holds a known placeholder is rebuilt
// from the text in front of it and the value, in the placeholder's output form; every other
// line is copied as it stands. Templates and outputs are 8-bit text handled byte for byte;
// output lines always end with CR LF, whatever the template used.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace netsetup {

enum class OutputForm {
    Quoted,          // prefix "value" and 32 spaces
    PlainPadded,     // prefix value and 32 spaces
    Plain,           // prefix value
    NodeName,        // quoted; an empty value comments the line out
    RateLine,        // slot, the rate key, "=", the rate code, 32 spaces
    SwitchedQuoted,  // slot, the key, "=", "value", 32 spaces
};

// One placeholder of a template with what replaces it.
struct Placeholder {
    std::string name;   // with its percent signs: "%SSID%"
    std::string value;  // the field's text, or the rate code of a rate line
    OutputForm form = OutputForm::Plain;
    // RateLine and SwitchedQuoted: the line's key ("DataRate1", "LEAP"), and whether the
    // line is active (a blank in the slot) or commented out (";").
    std::string key;
    bool active = true;
};

// The line (without its line ending) rebuilt for the first placeholder, in list order, that
// occurs in it; the line itself when none does; nullopt when the line is left out because the
// placeholder stands too close to the line start for the slot and key counted back from it.
std::optional<std::string> FillLine(std::string_view line,
                                    const std::vector<Placeholder>& placeholders);

// The whole template filled. Lines of the template may end with CR LF, LF or CR; a last line
// without an ending counts as a line.
std::string FillTemplateText(std::string_view templateText,
                             const std::vector<Placeholder>& placeholders);

// Fills the template file into the output file, which is replaced. When the template cannot
// be read nothing is written and the text of the problem is returned; when the output cannot
// be written that is returned. nullopt on success.
std::optional<std::string> FillTemplateFile(const std::filesystem::path& templatePath,
                                            const std::filesystem::path& outputPath,
                                            const std::vector<Placeholder>& placeholders);

}  // namespace netsetup
