#pragma once
// A cradle that passes the line through at whatever rate both ends use (Slim, USB and
// vehicle Dockwell, RS232 infrared): only the port's rate is set.

#include "sendra/cradle/CradleHandler.h"

namespace sendra {

class CFixedRateCradle : public CCradleHandler {
public:
    CFixedRateCradle(CCradleLink& link, int kind);

    const char* ClassName() const override { return "CFixedRateCradle"; }
    // The port's rate (and CTS flow by the handshake flag); 0, or the system's error.
    XferResult ConfigureCradle(int baud, int startBaud) override;
};

}  // namespace sendra
