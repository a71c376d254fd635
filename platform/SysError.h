#pragma once
// System error numbers in the numbering the suite's callers, exit codes and stored logs
// rely on (the classic Win32 numbers), the mapping from errno, and English texts.

#include <cstdint>
#include <string>

namespace platform {

using SysError = std::uint32_t;

namespace err {
inline constexpr SysError Success = 0;
inline constexpr SysError InvalidFunction = 1;
inline constexpr SysError FileNotFound = 2;
inline constexpr SysError PathNotFound = 3;
inline constexpr SysError TooManyOpenFiles = 4;
inline constexpr SysError AccessDenied = 5;
inline constexpr SysError InvalidHandle = 6;
inline constexpr SysError NotEnoughMemory = 8;
inline constexpr SysError InvalidData = 13;
inline constexpr SysError NotSameDevice = 17;
inline constexpr SysError WriteProtect = 19;
inline constexpr SysError BadUnit = 20;
inline constexpr SysError NotReady = 21;
inline constexpr SysError WriteFault = 29;
inline constexpr SysError ReadFault = 30;
inline constexpr SysError GenFailure = 31;
inline constexpr SysError SharingViolation = 32;
inline constexpr SysError NotSupported = 50;
inline constexpr SysError FileExists = 80;
inline constexpr SysError CannotMake = 82;
inline constexpr SysError InvalidParameter = 87;
inline constexpr SysError BrokenPipe = 109;
inline constexpr SysError DiskFull = 112;
inline constexpr SysError SemTimeout = 121;
inline constexpr SysError InvalidName = 123;
inline constexpr SysError DirNotEmpty = 145;
inline constexpr SysError BadPathname = 161;
inline constexpr SysError Busy = 170;
inline constexpr SysError AlreadyExists = 183;
inline constexpr SysError FilenameTooLong = 206;
inline constexpr SysError WaitTimeout = 258;
inline constexpr SysError Directory = 267;
inline constexpr SysError OperationAborted = 995;
inline constexpr SysError IoPending = 997;
inline constexpr SysError IoDevice = 1117;
inline constexpr SysError DeviceNotConnected = 1167;
inline constexpr SysError InternalError = 1359;
inline constexpr SysError Timeout = 1460;
inline constexpr SysError DeviceRemoved = 1617;
inline constexpr SysError ConnectionReset = 10054;
inline constexpr SysError NetworkUnreachable = 10051;
inline constexpr SysError ConnectionTimedOut = 10060;
inline constexpr SysError ConnectionRefused = 10061;
inline constexpr SysError HostUnreachable = 10065;
inline constexpr SysError HostNotFound = 11001;
}  // namespace err

// Maps an errno value to the suite's numbering; errno values without a closer match give
// GenFailure (31).
SysError fromErrno(int errnoValue);

// fromErrno(errno) of the calling thread.
SysError lastError();

// The English text of a number, ending with a full stop, or an empty string when the
// number is not one the suite can produce.
std::string errorText(SysError error);

}  // namespace platform
