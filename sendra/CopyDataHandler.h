#pragma once
// The running main window's side of a hand-over: what a forwarded command line asks of it.
// Only its file names, the receive-once switch and "e" apply; every other switch is parsed
// and dropped.

#include <cstdint>
#include <functional>
#include <vector>

#include "sendra/DragDrop.h"
#include "sendra/SendraCommandLineInfo.h"
#include "sendra/SingleInstance.h"

namespace sendra {

struct ForwardedCommand {
    enum class Action {
        PassOn,        // not a forwarded command line: default handling of the message
        Ignored,       // malformed record, or sent by a program of another name
        Transmit,      // request a transmit (job 9)
        Receive,       // request a receive once (job 10)
        End,           // the window's last job result becomes its exit code; close
        WrongCommand,  // nothing to do
    };
    Action action = Action::PassOn;
    int answer = 0;            // what the message answers: 1 when it was taken
    bool endAfterJob = false;  // Transmit/Receive: the job is an external request
};

// Handles one copy-data message (id, record) in the running program, whose own process
// context is self. Logs "OnCopyData" and the outcome at level 1. A record is taken only
// when it is sound and its argv[0] names a program of the same name as self.argv0 (file
// title, any case); its arguments 1 to N-1 are then parsed by a fresh command-line object
// (so relative names resolve by this program's own rule) and its files are added to
// windowFiles. The action then follows from the window's file list (not empty: Transmit),
// the receive-once switch (Receive) and "e" (End), in that order.
// What a window that is ending answers a copy-data message: a sound record of ours that asks
// for work (files to send, a receive) is refused with kCopyDataRefusedEnding, since the work
// would be lost with the window and the caller can run it itself; any other sound record of
// ours changes nothing in an ending window and is taken (1); the rest is ignored (0).
std::int32_t EndingWindowAnswer(std::uint32_t id, const std::vector<std::uint8_t>& record,
                                const CSendraCommandLineInfo::Context& self);

ForwardedCommand HandleForwardedCommandLine(std::uint32_t id,
                                            const std::vector<std::uint8_t>& record,
                                            const CSendraCommandLineInfo::Context& self,
                                            CDragDrop& windowFiles);

// The same for the socket listener, answering before the work: the answer (1 for a sound
// record from a program of our name, else 0) is decided without touching the file list;
// parsing, adding the files to windowFiles and deciding the action follow the answer, and
// act gets the outcome. windowFiles must outlive the listener.
CopyDataReply ForwardedCommandLineReply(std::uint32_t id, const std::vector<std::uint8_t>& record,
                                        const CSendraCommandLineInfo::Context& self,
                                        CDragDrop& windowFiles,
                                        std::function<void(const ForwardedCommand&)> act);

}  // namespace sendra
