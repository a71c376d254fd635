// The record a second sendra process hands to the running one: any bytes a local process
// sends must either be refused or give arguments that were inside the record, and a sound
// record must survive being built again from what it gave.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "sendra/ForwardedCommandLine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto arguments = sendra::ParseForwardedRecord(data, size);
    if (!arguments) return 0;
    // Offsets may share text, but no argument can be longer than the record.
    for (const std::string& argument : *arguments)
        if (argument.size() >= size) std::abort();
    const auto rebuilt = sendra::BuildForwardedRecord(*arguments);
    const auto again = sendra::ParseForwardedRecord(rebuilt.data(), rebuilt.size());
    if (!again || *again != *arguments) std::abort();
    return 0;
}
