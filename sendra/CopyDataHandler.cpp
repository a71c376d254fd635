/*
 * Turns a command line that a second sendra start forwarded as a data record into work for the
 * running window. Each entry point first checks the record's id and that it is non-empty;
 * acceptedArgv then parses it and keeps it only when its argv[0] has the same file title as ours,
 * ignoring case. The accepted arguments go through a fresh CSendraCommandLineInfo built from our
 * own context, and apply maps the result to an action. The three public functions differ in when
 * that happens and what the sender is answered.
 */
#include "sendra/CopyDataHandler.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "sendra/ForwardedCommandLine.h"
#include "sendra/PathRules.h"
#include "sendra/log/CLogSystem.h"

namespace sendra {
namespace {

// Compared upper-cased, so a forwarded argv[0] of SENDRA and ours of sendra count as the same
// program.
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

namespace {

// The sound record of a forwarded command line from a program of our name, or nothing
// (with the reason logged).
std::optional<std::vector<std::string>> acceptedArgv(const std::vector<std::uint8_t>& record,
                                                     const CSendraCommandLineInfo::Context& self) {
    auto argv = ParseForwardedRecord(record.data(), record.size());
    if (!argv) {
        LogLine(1, "OnCopyData ignored (malformed record)");
        return std::nullopt;
    }
    if (upperTitle(self.argv0, self.style) != upperTitle(argv->front(), self.style)) {
        LogLine(1, "OnCopyData ignored (argv[0] mismatch)");
        return std::nullopt;
    }
    return argv;
}

// The forwarded files are added to the window's list before the check, so files already waiting
// there also lead to Transmit. Order decides: files first, then a single receive, then a bare end;
// each of these answers 1.
ForwardedCommand apply(const std::vector<std::string>& argv,
                       const CSendraCommandLineInfo::Context& self, CDragDrop& windowFiles) {
    using Action = ForwardedCommand::Action;
    CSendraCommandLineInfo forwarded(self);
    forwarded.ParseCommandLine({argv.begin() + 1, argv.end()});
    windowFiles.AddAll(forwarded.files);

    const bool end = forwarded.endAfterJob;
    if (!windowFiles.IsEmpty()) return finish(Action::Transmit, 1, "OnCopyData TX", end);
    if (forwarded.receiveOnce) return finish(Action::Receive, 1, "OnCopyData RX", end);
    if (end) return finish(Action::End, 1, "OnCopyData End", end);
    return finish(Action::WrongCommand, 1, "OnCopyData Wrong Cmd");
}

}  // namespace

ForwardedCommand HandleForwardedCommandLine(std::uint32_t id,
                                            const std::vector<std::uint8_t>& record,
                                            const CSendraCommandLineInfo::Context& self,
                                            CDragDrop& windowFiles) {
    LogLine(1, "OnCopyData");
    // A foreign id or an empty record returns a default ForwardedCommand, unlike a rejected
    // record, which is Ignored with answer 0.
    if (id != kForwardedCommandLineId || record.empty()) return {};
    const auto argv = acceptedArgv(record, self);
    if (!argv) return {ForwardedCommand::Action::Ignored, 0, false};
    return apply(*argv, self, windowFiles);
}

std::int32_t EndingWindowAnswer(std::uint32_t id, const std::vector<std::uint8_t>& record,
                                const CSendraCommandLineInfo::Context& self) {
    if (id != kForwardedCommandLineId || record.empty()) return 0;
    const auto argv = acceptedArgv(record, self);
    if (!argv) return 0;
    CSendraCommandLineInfo forwarded(self);
    forwarded.ParseCommandLine({argv->begin() + 1, argv->end()});
    // Parsed only to see whether it would start work: a transfer or a receive is refused with
    // kCopyDataRefusedEnding, anything else is answered 1 and dropped.
    if (!forwarded.files.IsEmpty() || forwarded.receiveOnce) {
        LogLine(1, "OnCopyData refused (the window is closing)");
        return kCopyDataRefusedEnding;
    }
    LogLine(1, "OnCopyData ignored (the window is closing)");
    return 1;
}

CopyDataReply ForwardedCommandLineReply(std::uint32_t id, const std::vector<std::uint8_t>& record,
                                        const CSendraCommandLineInfo::Context& self,
                                        CDragDrop& windowFiles,
                                        std::function<void(const ForwardedCommand&)> act) {
    LogLine(1, "OnCopyData");
    if (id != kForwardedCommandLineId || record.empty()) return {};
    auto argv = acceptedArgv(record, self);
    // A rejected record gets the default reply, with no action to run.
    if (!argv) return {};
    // Every sound record from a program of our name is taken, whatever it asks for.
    return {1, [argv = std::move(*argv), self, &windowFiles, act = std::move(act)] {
                // Runs later, when the caller invokes the returned action; it works on windowFiles
                // by reference, so that list must still exist then, and act is called only when
                // one was given.
                const ForwardedCommand command = apply(argv, self, windowFiles);
                if (act) act(command);
            }};
}

}  // namespace sendra
