#pragma once
// The port name of the serial port object.

#include <string>

#include "sendra/serial/CommFlowControl.h"

namespace sendra {

class CCommDialogHelper : public CCommFlowControl {
public:
    // Stores the first token of name (COM5 followed by blanks and a description is COM5).
    void SetPortName(const std::string& name);
    const std::string& GetPortName() const { return m_strPortName; }

protected:
    std::string m_strPortName = "COM1";
};

}  // namespace sendra
