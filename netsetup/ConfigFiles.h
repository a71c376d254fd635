#pragma once
// The three templates' placeholders, in the order in which they are tried, and the two
// generators that fill them from the values on a window.

#include <optional>
#include <string>
#include <vector>

#include "netsetup/NetSetupPaths.h"
#include "netsetup/NetSetupValues.h"
#include "netsetup/TemplateFiller.h"

namespace netsetup {

// The 802.11 rate in units of 500 kbit/s, for 1, 2, 5.5 and 11 Mbps.
inline constexpr const char* kRateCodes[4] = {"0x02", "0x04", "0x0b", "0x16"};
// One key on all four rate lines; the settings file keeps the four values under
// "DataRate1" to "DataRate4".
inline constexpr const char* kRateKey = "DataRate1";

std::vector<Placeholder> CiscoPlaceholders(const NetSetupValues& values);
std::vector<Placeholder> TcpIpPlaceholders(const NetSetupValues& values);
std::vector<Placeholder> ProximPlaceholders(const NetSetupValues& values);

// "cscpkt.tpl" into "cscpkt.ini", then "PCTCP.TPL" into "PCTCP.INI". Both are tried; the
// texts of the problems met, empty when both files were written.
std::vector<std::string> WriteCiscoFiles(const NetSetupPaths& paths, const NetSetupValues& values);
// "NET.TPL" into "NET.CFG", then "PCTCP.TPL" into "PCTCP.INI".
std::vector<std::string> WriteProximFiles(const NetSetupPaths& paths, const NetSetupValues& values);

}  // namespace netsetup
