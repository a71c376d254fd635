#include "sendra/engine/ReceivedName.h"

#include <cctype>

#include "sendra/log/LogText.h"

namespace sendra {

ReceivedName ConfineReceivedName(std::string_view sent) {
    std::string_view part = sent;
    if (part.size() >= 2 && part[1] == ':' && std::isalpha(static_cast<unsigned char>(part[0])))
        part.remove_prefix(2);
    const std::size_t separator = part.find_last_of("/\\");
    if (separator != std::string_view::npos) part.remove_prefix(separator + 1);

    ReceivedName result;
    if (part.empty() || part == "." || part == "..") {
        result.changed = true;
        return result;
    }
    result.name.reserve(part.size());
    // Control characters (C1 ones too) would reach the terminal through the progress line.
    for (std::size_t i = 0; i < part.size();) {
        const TextUnit unit = TextUnitAt(part, i);
        if (unit.control)
            result.name += '_';
        else
            result.name.append(part.substr(i, unit.length));
        i += unit.length;
    }
    // A peer names ordinary files; a name that would be hidden (".profile", ".bashrc") would
    // create or replace a configuration file in a home folder without anyone seeing it.
    if (result.name.front() == '.') result.name.front() = '_';
    result.changed = result.name != sent;
    return result;
}

}  // namespace sendra
