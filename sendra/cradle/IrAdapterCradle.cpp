#include "sendra/cradle/IrAdapterCradle.h"

#include "sendra/cradle/CradleKinds.h"
#include "sendra/cradle/CradleLink.h"

namespace sendra {

CIrAdapterCradle::CIrAdapterCradle(CCradleLink& link, int kind) : CFixedRateCradle(link, kind) {}

XferResult CIrAdapterCradle::ConfigureCradle(int baud, int startBaud) {
    if (const XferResult r = CFixedRateCradle::ConfigureCradle(baud, startBaud)) return r;
    const std::optional<int> pulses = IrPulseCount(baud);
    if (!pulses) return result::DOCKWELL_NOT_INITIALIZED;

    m_link.RaiseRts();
    m_link.RaiseDtr();
    m_link.Delay(kPowerUpMs);
    // A pulse on DTR resets the adapter to 9600 ...
    m_link.Delay(kPulseMs);
    m_link.DropDtr();
    m_link.Delay(kPulseMs);
    m_link.RaiseDtr();
    // ... and every pulse on RTS moves it one rate on.
    for (int i = 0; i < *pulses; ++i) {
        m_link.Delay(kPulseMs);
        m_link.DropRts();
        m_link.Delay(kPulseMs);
        m_link.RaiseRts();
    }
    m_link.Delay(kPulseMs);
    return result::OK;
}

}  // namespace sendra
