/*
 * Builds the serial port list from a sysfs scan, naming ttyS devices as COM ports and describing
 * USB ports, and turns it into the Connection page's combo model. FillPortCombo calls
 * EnumeratePorts, which scans, puts COM names first and, when descriptions are wanted, lets
 * AddDeviceDescriptions scan again and overwrite the entries of USB ports. When the scan fails,
 * COM1 to COM30 are probed one by one instead. Entries are matched by FirstToken throughout, so a
 * description never stands in the way of finding a port by name.
 */
#include "sendra/serial/PortEnumeration.h"

#include <algorithm>

#include "platform/TtyDevice.h"
#include "sendra/serial/PortName.h"

namespace sendra {

namespace err = platform::err;

namespace {

constexpr const char* kPlainDescription = "Communications Port";
constexpr const char* kUsbDescription = "USB Serial Port";
constexpr unsigned kProbedComPorts = 30;

std::string entry(const std::string& name, const std::string& description) {
    return name + kPortDescriptionSeparator + description;
}

// Worked cases: maker "FTDI" with product "FTDI FT232R" gives the product alone; with product
// "FT232R" gives "FTDI FT232R"; a maker with no product gives the maker; neither gives "USB Serial
// Port".
std::string usbDescription(const platform::SerialPortInfo& p) {
    const std::string& m = p.manufacturer;
    const std::string& pr = p.product;
    if (m.empty() && pr.empty()) return kUsbDescription;
    if (m.empty()) return pr;
    // Many devices repeat the maker in the product string.
    if (pr.empty() || pr.rfind(m, 0) == 0) return pr.empty() ? m : pr;
    return m + " " + pr;
}

PortList probeComPorts(bool withDescriptions) {
    PortList list;
    for (unsigned n = 1; n <= kProbedComPorts; ++n) {
        const std::string name = "COM" + std::to_string(n);
        // DevicePath maps COM1 to COM30 onto /dev/ttyS0 to /dev/ttyS29; a name that does not probe
        // is left out of the list.
        if (!platform::probeSerialPort(DevicePath(name))) continue;
        list.push_back(withDescriptions ? entry(name, kPlainDescription) : name);
    }
    return list;
}

}  // namespace

// ttyS followed by one to six digits becomes COM with the number plus one (ttyS0 -> COM1, ttyS15
// -> COM16); "ttyS" alone or "ttyS1a" comes back unchanged. The clamped substr start keeps a name
// shorter than the prefix from throwing.
std::string PortNameForDevice(const std::string& kernelName) {
    const std::string prefix = "ttyS";
    const std::string digits = kernelName.substr(std::min(prefix.size(), kernelName.size()));
    if (kernelName.rfind(prefix, 0) == 0 && !digits.empty() && digits.size() <= 6 &&
        std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c); }))
        return "COM" + std::to_string(std::stoul(digits) + 1);
    return kernelName;
}

bool EnumeratePorts(PortList& list, bool withDescriptions, const std::filesystem::path& sysRoot) {
    if (!list.empty()) return true;
    std::vector<platform::SerialPortInfo> ports;
    if (platform::scanSerialPorts(ports, sysRoot) != err::Success) return false;
    // The COM ports first, as users know them from the settings and the command line.
    std::stable_partition(ports.begin(), ports.end(), [](const platform::SerialPortInfo& p) {
        return PortNameForDevice(p.kernelName) != p.kernelName;
    });
    for (const auto& p : ports) {
        const std::string name = PortNameForDevice(p.kernelName);
        list.push_back(withDescriptions ? entry(name, kPlainDescription) : name);
    }
    // Every entry first gets "Communications Port"; only USB ports found by this second scan have
    // theirs replaced.
    if (withDescriptions) AddDeviceDescriptions(list, sysRoot);
    return true;
}

SysError ReadPortDevice(const platform::SerialPortInfo& port, std::string& portName,
                        std::string& description) {
    // FileNotFound makes AddDeviceDescriptions skip the port, so it keeps its plain description.
    if (!port.usb) return err::FileNotFound;
    portName = PortNameForDevice(port.kernelName);
    description = usbDescription(port);
    return err::Success;
}

SysError AddDeviceDescriptions(PortList& list, const std::filesystem::path& sysRoot) {
    std::vector<platform::SerialPortInfo> ports;
    if (SysError e = platform::scanSerialPorts(ports, sysRoot)) return e;
    for (const auto& p : ports) {
        std::string name, description;
        if (ReadPortDevice(p, name, description) != err::Success) continue;
        const auto it = std::find_if(list.begin(), list.end(),
                                     [&](const std::string& e) { return FirstToken(e) == name; });
        // Only an entry already holding this port name is rewritten; a USB port missing from the
        // list is not added.
        if (it != list.end()) *it = entry(name, description);
    }
    return err::Success;
}

ComboModel FillPortCombo(const std::string& current, bool withDescriptions,
                         const PortList& portHistory, const std::filesystem::path& sysRoot) {
    PortList list;
    if (!EnumeratePorts(list, withDescriptions, sysRoot)) {
        list = probeComPorts(withDescriptions);
        if (withDescriptions) AddDeviceDescriptions(list, sysRoot);
    }
    const std::string currentName = FirstToken(current);
    // current may carry a description and is appended whole, so the stored port stays selectable
    // even when its device is gone.
    if (std::none_of(list.begin(), list.end(),
                     [&](const std::string& e) { return FirstToken(e) == currentName; }))
        list.push_back(current);

    ComboModel combo;
    for (const auto& e : list)
        if (!e.empty()) combo.items.push_back(ComboItem{e, 0});
    // History entries come after the list without a duplicate check, so one port can have two
    // rows; the loop below takes the first, which favours the list entry.
    for (const auto& e : portHistory)
        if (!e.empty()) combo.items.push_back(ComboItem{e, 0});
    // By port name, so that COM1 never selects a COM12 listed before it.
    for (std::size_t i = 0; i < combo.items.size(); ++i) {
        if (FirstToken(combo.items[i].text) == currentName) {
            combo.selected = static_cast<int>(i);
            break;
        }
    }
    return combo;
}

}  // namespace sendra
