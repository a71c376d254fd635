/*
 * Picks a backend by port name: names IsNetworkPort accepts get an RFC 2217 network device, all
 * others a device-node device; one static provider instance serves every caller on the system
 * clock.
 */
#include "sendra/serial/CommDevice.h"
#include "sendra/serial/PortName.h"
#include "sendra/serial/Rfc2217Device.h"
#include "sendra/serial/TtyCommDevice.h"

namespace sendra {

namespace {

class SystemDevices final : public IDeviceProvider {
public:
    std::unique_ptr<ICommDevice> createDevice(const std::string& portName) override {
        if (IsNetworkPort(portName)) return std::make_unique<Rfc2217Device>();
        return std::make_unique<TtyCommDevice>();
    }
    platform::Clock& clock() override { return platform::systemClock(); }
};

}  // namespace

IDeviceProvider& systemDevices() {
    static SystemDevices devices;
    return devices;
}

}  // namespace sendra
