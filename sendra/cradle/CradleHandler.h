#pragma once
// A cradle handler: what a port set-up does for one kind of cradle. Setup opens the port
// (again only when the port name changed since the last good set-up), Apply brings the
// line and the cradle to the wanted rate, ConfigureCradle is the part each kind does its
// own way. All port operations go through the owning cradle link.
//
// Results: 0, a cradle result (0xA00001xx / 0xE00001xx), 0xE0000009, or the system error of
// a failed open or line change. Transfer exceptions (stop or abort, a byte that cannot be
// written) pass through to the caller.
//
// Threads: the transfer thread only.

#include <string>

#include "sendra/xfer/XferResults.h"

namespace sendra {

class CCradleLink;

// The last-port value of a handler that must open the port at its next Setup.
inline constexpr const char* kBadPortName = "bad name";

class CCradleHandler {
public:
    CCradleHandler(CCradleLink& link, int kind);
    virtual ~CCradleHandler();
    CCradleHandler(const CCradleHandler&) = delete;
    CCradleHandler& operator=(const CCradleHandler&) = delete;

    // The class name ("CLegacyCradle", ...), for the log and for callers that ask.
    virtual const char* ClassName() const = 0;

    // Brings the cradle (and the port) to baud; startBaud is the rate the line had before.
    virtual XferResult ConfigureCradle(int baud, int startBaud) = 0;
    // With the handshake flag set: CTS flow off first (so the cradle dialogue cannot be
    // held), ConfigureCradle, then CTS must be on.
    virtual XferResult Apply(int baud, int startBaud);
    // Opens the port when name is not the last port set up, then Apply.
    virtual XferResult Setup(const std::string& name, int baud, int startBaud);

    int Kind() const { return m_nKind; }
    bool IsLegacyFamily() const { return m_bLegacyFamily; }
    // Whether the cradle needs RTS/CTS hardware handshake.
    bool Handshake() const { return m_bHandshake; }
    bool HandshakeAtOpen() const { return m_bHandshakeAtOpen; }
    const std::string& LastPort() const { return m_strLastPort; }

protected:
    CCradleLink& m_link;
    int m_nKind;
    bool m_bLegacyFamily = false;
    std::string m_strLastPort = kBadPortName;
    bool m_bHandshake = true;
    // Every port is opened without CTS flow control.
    const bool m_bHandshakeAtOpen = false;

private:
    // A port the user may not open: the log and the job's message say why and what to do.
    void ExplainOpenFailure(const std::string& name, XferResult error);
};

}  // namespace sendra
