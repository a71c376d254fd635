/*
 * Pins the fixed mappings of transfer results: the log names of error kinds, the job result each
 * receive step ends in, and the range a job result falls into.
 */
#include <gtest/gtest.h>

#include "sendra/xfer/XferResults.h"

using namespace sendra;

TEST(XferResults, ErrorKindLogNames) {
    const std::pair<std::int32_t, std::string_view> cases[] = {
        {1, "EXC_ABORT"},   {2, "EXC_TIMEOUT"},    {3, "EXC_REMOTE_ABORT"},
        {4, "EXC_CANCEL"},  {5, "EXC_WRONG_DATA"}, {6, "EXC_XMIT_TIMEOUT"},
        {7, "EXC_UNKNOWN"}, {0, "EXC_UNKNOWN"},    {-1, "EXC_UNKNOWN"}};
    // Kinds 1 to 6 have their own names; 7, 0 and -1 all log as EXC_UNKNOWN.
    for (auto [kind, name] : cases) EXPECT_EQ(ErrorKindLogName(kind), name) << kind;
}

TEST(XferResults, ReceiveStepResultsMapToJobResults) {
    EXPECT_EQ(ReceiveJobResult(step::FILE_FAILED), 0xE0000003u);
    EXPECT_EQ(ReceiveJobResult(step::USER_ABORT), 0xE000000Bu);
    EXPECT_EQ(ReceiveJobResult(step::CONTINUOUS_TIMEOUT), 0xA0000003u);
    EXPECT_EQ(ReceiveJobResult(step::NO_MORE_FILES), 0u);
}

TEST(XferResults, RangesOfJobResults) {
    EXPECT_TRUE(result::isFailure(result::FILE_ERROR));
    EXPECT_TRUE(result::isFailure(result::CTS_BROKEN));
    EXPECT_TRUE(result::isNotice(result::CONTINUOUS_TIMED_OUT));
    EXPECT_TRUE(result::isSystemError(5));
    // PORT_NOT_SET_UP lies in the system error range, while OK does not.
    EXPECT_TRUE(result::isSystemError(result::PORT_NOT_SET_UP));
    EXPECT_FALSE(result::isSystemError(result::OK));
}
