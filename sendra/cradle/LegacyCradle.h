#pragma once
// The Legacy Dockwell: a cradle with a rate of its own, found and set through a small
// dialogue. After 110 ms of silence the PC sends ESC and "ZMT", waits another 110 ms and
// sends a command letter: "V" asks for the version (answered "V2.10" or similar at the
// cradle's rate), "B" and a rate code ('5' to '9') move the cradle to another rate. Every
// byte is followed by 5 ms. The cradle answers only at its own rate, so finding it means
// asking at one rate after another. The cradle needs RTS/CTS handshake for transfers.

#include <array>
#include <cstdint>

#include "sendra/cradle/CradleHandler.h"

namespace sendra {

class CLegacyCradle : public CCradleHandler {
public:
    // The pacing of the dialogue.
    static constexpr int kGuardMs = 110;  // silence before ESC and after the prefix
    static constexpr int kByteMs = 5;     // after every byte
    static constexpr std::uint8_t kEscape = 0x1B;
    static constexpr const char* kPrefix = "ZMT";
    // One read of at most this many bytes takes the reply (it ends 100 ms after it started
    // at the latest, by the port's read time-outs).
    static constexpr std::size_t kReplyMax = 19;

    CLegacyCradle(CCradleLink& link, int kind);

    const char* ClassName() const override { return "CLegacyCradle"; }
    // Up to two attempts of ConfigureLegacy; after a success (or the fixed switch) CTS flow
    // as the handshake flag says.
    XferResult ConfigureCradle(int baud, int startBaud) override;

    // Finds the cradle (looked for from rate start) and moves it to target: 0,
    // 0xA0000103 (switch on fixed, port left at 9600), 0xE0000105 (not found), 0xE0000106
    // (lost after the rate change), 0xE0000009 (the port's rate could not be set).
    XferResult ConfigureLegacy(int target, int start);
    // Asks at the current rate, twice; then at each search rate once. rate is set to where
    // the cradle answered (left as it is when it answered at the current rate).
    bool SearchLegacy(int& rate);
    // One version query at the port's current rate; true when the reply is "V", a decimal
    // digit and at least two more bytes.
    bool Query();
    bool QueryTwice();
    // Sends the rate command; no reply is read.
    void SetCradleRate(int rate);
    // The cradle answers at 9600 (its switch is on fixed, which ignores rate commands).
    bool CheckFixedSwitch();

    // The reply of the last query, zero-terminated.
    const std::array<char, kReplyMax + 1>& Reply() const { return m_reply; }

protected:
    // The pause, ESC and "ZMT", the pause; stop and abort requests end the set-up here.
    void EnterConfigMode();

private:
    std::array<char, kReplyMax + 1> m_reply{};
};

}  // namespace sendra
