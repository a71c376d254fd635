/*
 * Implements the serial control that the cradle dialogue drives. Each role method checks whether
 * the wrapped port is open and forwards to it, answering 0, empty or false when it is closed. The
 * port name comes from the device string when one is set, else from the port number, and each
 * change to either is pushed into the port at once. Line-settings text is parsed field by field
 * into the port's DCB, which the constructor seeds with a no-handshake setup. Opening a network
 * port waits out a short gap after the last close and retries a reset connection for a bounded
 * time.
 */
#include "docktune/core/CommControl.h"

#include <charconv>
#include <vector>

#include "sendra/serial/PortName.h"

namespace docktune {

namespace err = platform::err;
using sendra::DWORD;

namespace {

// A network serial server serves one client at a time and may not have seen the end of our
// previous connection yet when the port is opened again at once; it then turns us away.
// So the port waits a moment after a close before it connects again, and tries again when
// it was turned away all the same.
constexpr platform::Duration kNetworkReopenGap = std::chrono::milliseconds(100);
// When a network open is refused with a connection reset, it is retried every 50 ms until one
// second after the first attempt began.
constexpr platform::Duration kNetworkOpenRetries = std::chrono::seconds(1);
constexpr platform::Duration kNetworkOpenRetry = std::chrono::milliseconds(50);

// Keeps empty fields and always yields at least one field: "9600,,8" gives three fields with an
// empty middle one, and an empty text gives one empty field, so the field count and the field
// parsers reject both.
std::vector<std::string_view> SplitFields(std::string_view text) {
    std::vector<std::string_view> fields;
    for (;;) {
        const auto comma = text.find(',');
        fields.push_back(text.substr(0, comma));
        if (comma == std::string_view::npos) return fields;
        text.remove_prefix(comma + 1);
    }
}

// The whole text must be digits that fit a DWORD; an empty text, a sign, trailing characters as in
// "9600x", or an overflowing value all give false.
bool ParseNumber(std::string_view text, DWORD& value) {
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, value);
    return !text.empty() && ec == std::errc() && p == end;
}

bool ParseParity(std::string_view text, std::uint8_t& parity) {
    if (text.size() != 1) return false;
    // OR-ing 0x20 folds an ASCII capital into its lower-case letter, so "E" and "e" both give even
    // parity.
    switch (text[0] | 0x20) {
        case 'n':
            parity = sendra::NOPARITY;
            return true;
        case 'o':
            parity = sendra::ODDPARITY;
            return true;
        case 'e':
            parity = sendra::EVENPARITY;
            return true;
        case 'm':
            parity = sendra::MARKPARITY;
            return true;
        case 's':
            parity = sendra::SPACEPARITY;
            return true;
    }
    return false;
}

bool ParseStopBits(std::string_view text, std::uint8_t& stopBits) {
    // Only exact texts match, so "1.0" or "2 " is refused.
    if (text == "1")
        stopBits = sendra::ONESTOPBIT;
    else if (text == "1.5")
        stopBits = sendra::ONE5STOPBITS;
    else if (text == "2")
        stopBits = sendra::TWOSTOPBITS;
    else
        return false;
    return true;
}

}  // namespace

bool ParseLineSettings(std::string_view text, sendra::DCB& dcb) {
    const std::vector<std::string_view> f = SplitFields(text);
    if (f.size() != 4) return false;
    DWORD rate = 0, dataBits = 0;
    std::uint8_t parity = 0, stopBits = 0;
    // Every field is checked before the DCB is touched, so on false the caller's DCB is unchanged.
    // For example, "9600,e,7,1" sets rate 9600, even parity with fParity on, 7 data bits and one
    // stop bit, while "0,n,8,1" or "9600,n,9,1" changes nothing.
    if (!ParseNumber(f[0], rate) || rate == 0 || !ParseParity(f[1], parity) ||
        !ParseNumber(f[2], dataBits) || dataBits < 5 || dataBits > 8 ||
        !ParseStopBits(f[3], stopBits))
        return false;
    dcb.BaudRate = rate;
    dcb.Parity = parity;
    dcb.fParity = parity != sendra::NOPARITY;
    dcb.ByteSize = static_cast<std::uint8_t>(dataBits);
    dcb.StopBits = stopBits;
    return true;
}

CommControl::CommControl() {
    // The cradle dialogue runs without any handshake; DTR and RTS simply stay on while the
    // port is open.
    sendra::DCB dcb = m_comm.Dcb();
    dcb.fOutxCtsFlow = false;
    dcb.fOutxDsrFlow = false;
    dcb.fDtrControl = sendra::DTR_CONTROL_ENABLE;
    dcb.fRtsControl = sendra::RTS_CONTROL_ENABLE;
    // m_settings is initialised before the body runs, so its default "9600,n,8,1" fills in the
    // rate and framing here.
    ParseLineSettings(m_settings, dcb);
    m_comm.SetDcb(dcb);
    // Pushes the derived name, "COM1" for the default port number, so an Open with no setter call
    // still has a target.
    m_comm.SetPortName(PortName());
}

void CommControl::SetDeviceProvider(sendra::IDeviceProvider* provider) {
    m_comm.SetDeviceProvider(provider);
}

void CommControl::SetDevice(std::string device) {
    m_device = std::move(device);
    m_comm.SetPortName(PortName());
}

std::string CommControl::PortName() const {
    // A set device wins over the number; clearing it with an empty string brings back "COM" plus
    // m_port, for example "COM3" after SetPortNumber(3).
    return m_device.empty() ? "COM" + std::to_string(m_port) : m_device;
}

std::string CommControl::DevicePath() const {
    return sendra::DevicePath(PortName());
}

bool CommControl::SetPortNumber(int port) {
    if (port < 1 || port > 4) return false;
    m_port = port;
    m_comm.SetPortName(PortName());
    return true;
}

bool CommControl::DsrOn() {
    DWORD status = 0;
    // Gives false both when the port is closed and when the modem status cannot be read, so a
    // failed read counts as no terminal.
    return m_comm.IsOpen() && m_comm.GetCommModemStatus(status) && (status & sendra::MS_DSR_ON);
}

int CommControl::InCount() {
    return m_comm.IsOpen() ? static_cast<int>(m_comm.InQueue()) : 0;
}

std::string CommControl::TakeInput() {
    if (!m_comm.IsOpen()) return {};
    const DWORD waiting = m_comm.InQueue();
    // An input length of 0 takes everything waiting; otherwise at most that many are taken, so 10
    // waiting with length 4 takes 4 and leaves 6 for the next call.
    const DWORD want = m_inputLen > 0 ? std::min<DWORD>(waiting, m_inputLen) : waiting;
    std::string text(want, '\0');
    const DWORD got = want ? m_comm.ReadAvailable(text.data(), want) : 0;
    // Shrinks the string to what the read returned, which may be fewer bytes than were counted.
    text.resize(got);
    return text;
}

void CommControl::SetInputLength(int length) {
    m_inputLen = std::max(length, 0);
}

int CommControl::OutCount() {
    sendra::ICommDevice* device = m_comm.IsOpen() ? m_comm.Handle() : nullptr;
    sendra::CommStatus status;
    // The device's error state is cleared before the output queue is read; when the port is closed
    // or the clearing fails, the count is 0.
    if (!device || device->clearError(status) != err::Success) return 0;
    DWORD bytes = 0;
    device->outQueue(bytes);
    return static_cast<int>(bytes);
}

bool CommControl::Send(std::string_view text) {
    return m_comm.IsOpen() && m_comm.Write(text.data(), static_cast<DWORD>(text.size()));
}

platform::SysError CommControl::SetOpen(bool open) {
    if (!open) {
        if (m_comm.IsOpen()) {
            m_comm.Close();
            // The close time is kept only for the reopen gap of network ports; closing a port that
            // is already closed leaves it unchanged.
            m_closedAt = m_comm.Clock().now();
        }
        return err::Success;
    }
    if (m_comm.IsOpen()) return err::Success;
    const bool network = sendra::IsNetworkPort(PortName());
    if (network && m_closedAt) {
        const platform::Duration since = m_comm.Clock().now() - *m_closedAt;
        // Waits only for the rest of the gap: a close 30 ms ago means a 70 ms sleep, and with no
        // close recorded there is no wait.
        if (since < kNetworkReopenGap) m_comm.Clock().sleepFor(kNetworkReopenGap - since);
    }
    const platform::Duration giveUp = m_comm.Clock().now() + kNetworkOpenRetries;
    for (;;) {
        if (m_comm.Open()) return err::Success;
        const platform::SysError e = m_comm.LastError();
        // Only a network port turned away with a connection reset is tried again; any other
        // failure, or the same one after the window, is returned at once.
        if (!network || e != err::ConnectionReset || m_comm.Clock().now() >= giveUp) return e;
        m_comm.Clock().sleepFor(kNetworkOpenRetry);
    }
}

platform::SysError CommControl::SetLineSettings(std::string_view settings) {
    sendra::DCB dcb = m_comm.Dcb();
    // Parses into a copy, so a malformed text leaves both the port's DCB and m_settings untouched.
    if (!ParseLineSettings(settings, dcb)) return err::InvalidParameter;
    const sendra::DCB previous = m_comm.Dcb();
    m_comm.SetDcb(dcb);
    // A closed port only stores the new DCB. An open port must apply it, and on failure the old
    // DCB is put back and m_settings keeps the old text.
    if (m_comm.IsOpen() && !m_comm.ApplySettings()) {
        m_comm.SetDcb(previous);
        return m_comm.LastError();
    }
    m_settings = settings;
    return err::Success;
}

}  // namespace docktune
