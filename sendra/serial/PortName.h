#pragma once
// Port names. A port is named by its first token (the text before the first blank or tab);
// list entries carry a description after it. On this system:
//   COMn                 -> /dev/ttyS{n-1} (any case: com3 is COM3)
//   ttyUSB0 (bare name)  -> /dev/ttyUSB0
//   /dev/pts/4 (path)    -> used as it is
//   rfc2217://host:port  -> a network port (host may be [IPv6])

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sendra {

// The text before the first blank or tab.
std::string FirstToken(std::string_view name);

// The device path that opening the port uses (the network name for a network port).
std::string DevicePath(std::string_view name);

// n for "COMn" in any case (n from 1), else nothing.
std::optional<unsigned> ComPortNumber(std::string_view token);
// True for "COM" in any case followed by digits, also where they name no port ("COM0").
bool HasComPortForm(std::string_view token);

bool IsNetworkPort(std::string_view name);

struct NetworkAddress {
    std::string host;
    std::string port;
};
// host and port of "rfc2217://host:port"; nothing when the name is not one or is malformed.
std::optional<NetworkAddress> ParseNetworkPort(std::string_view name);

}  // namespace sendra
