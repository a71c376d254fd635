#pragma once
// A name read from a header block comes from the terminal, not from the user: it is reduced
// to a plain file name so that a received file can only ever land in the transfer directory.

#include <string>
#include <string_view>

namespace sendra {

struct ReceivedName {
    std::string name;      // plain file name to create in the transfer directory; empty when
                           // nothing usable is left (the file must then be refused)
    bool changed = false;  // name differs from what the terminal sent; worth a log line
};

// Keeps only the last part of the name, with both '/' and '\' taken as separators (terminals
// send DOS paths) and a leading drive ("C:") removed; control characters become '_', and so
// does a leading '.', so that a received file is never a hidden one (".profile" is stored as
// "_profile"). A last part that is empty, "." or ".." leaves nothing usable.
ReceivedName ConfineReceivedName(std::string_view sent);

}  // namespace sendra
