#pragma once
// Checks of the texts a user types before they go into files that the terminal reads, and
// the Increment IP rule.

#include <optional>
#include <string>
#include <string_view>

namespace netsetup {

enum class FieldKind {
    Text,    // written as it stands
    Quoted,  // written between double quotes
};

// nullopt when the text can be written; otherwise a message that names the field. Control
// characters (line breaks above all) would end or split the line, and a double quote would
// end a quoted value early.
std::optional<std::string> CheckFieldText(std::string_view caption, std::string_view text,
                                          FieldKind kind);

// Four decimal numbers 0 to 255 separated by dots, nothing else.
bool IsIPAddress(std::string_view text);

// nullopt when the text is an IP address, or is empty and may be.
std::optional<std::string> CheckIPField(std::string_view caption, std::string_view text,
                                        bool mayBeEmpty);

// The address with its last number raised by one: the number after the last dot among the
// last five characters. Without such a dot, or when what follows it is not a number, the
// text comes back unchanged. No range check: 255 becomes 256.
std::string IncrementIP(std::string_view text);

}  // namespace netsetup
