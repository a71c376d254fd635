#pragma once
// Base of the serial port object: whether a port is open, and the device behind it.

#include <atomic>
#include <memory>

#include "sendra/serial/CommDevice.h"

namespace sendra {

class CCommKernel {
public:
    virtual ~CCommKernel() = default;

protected:
    std::atomic<bool> m_bOpen{false};
    std::unique_ptr<ICommDevice> m_hDevice;  // null before the first open and after close
};

}  // namespace sendra
