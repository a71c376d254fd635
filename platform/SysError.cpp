/*
 * Converts errno values into the suite's SysError numbers and turns those numbers into fixed
 * English messages. fromErrno is the single mapping point, lastError applies it to the calling
 * thread's errno, and errorText goes the other way, for display. The mapping is many-to-one, so
 * the original errno cannot be recovered from the result. The texts are literals, so they do not
 * depend on the locale or on strerror.
 */
#include "platform/SysError.h"

#include <cerrno>

namespace platform {

// Several errno values share one number, so callers can test only for the number, not the cause:
// ENOENT, ENXIO and ENODEV all give FileNotFound (2), and EBUSY and EAGAIN both give Busy (170). A
// caller that must tell a retryable EAGAIN apart checks errno itself before calling this, as
// TcpSocket::sendSome and receiveSome do.
SysError fromErrno(int e) {
    switch (e) {
        // Zero maps to Success, so lastError with errno still 0 yields Success (0) rather than
        // GenFailure.
        case 0:
            return err::Success;
        case ENOENT:
        case ENXIO:
        case ENODEV:
            return err::FileNotFound;
        case ENOTDIR:
            return err::PathNotFound;
        case EMFILE:
        case ENFILE:
            return err::TooManyOpenFiles;
        case EACCES:
        case EPERM:
        case EISDIR:
            return err::AccessDenied;
        case EBADF:
            return err::InvalidHandle;
        case ENOMEM:
            return err::NotEnoughMemory;
        case EXDEV:
            return err::NotSameDevice;
        case EROFS:
            return err::WriteProtect;
        case ETXTBSY:
            return err::SharingViolation;
        case ENOTTY:
            return err::InvalidFunction;
        case ENOSYS:
        case EOPNOTSUPP:
            return err::NotSupported;
        case EEXIST:
            return err::AlreadyExists;
        case EINVAL:
        case ERANGE:
            return err::InvalidParameter;
        // EPIPE gives BrokenPipe (109) here, but TcpSocket::sendSome intercepts EPIPE first and
        // reports ConnectionReset (10054). A socket write to a closed peer therefore reads the
        // same as a closed read.
        case EPIPE:
            return err::BrokenPipe;
        case ENOSPC:
        case EDQUOT:
            return err::DiskFull;
        case ENAMETOOLONG:
            return err::FilenameTooLong;
        case ENOTEMPTY:
            return err::DirNotEmpty;
        case EBUSY:
        case EAGAIN:
            return err::Busy;
        case ECANCELED:
            return err::OperationAborted;
        case EIO:
            return err::IoDevice;
        case ETIMEDOUT:
            return err::ConnectionTimedOut;
        case ECONNREFUSED:
            return err::ConnectionRefused;
        case ECONNRESET:
        case ECONNABORTED:
            return err::ConnectionReset;
        case ENETUNREACH:
        case ENETDOWN:
            return err::NetworkUnreachable;
        case EHOSTUNREACH:
        case EHOSTDOWN:
            return err::HostUnreachable;
        // Values not listed, for example ELOOP or EFAULT, fall through to here and give GenFailure
        // (31).
        default:
            return err::GenFailure;
    }
}

// errno is per thread and overwritten by later calls, so this must run directly after the failing
// call. For that reason connectOne in TcpSocket.cpp stores the result in a local before calling
// close.
SysError lastError() {
    return fromErrno(errno);
}

// Covers every constant in err, including ones fromErrno never returns, such as WaitTimeout,
// Timeout and HostNotFound. Other code returns those directly: TcpListener::accept gives
// WaitTimeout (258), TcpSocket::sendAll gives Timeout (1460), and resolve gives HostNotFound
// (11001).
std::string errorText(SysError e) {
    switch (e) {
        case err::Success:
            return "The operation completed successfully.";
        case err::InvalidFunction:
            return "Incorrect function.";
        case err::FileNotFound:
            return "The system cannot find the file specified.";
        case err::PathNotFound:
            return "The system cannot find the path specified.";
        case err::TooManyOpenFiles:
            return "The system cannot open the file.";
        case err::AccessDenied:
            return "Access is denied.";
        case err::InvalidHandle:
            return "The handle is invalid.";
        case err::NotEnoughMemory:
            return "Not enough storage is available to process this command.";
        case err::InvalidData:
            return "The data is invalid.";
        case err::NotSameDevice:
            return "The system cannot move the file to a different disk drive.";
        case err::WriteProtect:
            return "The media is write protected.";
        case err::BadUnit:
            return "The system cannot find the device specified.";
        case err::NotReady:
            return "The device is not ready.";
        case err::WriteFault:
            return "The system cannot write to the specified device.";
        case err::ReadFault:
            return "The system cannot read from the specified device.";
        case err::GenFailure:
            return "A device attached to the system is not functioning.";
        case err::SharingViolation:
            return "The process cannot access the file because it is being used by another "
                   "process.";
        case err::NotSupported:
            return "The request is not supported.";
        case err::FileExists:
            return "The file exists.";
        case err::CannotMake:
            return "The directory or file cannot be created.";
        case err::InvalidParameter:
            return "The parameter is incorrect.";
        case err::BrokenPipe:
            return "The pipe has been ended.";
        case err::DiskFull:
            return "There is not enough space on the disk.";
        case err::SemTimeout:
            return "The semaphore timeout period has expired.";
        case err::InvalidName:
            return "The filename, directory name, or volume label syntax is incorrect.";
        case err::DirNotEmpty:
            return "The directory is not empty.";
        case err::BadPathname:
            return "The specified path is invalid.";
        case err::Busy:
            return "The requested resource is in use.";
        case err::AlreadyExists:
            return "Cannot create a file when that file already exists.";
        case err::FilenameTooLong:
            return "The filename or extension is too long.";
        case err::WaitTimeout:
            return "The wait operation timed out.";
        case err::Directory:
            return "The directory name is invalid.";
        case err::OperationAborted:
            return "The I/O operation has been aborted because of either a thread exit or an "
                   "application request.";
        case err::IoPending:
            return "Overlapped I/O operation is in progress.";
        case err::IoDevice:
            return "The request could not be performed because of an I/O device error.";
        case err::DeviceNotConnected:
            return "The device is not connected.";
        case err::InternalError:
            return "An internal error occurred.";
        case err::Timeout:
            return "This operation returned because the timeout period expired.";
        case err::DeviceRemoved:
            return "The device has been removed.";
        case err::ConnectionReset:
            return "An existing connection was forcibly closed by the remote host.";
        case err::NetworkUnreachable:
            return "A socket operation was attempted to an unreachable network.";
        case err::ConnectionTimedOut:
            return "A connection attempt failed because the connected party did not properly "
                   "respond after a period of time, or established connection failed because "
                   "connected host has failed to respond.";
        case err::ConnectionRefused:
            return "No connection could be made because the target machine actively refused it.";
        case err::HostUnreachable:
            return "A socket operation was attempted to an unreachable host.";
        case err::HostNotFound:
            return "No such host is known.";
        // A number outside the err table, say 7, reaches this branch and yields the empty string,
        // which callers can test to detect an unknown number.
        default:
            return {};
    }
}

}  // namespace platform
