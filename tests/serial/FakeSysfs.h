#pragma once
// A fake sysfs tree in a temporary directory, shaped like the kernel's: class entries with a
// `device` link into /sys/devices, serial-core `type` files, and USB device directories
// with their strings.

#include <filesystem>
#include <string>

#include "support/TempDir.h"

class FakeSysfs {
public:
    FakeSysfs() : m_root(m_dir.path()) {
        std::filesystem::create_directories(m_root / "sys/class/tty");
        std::filesystem::create_directories(m_root / "sys/devices");
    }

    const std::filesystem::path& root() const { return m_root; }

    // A serial-core port; uartType 0 is a placeholder without hardware.
    void addSerialCore(const std::string& name, int uartType) {
        const auto device = m_root / "sys/devices/platform/serial8250";
        addEntry(name, device);
        write(m_root / "sys/class/tty" / name / "type", std::to_string(uartType));
    }

    // A port of a USB device (a usb-serial adapter or a CDC modem); empty strings are left
    // out, as for devices without them.
    void addUsb(const std::string& name, const std::string& manufacturer,
                const std::string& product) {
        const auto usb = m_root / "sys/devices/pci0000:00/0000:00:14.0/usb1" / ("1-" + name);
        const auto iface = usb / ("1-" + name + ":1.0");
        std::filesystem::create_directories(iface / name);
        write(usb / "idVendor", "1234");
        if (!manufacturer.empty()) write(usb / "manufacturer", manufacturer + "\n");
        if (!product.empty()) write(usb / "product", product + "\n");
        addEntry(name, iface / name);
    }

    // A terminal without a device behind it (virtual consoles, ptmx).
    void addVirtual(const std::string& name) {
        std::filesystem::create_directories(m_root / "sys/class/tty" / name);
    }

private:
    void addEntry(const std::string& name, const std::filesystem::path& device) {
        std::filesystem::create_directories(device);
        const auto entry = m_root / "sys/class/tty" / name;
        std::filesystem::create_directories(entry);
        std::filesystem::create_directory_symlink(device, entry / "device");
    }

    static void write(const std::filesystem::path& file, const std::string& text) {
        testsupport::writeFile(file, text);
    }

    testsupport::TempDir m_dir;
    std::filesystem::path m_root;
};
