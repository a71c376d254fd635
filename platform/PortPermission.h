#pragma once
// Why the user may not open a serial device node, in words the user can act on. On Linux a
// serial port belongs to a group (dialout on most systems), and the first thing that goes
// wrong is a user who is not in it.

#include <string>

namespace platform {

// The explanation when the calling process may not open the node at devicePath for reading
// and writing for lack of permission; "" when it may, when the node does not exist or is no
// local path (a network port), or when the reason is something else. The text names the
// device and the group that owns it, and says what to do:
// - the group may use the device and the user is not in it: join it with
//   "sudo usermod -aG <group> $USER", then log out and log in again;
// - the user was added to the group after this session began: log out and log in again;
// - the device's mode does not let even its group use it: the administrator must change it.
// Lines are separated by "\n" (no line break at the end), so that a program that shows a
// list of lines can add them one by one.
std::string portPermissionHint(const std::string& devicePath);

}  // namespace platform
