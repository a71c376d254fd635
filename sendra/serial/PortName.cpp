/*
 * Interprets port names by their first token: COMn in any case, rfc2217 network names, absolute
 * paths and bare device names. It maps them to device paths or host and port. A case-insensitive
 * prefix test and an all-digits test carry every check.
 */
#include "sendra/serial/PortName.h"

#include <algorithm>
#include <cctype>

namespace sendra {

namespace {

constexpr std::string_view kNetworkScheme = "rfc2217://";

bool startsWithNoCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), s.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

bool allDigits(std::string_view s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}

}  // namespace

std::string FirstToken(std::string_view name) {
    // With no blank or tab, npos makes substr return the whole name; a leading blank gives an
    // empty token.
    const auto end = name.find_first_of(" \t");
    return std::string(name.substr(0, end));
}

std::optional<unsigned> ComPortNumber(std::string_view token) {
    if (!startsWithNoCase(token, "COM")) return std::nullopt;
    const std::string_view digits = token.substr(3);
    // At most six digits keeps stoul in range; "COM" alone and "COM0" are rejected, and "com007"
    // gives 7.
    if (!allDigits(digits) || digits.size() > 6) return std::nullopt;
    const unsigned n = static_cast<unsigned>(std::stoul(std::string(digits)));
    if (n == 0) return std::nullopt;
    return n;
}

bool HasComPortForm(std::string_view token) {
    return startsWithNoCase(token, "COM") && allDigits(token.substr(3));
}

bool IsNetworkPort(std::string_view name) {
    return startsWithNoCase(FirstToken(name), kNetworkScheme);
}

std::string DevicePath(std::string_view name) {
    const std::string token = FirstToken(name);
    // Empty tokens, absolute paths and network names pass through as the token.
    if (token.empty() || token.front() == '/' || IsNetworkPort(token)) return token;
    // COM3 -> /dev/ttyS2. "COM0" has the COM form but no number, so it becomes /dev/COM0.
    if (const auto n = ComPortNumber(token)) return "/dev/ttyS" + std::to_string(*n - 1);
    return "/dev/" + token;
}

std::optional<NetworkAddress> ParseNetworkPort(std::string_view name) {
    const std::string token = FirstToken(name);
    if (!startsWithNoCase(token, kNetworkScheme)) return std::nullopt;
    std::string_view rest = std::string_view(token).substr(kNetworkScheme.size());
    if (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
    NetworkAddress a;
    std::string_view portPart;
    // A bracketed host needs ':' right after ']': "[::1]:4000" gives host "::1" and port "4000".
    if (!rest.empty() && rest.front() == '[') {
        const auto close = rest.find(']');
        if (close == std::string_view::npos || close + 1 >= rest.size() || rest[close + 1] != ':')
            return std::nullopt;
        a.host = std::string(rest.substr(1, close - 1));
        portPart = rest.substr(close + 2);
    } else {
        // Splits at the last colon, so an unbracketed "a:b:23" gives host "a:b" and port "23".
        const auto colon = rest.rfind(':');
        if (colon == std::string_view::npos) return std::nullopt;
        a.host = std::string(rest.substr(0, colon));
        portPart = rest.substr(colon + 1);
    }
    if (a.host.empty() || !allDigits(portPart) || portPart.size() > 5) return std::nullopt;
    // Five digits at most, then 1 to 65535: "0" and "70000" fail. The port is kept as written, so
    // "0023" stays "0023".
    if (std::stoul(std::string(portPart)) == 0 || std::stoul(std::string(portPart)) > 65535)
        return std::nullopt;
    a.port = std::string(portPart);
    return a;
}

}  // namespace sendra
