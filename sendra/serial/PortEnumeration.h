#pragma once
// The list of serial ports for the Connection page and for finding the USB cradle's port.
// An entry is a port name, optionally followed by three blanks and a description
// ("ttyUSB0   FTDI FT232R USB UART"); entries are matched by port name (first token).
//
// Port names: ttyS<n> is listed as COM<n+1> (the name the settings and the command line
// use), every other port under its device name (ttyUSB0, ttyACM0). Descriptions: the USB
// device's manufacturer and product strings ("USB Serial Port" when it has none), else
// "Communications Port".
//
// sysRoot is "/" except in tests, which point it at a fake sysfs tree.

#include <filesystem>
#include <string>
#include <vector>

#include "platform/SerialPortScan.h"
#include "sendra/serial/ComboModel.h"
#include "sendra/serial/CommTypes.h"

namespace sendra {

using PortList = std::vector<std::string>;

inline constexpr const char* kPortDescriptionSeparator = "   ";

// The port name of a kernel device: ttyS0 -> COM1, ttyUSB0 -> ttyUSB0.
std::string PortNameForDevice(const std::string& kernelName);

// Fills an empty list with the serial ports, with or without descriptions; does nothing
// and returns true when the list already has entries; false when the ports cannot be read.
bool EnumeratePorts(PortList& list, bool withDescriptions,
                    const std::filesystem::path& sysRoot = "/");

// Replaces the entries of USB ports by port name + three blanks + the USB description.
// Ports not in the list are not added. 0, or the error that stopped the scan.
SysError AddDeviceDescriptions(PortList& list, const std::filesystem::path& sysRoot = "/");

// The port name and USB description of one port the scan found; FileNotFound (2) when it
// is not a USB port.
SysError ReadPortDevice(const platform::SerialPortInfo& port, std::string& portName,
                        std::string& description);

// The Connection page's port list: the ports (or, when they cannot be read, COM1 to COM30
// probed one by one), `current` appended when its port is not among them, then the entries
// of the port history. The row of current's port name is selected.
ComboModel FillPortCombo(const std::string& current, bool withDescriptions,
                         const PortList& portHistory, const std::filesystem::path& sysRoot = "/");

}  // namespace sendra
