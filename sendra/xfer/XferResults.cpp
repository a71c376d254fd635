/*
 * Turns error kinds into the names the log shows, and the step result that ended a receive into
 * the job result returned to the window.
 */
#include "sendra/xfer/XferResults.h"

namespace sendra {

std::string_view ErrorKindLogName(std::int32_t kind) {
    switch (kind) {
        case EXC_ABORT:
            return "EXC_ABORT";
        case EXC_TIMEOUT:
            return "EXC_TIMEOUT";
        case EXC_REMOTE_ABORT:
            return "EXC_REMOTE_ABORT";
        case EXC_CANCEL:
            return "EXC_CANCEL";
        case EXC_WRONG_DATA:
            return "EXC_WRONG_DATA";
        case EXC_XMIT_TIMEOUT:
            return "EXC_XMIT_TIMEOUT";
        case EXC_PORT_LOST:
            return "EXC_PORT_LOST";
        // EXC_NONE and EXC_CONTINUOUS_TIMEOUT land here too, so both are logged as EXC_UNKNOWN.
        default:
            return "EXC_UNKNOWN";
    }
}

XferResult ReceiveJobResult(XferResult stepResult) {
    switch (stepResult) {
        case step::FILE_FAILED:
            return result::NOT_RECEIVED;
        case step::USER_ABORT:
            return result::USER_ABORT;
        case step::CONTINUOUS_TIMEOUT:
            return result::CONTINUOUS_TIMED_OUT;
        // Any other step result, END_OF_FILE and NO_MORE_FILES included, counts as success.
        default:
            return result::OK;
    }
}

}  // namespace sendra
