#pragma once
// The infrared adapter between port and terminal (the IR Adapter row). It runs at one of
// five rates, chosen by pulsing the modem lines: a DTR pulse resets it to 9600, then each
// RTS pulse moves it on through 19200, 57600, 115200 and 38400.

#include "sendra/cradle/FixedRateCradle.h"

namespace sendra {

class CIrAdapterCradle : public CFixedRateCradle {
public:
    // The pacing of the programming, in milliseconds.
    static constexpr int kPowerUpMs = 100;
    static constexpr int kPulseMs = 1;

    CIrAdapterCradle(CCradleLink& link, int kind);

    const char* ClassName() const override { return "CIrAdapterCradle"; }
    // Sets the port's rate, then programs the adapter; 0xE0000107 for a rate the adapter
    // cannot run (the port's rate is set by then).
    XferResult ConfigureCradle(int baud, int startBaud) override;
};

}  // namespace sendra
