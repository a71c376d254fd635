#pragma once
// The port name of the serial port object.

#include <mutex>
#include <string>

#include "sendra/serial/CommFlowControl.h"

namespace sendra {

// The name is set by the thread that opens the port and read by others (the window asks
// whether a port is the one open), so both go through a lock and a copy.
class CCommDialogHelper : public CCommFlowControl {
public:
    // Stores the first token of name (COM5 followed by blanks and a description is COM5).
    void SetPortName(const std::string& name);
    std::string GetPortName() const;

protected:
    mutable std::mutex m_nameMutex;
    std::string m_strPortName = "COM1";  // guarded by m_nameMutex
};

}  // namespace sendra
