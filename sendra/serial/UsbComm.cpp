/*
 * Turns a port name into the name to open: its first token, with COMn and USB upper-cased; USB
 * alone becomes the first token of an enumerated port whose description holds a search text, and
 * stays USB when none does or enumeration fails.
 */
#include "sendra/serial/UsbComm.h"

#include <algorithm>
#include <cctype>

#include "sendra/serial/PortEnumeration.h"
#include "sendra/serial/PortName.h"

namespace sendra {

namespace {

constexpr const char* kUsbSearchTexts[] = {"ZMT Veltrix USB", "USB Serial", "USB"};

std::string upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return s;
}

}  // namespace

std::string MapUsbName(const std::string& name, const std::filesystem::path& sysRoot) {
    std::string t = FirstToken(name);
    if (ComPortNumber(t) || upper(t) == "USB") t = upper(t);
    if (t != "USB") return t;
    PortList list;
    if (!EnumeratePorts(list, true, sysRoot)) return t;
    // Each text is tried over the whole list before the next, so the preferred text wins
    // regardless of list order.
    for (const char* text : kUsbSearchTexts) {
        const auto it = std::find_if(list.begin(), list.end(), [&](const std::string& entry) {
            return entry.find(text) != std::string::npos;
        });
        if (it != list.end()) return FirstToken(*it);
    }
    return t;
}

}  // namespace sendra
