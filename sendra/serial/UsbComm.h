#pragma once
// The USB cradle's port. The name "USB" stands for the port whose description identifies
// the USB cradle; MapUsbName translates it before a port is opened or tested. The direct
// USB link under the name "USB Port" (CUsbComm) is inactive: every use of it fails.

#include <filesystem>
#include <string>

#include "sendra/serial/CommTypes.h"

namespace sendra {

// The error the direct USB link reports: it is not available on this system.
inline constexpr SysError kUsbLinkError = platform::err::NotSupported;

// The first token of name. COMn and "USB" are upper-cased in any spelling (com2 is COM2);
// other names keep their case, as device names and paths are case-sensitive here. "USB"
// becomes the port of the first list entry (with descriptions) that contains
// "ZMT Veltrix USB", else "USB Serial", else "USB"; it stays "USB" when none does or the
// ports cannot be read, and then fails to open.
std::string MapUsbName(const std::string& name, const std::filesystem::path& sysRoot = "/");

class CUsbComm {
public:
    void SetName(const std::string& name) { m_strName = name; }
    const std::string& GetName() const { return m_strName; }
    // Always false, with LastError() kUsbLinkError.
    BOOL Open() { return false; }
    DWORD Read(void*, DWORD) { return 0; }
    BOOL Write(const void*, DWORD) { return false; }
    SysError LastError() const { return kUsbLinkError; }
    // The link keeps a state word, 0 until it could ever open.
    DWORD GetState() const { return m_dwState; }

private:
    std::string m_strName;
    DWORD m_dwState = 0;
};

}  // namespace sendra
