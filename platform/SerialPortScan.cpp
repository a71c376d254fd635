#include "platform/SerialPortScan.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <optional>
#include <system_error>

namespace platform {

namespace fs = std::filesystem;

namespace {

// The first line of a sysfs attribute, without surrounding blanks; empty when missing.
std::string readAttribute(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    if (!in || !std::getline(in, line)) return {};
    const auto first = line.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const auto last = line.find_last_not_of(" \t\r\n");
    return line.substr(first, last - first + 1);
}

// The USB device directory above a port's device, if any: the first ancestor with an
// idVendor attribute, not above <root>/sys/devices.
std::optional<fs::path> usbDeviceOf(const fs::path& device, const fs::path& devicesRoot) {
    fs::path p = device;
    for (int depth = 0; depth < 12 && !p.empty(); ++depth) {
        std::error_code ec;
        if (fs::exists(p / "idVendor", ec)) return p;
        if (p == devicesRoot || p == p.parent_path()) break;
        p = p.parent_path();
    }
    return std::nullopt;
}

// "ttyS10" < "ttyS2" by text; compare the trailing numbers as numbers.
bool naturalLess(const std::string& a, const std::string& b) {
    auto split = [](const std::string& s) {
        std::size_t i = s.size();
        while (i > 0 && std::isdigit(static_cast<unsigned char>(s[i - 1]))) --i;
        const std::string digits = s.substr(i);
        return std::pair(s.substr(0, i),
                         digits.empty() || digits.size() > 9 ? -1L : std::stol(digits));
    };
    return split(a) < split(b);
}

}  // namespace

SysError scanSerialPorts(std::vector<SerialPortInfo>& out, const fs::path& root) {
    out.clear();
    const fs::path classDir = root / "sys/class/tty";
    const fs::path devicesRoot = fs::weakly_canonical(root / "sys/devices");
    std::error_code ec;
    fs::directory_iterator it(classDir, ec);
    if (ec) return err::PathNotFound;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const fs::path entry = it->path();
        std::error_code linkError;
        const fs::path device = fs::canonical(entry / "device", linkError);
        if (linkError) continue;  // virtual terminals, ptys, consoles
        const std::string type = readAttribute(entry / "type");
        if (type == "0") continue;  // serial-core port without a UART
        SerialPortInfo info;
        info.kernelName = entry.filename().string();
        info.devicePath = "/dev/" + info.kernelName;
        if (const auto usb = usbDeviceOf(device, devicesRoot)) {
            info.usb = true;
            info.manufacturer = readAttribute(*usb / "manufacturer");
            info.product = readAttribute(*usb / "product");
        }
        out.push_back(std::move(info));
    }
    std::sort(out.begin(), out.end(), [](const SerialPortInfo& a, const SerialPortInfo& b) {
        return naturalLess(a.kernelName, b.kernelName);
    });
    return err::Success;
}

}  // namespace platform
