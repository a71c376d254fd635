#pragma once
// The texts the user reads about each step: plain-text files beside the program, chosen by
// step number and variant letter ("a" 9600 baud and at start, "b" 38400, "c" 57600, "d" the
// step's files are missing).

#include <filesystem>
#include <string>

namespace upgrader {

// Every line of the file followed by CR LF (lines may end in LF, CR LF or CR); empty when
// the file cannot be read.
std::string ReadDescriptionFile(const std::filesystem::path& path);

// "Build 01.000.061" for version 1.0.61: two, three and three digits.
std::string BuildLine(int major, int minor, int revision);

}  // namespace upgrader
