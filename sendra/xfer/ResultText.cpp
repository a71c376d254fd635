/*
 * Turns transfer results into user text and status ids. Program codes map through the kResults
 * table to string-table texts. Other codes use the system's error text, plus a Linux reason, the
 * stored port and the last stored detail for that same error. The port and detail are shared
 * process-wide under one mutex, set by SetResultPort and SetSystemErrorDetail before ResultText,
 * PortFailureLine or ShowResult read them.
 */
#include "sendra/xfer/ResultText.h"

#include <cstdio>
#include <mutex>

#include "platform/SysError.h"
#include "sendra/log/Printf.h"
#include "sendra/xfer/MessageBox.h"
#include "sendra/xfer/StringTable.h"

namespace sendra {

namespace {

// Each result has at most one row: findRow returns the first match.
struct ResultRow {
    XferResult result;
    unsigned messageId;  // 0: no message text
    int statusId;        // -1: no status text
};

using namespace ids;

constexpr ResultRow kResults[] = {
    {result::INTERNAL_ERROR, IDS_INTERNAL_ERROR, -1},
    {result::NOT_TRANSFERRED, IDS_MSG_NOT_TRANSFERRED, IDS_FILE_NOT_TRANSFERRED},
    {result::NOT_RECEIVED, IDS_MSG_NOT_RECEIVED, IDS_FILE_NOT_RECEIVED},
    {result::PORT_INIT_FAILED, IDS_MSG_PORT_INIT_FAILED, IDS_CONNECTION_NOT_WORKING},
    {result::PORT_NOT_SET_UP, 0, IDS_CONNECTION_NOT_WORKING},
    // The port's device went away during a job (tty and network port).
    {platform::err::DeviceNotConnected, 0, IDS_CONNECTION_NOT_WORKING},
    {platform::err::ConnectionReset, 0, IDS_CONNECTION_NOT_WORKING},
    {result::USER_ABORT, IDS_ABORTED_BY_USER, IDS_ABORTED_BY_USER},
    {result::AUTOEXEC_NOT_RUN, IDS_AUTOEXEC_NOT_RUN, -1},
    {result::AUTOEXEC_NOT_FOUND, IDS_AUTOEXEC_NOT_FOUND, -1},
    {result::DOCKWELL_NOT_AT_PORT, IDS_MSG_NOT_AT_PORT, IDS_NO_DOCKWELL_AT_PORT},
    {result::DOCKWELL_NOT_FOUND, IDS_MSG_DOCKWELL_NOT_FOUND, IDS_DOCKWELL_NOT_FOUND},
    {result::DOCKWELL_LOST, IDS_MSG_DOCKWELL_LOST, IDS_DOCKWELL_LOST},
    {result::DOCKWELL_NOT_INITIALIZED, IDS_MSG_NOT_INITIALIZED, -1},
    {result::DOCKWELL_SETTINGS_WRONG, IDS_MSG_SETTINGS_WRONG, -1},
    {result::CTS_BROKEN, IDS_MSG_CTS_BROKEN, IDS_CONNECTION_NOT_WORKING},
    {result::SEARCH_ABORTED, IDS_MSG_SEARCH_ABORTED, -1},
    {result::BUSY, IDS_MSG_BUSY, -1},
    {result::CONTINUOUS_TIMED_OUT, IDS_MSG_CONTINUOUS_TIMED_OUT, -1},
    {result::HANDSHAKE_SWITCHED_ON, IDS_MSG_HANDSHAKE_ON, -1},
    {result::RECONFIGURED_TRY_AGAIN, IDS_MSG_RECONFIGURED, -1},
    {result::FIXED_CONFIGURATION, IDS_MSG_FIXED_SETTING, -1},
};

const ResultRow* findRow(XferResult r) {
    for (const ResultRow& row : kResults)
        if (row.result == r) return &row;
    return nullptr;
}

// Also guards g_port.
std::mutex g_detailMutex;
// The detail is appended only for this exact error, and it stays until the next
// SetSystemErrorDetail replaces it.
XferResult g_detailError = result::OK;
std::string g_detail;

std::string g_port;

// The system's words for these errors are those of another system ("The system cannot find
// the device specified."); a Linux user looks for these.
const char* linuxReason(XferResult r) {
    namespace err = platform::err;
    // A code with a reason here counts as a port failure in IsPortFailure, even if it is not in
    // kResults.
    switch (r) {
        case err::FileNotFound:
        case err::PathNotFound:
        case err::BadUnit:
            return "no such device (ENOENT, ENODEV)";
        case err::AccessDenied:
            return "permission denied (EACCES)";
        case err::Busy:
            return "device or resource busy (EBUSY): another program has it open";
        case err::InvalidFunction:
            return "not a serial port (ENOTTY)";
        case err::IoDevice:
            return "input/output error (EIO)";
        case err::DeviceNotConnected:
        case err::DeviceRemoved:
            return "the device went away (unplugged, or the link ended)";
        case err::ConnectionReset:
            return "connection reset by the other end (ECONNRESET)";
        case err::BrokenPipe:
            return "connection closed by the other end (EPIPE)";
        case err::ConnectionRefused:
            return "connection refused (ECONNREFUSED)";
        case err::HostUnreachable:
            return "host unreachable (EHOSTUNREACH)";
        case err::NetworkUnreachable:
            return "network unreachable (ENETUNREACH)";
        case err::HostNotFound:
            return "host name not found";
        case err::ConnectionTimedOut:
            return "connection timed out (ETIMEDOUT)";
        default:
            return nullptr;
    }
}

// The program's own codes that concern the port or cradle; these get a port line without a system
// reason.
bool isCradleFailure(XferResult r) {
    switch (r) {
        case result::PORT_INIT_FAILED:
        case result::PORT_NOT_SET_UP:
        case result::DOCKWELL_NOT_AT_PORT:
        case result::DOCKWELL_NOT_FOUND:
        case result::DOCKWELL_LOST:
        case result::DOCKWELL_NOT_INITIALIZED:
        case result::DOCKWELL_SETTINGS_WRONG:
        case result::CTS_BROKEN:
            return true;
        default:
            return false;
    }
}

// A link without modem lines (a pseudo-terminal, a USB adapter without CTS) can never pass
// the handshake check: the way out is a cradle type that needs none.
constexpr const char* kNoHandshakeHint =
    "If this port has no handshake lines (a virtual port, some USB adapters), choose a "
    "cradle type without handshake in the configuration: Slim Dockwell or USB Dockwell.";

std::string withPort(std::string text, XferResult r) {
    const std::string line = PortFailureLine(r);
    if (!line.empty()) text += "\n\n" + line;
    // Only a handshake failure adds the hint, after any port line.
    if (r == result::CTS_BROKEN) text += std::string("\n\n") + kNoHandshakeHint;
    return text;
}

std::string systemText(XferResult r) {
    std::string text = platform::errorText(r);
    // Used when the system has no text for the code, so the number is always shown.
    if (text.empty()) text = Printf("System error %u", r);
    text = withPort(std::move(text), r);
    std::lock_guard lock(g_detailMutex);
    // Locked after withPort returns, because PortFailureLine takes the same mutex and it is not
    // recursive.
    if (r == g_detailError && !g_detail.empty()) text += "\n\n" + g_detail;
    return text;
}

}  // namespace

void SetResultPort(std::string port) {
    std::lock_guard lock(g_detailMutex);
    g_port = std::move(port);
}

bool IsPortFailure(XferResult r) {
    return isCradleFailure(r) || linuxReason(r) != nullptr;
}

// Empty when the result is not a port failure or no port was stored. For example, with port
// "/dev/ttyS0" and AccessDenied this gives "Port /dev/ttyS0: permission denied (EACCES).", while a
// cradle failure gives just "Port /dev/ttyS0.".
std::string PortFailureLine(XferResult r) {
    if (!IsPortFailure(r)) return {};
    std::string port;
    {
        std::lock_guard lock(g_detailMutex);
        port = g_port;
    }
    if (port.empty()) return {};
    const char* reason = linuxReason(r);
    return "Port " + port + (reason ? std::string(": ") + reason : std::string()) + ".";
}

std::string ResultText(XferResult r) {
    if (!result::isProgramCode(r)) return systemText(r);
    const ResultRow* row = findRow(r);
    // A program code whose row has messageId 0, such as PORT_NOT_SET_UP, shows as "Internal Error"
    // in hex, followed by its port line.
    if (!row || row->messageId == 0) return withPort(Printf("Internal Error %X", r), r);
    return withPort(std::string(LoadString(row->messageId)), r);
}

void SetSystemErrorDetail(XferResult error, std::string detail) {
    std::lock_guard lock(g_detailMutex);
    g_detailError = error;
    g_detail = std::move(detail);
}

int ResultStatusId(XferResult r) {
    const ResultRow* row = findRow(r);
    // Results missing from the table, and rows without status text, both give -1.
    return row ? row->statusId : -1;
}

void ShowResult(XferResult r) {
    // OK and FILE_ERROR show no box.
    if (r == result::OK || r == result::FILE_ERROR) return;
    // Program codes get a plain OK box with the table text; system errors get the information
    // icon.
    if (result::isProgramCode(r))
        ShowMessageBox(ResultText(r), MB_OK);
    else
        ShowMessageBox(systemText(r), MB_ICONINFORMATION);
}

}  // namespace sendra
