#include "platform/Pty.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/TtyTermios.h"

using namespace std::chrono_literals;

TEST(Pty, CarriesBytesBothWaysAndShowsTheSlaveRate) {
    platform::Pty pty;
    ASSERT_EQ(pty.open(), 0u);
    ASSERT_FALSE(pty.slavePath().empty());

    const int slave = ::open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    // Raw mode: CR and 0xFF pass unchanged in both directions.
    const std::uint8_t out[] = {'a', 0x0D, 0xFF, 0x00, 0x03};
    ASSERT_EQ(::write(slave, out, sizeof out), static_cast<ssize_t>(sizeof out));
    const auto got = pty.readExactly(sizeof out, 1000ms);
    EXPECT_EQ(got, std::vector<std::uint8_t>(out, out + sizeof out));

    ASSERT_TRUE(pty.write("\x0D\xFFz"));
    std::uint8_t in[3] = {};
    ASSERT_EQ(::read(slave, in, 3), 3);
    EXPECT_EQ(in[0], 0x0D);
    EXPECT_EQ(in[1], 0xFF);

    platform::tty::LineFormat f;
    f.baud = 250000;  // not in the classic rate table
    ASSERT_EQ(platform::tty::apply(slave, f), 0u);
    EXPECT_EQ(pty.slaveBaud(), 250000u);
    ::close(slave);

    // The held slave keeps the master from seeing a hang-up; nothing is there to read.
    EXPECT_TRUE(pty.read(16, 20ms).empty());
}
