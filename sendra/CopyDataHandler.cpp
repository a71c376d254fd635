#include "sendra/CopyDataHandler.h"

#include <algorithm>
#include <cctype>

#include "sendra/ForwardedCommandLine.h"
#include "sendra/PathRules.h"
#include "sendra/log/CLogSystem.h"

namespace sendra {
namespace {

std::string upperTitle(const std::string& argv0, const platform::PathStyle& style) {
    std::string title = FileTitleOf(argv0, style);
    std::transform(title.begin(), title.end(), title.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return title;
}

ForwardedCommand finish(ForwardedCommand::Action action, int answer, std::string_view logText,
                        bool endAfterJob = false) {
    LogLine(1, logText);
    return {action, answer, endAfterJob};
}

}  // namespace

ForwardedCommand HandleForwardedCommandLine(std::uint32_t id,
                                            const std::vector<std::uint8_t>& record,
                                            const CSendraCommandLineInfo::Context& self,
                                            CDragDrop& windowFiles) {
    using Action = ForwardedCommand::Action;
    LogLine(1, "OnCopyData");
    if (id != kForwardedCommandLineId || record.empty()) return {};

    const auto argv = ParseForwardedRecord(record.data(), record.size());
    if (!argv) return finish(Action::Ignored, 0, "OnCopyData ignored (malformed record)");
    if (upperTitle(self.argv0, self.style) != upperTitle(argv->front(), self.style)) {
        return finish(Action::Ignored, 0, "OnCopyData ignored (argv[0] mismatch)");
    }

    CSendraCommandLineInfo forwarded(self);
    forwarded.ParseCommandLine({argv->begin() + 1, argv->end()});
    windowFiles.AddAll(forwarded.files);

    const bool end = forwarded.endAfterJob;
    if (!windowFiles.IsEmpty()) return finish(Action::Transmit, 1, "OnCopyData TX", end);
    if (forwarded.receiveOnce) return finish(Action::Receive, 1, "OnCopyData RX", end);
    if (end) return finish(Action::End, 1, "OnCopyData End", end);
    return finish(Action::WrongCommand, 1, "OnCopyData Wrong Cmd");
}

}  // namespace sendra
