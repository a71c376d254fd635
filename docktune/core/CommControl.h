#pragma once
// The program's serial communication control (Comm1): exactly the roles the dialogue with
// the cradle relies on, each under the dispatch id it has always had, on the suite's serial
// layer.
//
//   id  member                      role
//    4  PortNumber/SetPortNumber    port number 1 to 4 (COMn, /dev/ttyS{n-1} on Linux)
//    6  DsrOn                       DSR: a terminal sits in the cradle
//   10  InCount                     received characters waiting
//   11  TakeInput                   takes the waiting characters (the input length of
//                                   them; 0: all)
//   12  SetInputLength              how many characters TakeInput takes; 0 before a reply
//                                   is collected
//   18  OutCount                    characters still waiting to be sent
//   19  Send                        sends a string
//   21  IsOpen/SetOpen              opens and closes the port
//   24  SetLineSettings             line settings "rate,n,8,1"
//
// Beyond those roles the control can be pointed at any device the serial layer opens (a
// device path, a bare name such as ttyUSB0, or rfc2217://host:port), which then takes the
// place of the COM port number, and at a device provider for tests.
//
// Threads: one thread at a time.

#include <optional>
#include <string>
#include <string_view>

#include "sendra/serial/Comm.h"

namespace docktune {

enum class CommDispatchId {
    PortNumber = 4,
    DsrOn = 6,
    InCount = 10,
    Input = 11,
    InputLength = 12,
    OutCount = 18,
    Output = 19,
    Open = 21,
    LineSettings = 24,
};

class CommControl {
public:
    CommControl();

    // --- where the port is ---
    // Null: real ports. The provider must outlive the control.
    void SetDeviceProvider(sendra::IDeviceProvider* provider);
    // A device that replaces the COM port number; empty: the port number decides again.
    void SetDevice(std::string device);
    const std::string& Device() const { return m_device; }
    // "COMn", or the device when one is set.
    std::string PortName() const;
    // The file (or network port) that opening the port uses.
    std::string DevicePath() const;
    // The clock that the port's waits run on.
    platform::Clock& Clock() const { return m_comm.Clock(); }

    // --- the roles ---
    int PortNumber() const { return m_port; }                       // 4
    bool SetPortNumber(int port);                                   // 4; false outside 1 to 4
    bool DsrOn();                                                   // 6
    int InCount();                                                  // 10
    std::string TakeInput();                                        // 11
    void SetInputLength(int length);                                // 12
    int OutCount();                                                 // 18
    bool Send(std::string_view text);                               // 19
    bool IsOpen() const { return m_comm.IsOpen(); }                 // 21
    platform::SysError SetOpen(bool open);                          // 21; the open's error
    platform::SysError SetLineSettings(std::string_view settings);  // 24
    const std::string& LineSettings() const { return m_settings; }

private:
    mutable sendra::CComm m_comm;
    std::string m_device;
    int m_port = 1;
    int m_inputLen = 0;
    std::string m_settings = "9600,n,8,1";
    std::optional<platform::Duration> m_closedAt;
};

// Parses "rate,parity,data,stop" (parity n, e, o, m or s in either case; stop 1, 1.5 or 2)
// into the line settings; false when the text is not of that form.
bool ParseLineSettings(std::string_view text, sendra::DCB& dcb);

}  // namespace docktune
