#pragma once
// Queue sizes and line settings of the serial port object.

#include "sendra/serial/CommKernel.h"

namespace sendra {

class CCommFlowControl : public CCommKernel {
protected:
    DWORD m_dwRxQueue = 16384;
    DWORD m_dwTxQueue = 4096;
    DCB m_dcb;
};

}  // namespace sendra
