// sendra's command line: arguments split at NUL bytes, parsed in the POSIX and the Windows
// form, then the hand-over form with resolved file names.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sendra/SendraCommandLineInfo.h"

namespace {

// Every NUL ends one argument and empty arguments are kept, so "a\0\0b" gives "a", "", "b", and
// empty input gives one empty argument.
std::vector<std::string> splitAtNul(std::string_view text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find('\0', start);
        parts.emplace_back(text.substr(start, end - start));
        // With no NUL left, end - start is a huge count, which substr clamps to the rest of the
        // text.
        if (end == std::string_view::npos) return parts;
        start = end + 1;
    }
}

// Each call builds a fresh parser for one path style and runs both the parse and the file
// resolution on the same arguments; the results are thrown away, since only the run itself is
// exercised.
void parse(const std::vector<std::string>& arguments, platform::PathStyle style, const char* argv0,
           const char* programDirectory, const char* currentDirectory) {
    sendra::CSendraCommandLineInfo info({argv0, programDirectory, currentDirectory, style});
    info.ParseCommandLine(arguments);
    (void)info.WithResolvedFiles(arguments);
    (void)info.files.Paths();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> arguments = splitAtNul(text);
    (void)sendra::ParseCommandLineNumber(text);
    // The same arguments go through both path styles, each with a program path, program directory
    // and working directory written in that style.
    parse(arguments, platform::kPosixStyle, "/opt/veltrix/sendra", "/opt/veltrix/",
          "/home/user/work");
    parse(arguments, platform::kWindowsStyle, "C:\\Veltrix\\SENDRA.EXE", "C:\\Veltrix\\",
          "D:\\work");
    return 0;
}
