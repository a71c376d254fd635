#pragma once
// The handler for "all Dockwell models": looks for a Legacy Dockwell and configures it when
// there is one; otherwise the line passes through like a fixed-rate cradle's, without
// handshake.

#include "sendra/cradle/LegacyCradle.h"

namespace sendra {

class CUniversalCradle : public CLegacyCradle {
public:
    CUniversalCradle(CCradleLink& link, int kind);

    const char* ClassName() const override { return "CUniversalCradle"; }
    XferResult ConfigureCradle(int baud, int startBaud) override;

    // Whether the last set-up found a Legacy Dockwell.
    bool Found() const { return m_bFound; }

private:
    bool m_bFound = false;
};

}  // namespace sendra
