#pragma once
// printf-style formatting into a std::string, for the log's fixed line layouts.

#include <string>

namespace sendra {

std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace sendra
