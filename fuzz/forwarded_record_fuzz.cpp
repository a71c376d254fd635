// The record a second sendra process hands to the running one: any bytes a local process
// sends must either be refused or give arguments that were side by side inside the record
// (so that what is built from it is never larger than the record), and a sound
// record must survive being built again from what it gave.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "sendra/ForwardedCommandLine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto arguments = sendra::ParseForwardedRecord(data, size);
    if (!arguments) return 0;
    // Arguments never share text: all of them with their zero bytes fit in the record.
    std::size_t total = 0;
    for (const std::string& argument : *arguments) total += argument.size() + 1;
    if (total > size) std::abort();
    const auto rebuilt = sendra::BuildForwardedRecord(*arguments);
    const auto again = sendra::ParseForwardedRecord(rebuilt.data(), rebuilt.size());
    if (!again || *again != *arguments) std::abort();
    return 0;
}
