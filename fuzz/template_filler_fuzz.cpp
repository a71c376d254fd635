// netsetup's template filler on templates a user may have edited: the three real placeholder
// sets with values typed into the windows, and placeholders of every output form made up
// from the input. The output has CR LF line ends and never more lines than the template.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "netsetup/ConfigFiles.h"
#include "netsetup/TemplateFiller.h"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

std::size_t lineCount(std::string_view text) {
    std::size_t lines = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')))
            ++lines;
    }
    if (!text.empty() && text.back() != '\n' && text.back() != '\r') ++lines;
    return lines;
}

// A window field is one line: its text never holds a line break.
std::string fieldText(FuzzedDataProvider& in, std::size_t maxLength) {
    std::string text = in.ConsumeRandomLengthString(maxLength);
    std::erase_if(text, [](char c) { return c == '\r' || c == '\n'; });
    return text;
}

netsetup::NetSetupValues valuesFrom(FuzzedDataProvider& in) {
    netsetup::NetSetupValues v;
    for (std::string* field : {&v.infrastructure, &v.ssid, &v.nodeName, &v.powerSaveMode, &v.leap,
                               &v.authType, &v.radioDomain, &v.ipAddress})
        *field = fieldText(in, 12);
    for (std::string& rate : v.dataRate) rate = in.ConsumeBool() ? "ON" : "OFF";
    return v;
}

std::vector<netsetup::Placeholder> madeUp(FuzzedDataProvider& in) {
    std::vector<netsetup::Placeholder> list(in.ConsumeIntegralInRange(0, 3));
    for (netsetup::Placeholder& p : list) {
        p.name = fieldText(in, 8);
        p.value = fieldText(in, 12);
        p.form = static_cast<netsetup::OutputForm>(
            in.ConsumeIntegralInRange(0, static_cast<int>(netsetup::OutputForm::SwitchedQuoted)));
        p.key = fieldText(in, 8);
        p.active = in.ConsumeBool();
    }
    return list;
}

void check(std::string_view templateText, const std::vector<netsetup::Placeholder>& list) {
    const std::string out = netsetup::FillTemplateText(templateText, list);
    require(out.empty() || out.ends_with("\r\n"));
    require(lineCount(out) <= lineCount(templateText));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const netsetup::NetSetupValues values = valuesFrom(in);
    std::vector<netsetup::Placeholder> invented = madeUp(in);
    const std::string templateText = in.ConsumeRemainingBytesAsString();

    check(templateText, netsetup::CiscoPlaceholders(values));
    check(templateText, netsetup::TcpIpPlaceholders(values));
    check(templateText, netsetup::ProximPlaceholders(values));
    check(templateText, invented);
    return 0;
}
