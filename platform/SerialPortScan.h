#pragma once
// The serial ports the kernel knows, read from sysfs: what the port list of the suite is
// built from.

#include <filesystem>
#include <string>
#include <vector>

#include "platform/SysError.h"

namespace platform {

struct SerialPortInfo {
    std::string kernelName;    // "ttyS0", "ttyUSB0", "ttyACM0"
    std::string devicePath;    // "/dev/ttyUSB0"
    bool usb = false;          // a USB device is behind the port
    std::string manufacturer;  // the USB device's strings, when it has them
    std::string product;
};

// Entries of <root>/sys/class/tty that have a device behind them, except serial-core ports
// whose UART type is unknown (the ttyS placeholders without hardware). Sorted by name with
// numbers in numeric order (ttyS2 before ttyS10). root is "/" except in tests, which give a
// fake tree. PathNotFound (3) when the tty class cannot be read.
SysError scanSerialPorts(std::vector<SerialPortInfo>& out, const std::filesystem::path& root = "/");

}  // namespace platform
