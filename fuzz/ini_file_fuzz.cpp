// A settings file edited by hand: any bytes as the file, read and then written through the
// profile functions, in a temporary directory. What was written must read back.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "FuzzTempDir.h"
#include "platform/IniFile.h"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const std::string section = in.ConsumeRandomLengthString(16);
    const std::string key = in.ConsumeRandomLengthString(16);
    const std::string value = in.ConsumeRandomLengthString(32);
    const std::size_t bufferSize = in.ConsumeIntegralInRange<std::size_t>(0, 600);
    const std::string content = in.ConsumeRemainingBytesAsString();

    const std::filesystem::path path = fuzzsupport::TempDirectory() / "fuzz.ini";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << content;
    }
    platform::IniFile ini(path);
    for (const std::string& name : ini.sectionNames()) {
        for (const std::string& k : ini.keyNames(name)) (void)ini.getString(name, k, "", 512);
    }
    const std::string read = ini.getString(section, key, "default", bufferSize);
    require(bufferSize == 0 ? read.empty() : read.size() < bufferSize);
    (void)ini.getInt(section, key, -1);

    if (ini.writeString(section, key, value)) {
        // A name or value with blanks around it or in quotes reads back trimmed: compare
        // only what survives the round trip unchanged.
        const bool plain =
            !value.empty() && value.find_first_of(" \t\r\v\f\"'") == std::string::npos;
        if (plain && key.find_first_of(" \t\r\v\f") == std::string::npos &&
            section.find_first_of(" \t\r\v\f") == std::string::npos)
            require(ini.getString(section, key, "", 4096) == value);
        ini.deleteKey(section, key);
    }
    ini.deleteSection(section);
    return 0;
}
