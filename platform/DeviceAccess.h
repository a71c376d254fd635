#pragma once
// Why a device node may not be opened by the calling user: Linux gives serial ports to a
// group (dialout on most systems) and the user has to be a member of it.

#include <optional>
#include <string>

namespace platform {

// The group that owns the node at path when the calling user may not open it for reading
// and writing for lack of permission (its number when the group has no name); nothing when
// access is allowed, the node does not exist or the path is not a local file.
std::optional<std::string> deniedDeviceGroup(const std::string& path);

}  // namespace platform
