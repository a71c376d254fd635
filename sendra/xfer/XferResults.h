#pragma once
// The failure vocabulary of a transfer, shared by the engine, the results layer and the
// worker: error kinds of the transfer exception, step results of the protocol steps and the
// job results a job returns to the window.
//
// Job results: 0 is success, 0xE000xxxx the program's failures, 0xA000xxxx notices for the
// user; any other value is a system error number (platform/SysError.h).

#include <cstdint>
#include <exception>
#include <string_view>

namespace sendra {

using XferResult = std::uint32_t;

// Why the last transfer exception was raised; stored in the engine before it throws.
enum ErrorKind : std::int32_t {
    EXC_NONE = 0,
    EXC_ABORT = 1,              // stop or abort requested (also an unanswered overwrite question)
    EXC_TIMEOUT = 2,            // the terminal did not answer in time, or a block was not delivered
    EXC_REMOTE_ABORT = 3,       // the terminal cancelled
    EXC_CANCEL = 4,             // named only; never raised
    EXC_WRONG_DATA = 5,         // garbage where a header block was expected
    EXC_XMIT_TIMEOUT = 6,       // a cradle handler could not write a byte
    EXC_CONTINUOUS_TIMEOUT = 7,  // continuous receive timed out; logged as "EXC_UNKNOWN"
    EXC_PORT_LOST = 8            // the port's device went away (unplugged, hung up, dropped)
};

// The name the log shows for a kind: "EXC_ABORT" .. "EXC_XMIT_TIMEOUT", "EXC_PORT_LOST",
// "EXC_UNKNOWN" for 7 and every other value.
std::string_view ErrorKindLogName(std::int32_t kind);

// The transfer exception. It carries nothing: the reason is the error kind the engine stored
// before throwing it.
class XferException : public std::exception {
public:
    const char* what() const noexcept override { return "transfer exception"; }
};

// Results of one protocol step.
namespace step {
inline constexpr XferResult OK = 0;
inline constexpr XferResult TIMEOUT = 0xE0001001;
inline constexpr XferResult USER_ABORT = 0xE0001002;
inline constexpr XferResult REMOTE_CANCEL = 0xE0001003;  // two CANs at an invitation
inline constexpr XferResult END_OF_FILE = 0xE0001004;    // EOT: the file is complete
inline constexpr XferResult CRC_ERROR = 0xE0001006;
inline constexpr XferResult CHECKSUM_ERROR = 0xE0001007;
inline constexpr XferResult FILE_FAILED = 0xE0001009;
inline constexpr XferResult UNMATCHED_NUMBERS = 0xE000100A;  // number and complement differ
inline constexpr XferResult UNEXPECTED_BLOCK = 0xE000100B;
inline constexpr XferResult NO_MORE_FILES = 0xE000100C;
inline constexpr XferResult REJECTED = 0xE000100D;  // the receiver answered NAK or C
inline constexpr XferResult REPEATED_BLOCK = 0xE000100E;
inline constexpr XferResult CONTINUOUS_TIMEOUT = 0xE000100F;
}  // namespace step

// Job results.
namespace result {
inline constexpr XferResult OK = 0;
inline constexpr XferResult INTERNAL_ERROR = 0xE0000001;
inline constexpr XferResult NOT_TRANSFERRED = 0xE0000002;
inline constexpr XferResult NOT_RECEIVED = 0xE0000003;
inline constexpr XferResult PORT_INIT_FAILED = 0xE0000009;
inline constexpr XferResult USER_ABORT = 0xE000000B;
inline constexpr XferResult FILE_ERROR = 0xE000000C;  // its own message box was shown already
inline constexpr XferResult AUTOEXEC_NOT_RUN = 0xE000000D;
inline constexpr XferResult AUTOEXEC_NOT_FOUND = 0xE000000E;
inline constexpr XferResult DOCKWELL_NOT_AT_PORT = 0xE0000104;
inline constexpr XferResult DOCKWELL_NOT_FOUND = 0xE0000105;
inline constexpr XferResult DOCKWELL_LOST = 0xE0000106;
inline constexpr XferResult DOCKWELL_NOT_INITIALIZED = 0xE0000107;
inline constexpr XferResult DOCKWELL_SETTINGS_WRONG = 0xE0000108;
inline constexpr XferResult CTS_BROKEN = 0xE000010A;
inline constexpr XferResult SEARCH_ABORTED = 0xE000010B;
inline constexpr XferResult BUSY = 0xA0000001;
inline constexpr XferResult CONTINUOUS_TIMED_OUT = 0xA0000003;
inline constexpr XferResult HANDSHAKE_SWITCHED_ON = 0xA0000101;
inline constexpr XferResult RECONFIGURED_TRY_AGAIN = 0xA0000102;
inline constexpr XferResult FIXED_CONFIGURATION = 0xA0000103;

// The system error a job returns when it is asked for while the port is not set up.
inline constexpr XferResult PORT_NOT_SET_UP = 20;

inline constexpr bool isFailure(XferResult r) {
    return (r & 0xFFFF0000u) == 0xE0000000u;
}
inline constexpr bool isNotice(XferResult r) {
    return (r & 0xFFFF0000u) == 0xA0000000u;
}
// One of the program's own codes (a failure or a notice), shown with its own texts.
inline constexpr bool isProgramCode(XferResult r) {
    return isFailure(r) || isNotice(r);
}
inline constexpr bool isSystemError(XferResult r) {
    return r != OK && !isFailure(r) && !isNotice(r);
}
}  // namespace result

// The job result a receive job ends with for the step result that ended it.
XferResult ReceiveJobResult(XferResult stepResult);

}  // namespace sendra
