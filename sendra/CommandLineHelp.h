#pragma once
// "--help" and "--version" of sendra. They are read before the switch table sees the
// command line: the table matches by prefix and would take "--help" for nothing (and a
// future row could take it for something), so main() asks here first.

#include <optional>
#include <string>
#include <vector>

namespace sendra {

// The usage text: every switch and the exit codes.
std::string UsageText();

// "sendra <version>" and the copyright line.
std::string VersionText();

// The text to print when one of the arguments (argv[1] onward) is exactly "--help" or
// "--version" (the first of them decides); nothing otherwise.
std::optional<std::string> InformationRequest(const std::vector<std::string>& arguments);

}  // namespace sendra
