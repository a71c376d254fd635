// A port the user may not open: the set-up's result text and the log say which group owns
// the device and how to join it. A real pseudo-terminal, opened by a normal user.

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Pty.h"
#include "sendra/cradle/CradleKinds.h"
#include "sendra/cradle/CradleLink.h"
#include "sendra/xfer/ResultText.h"
#include "sendra/xfer/XferProgress.h"
#include "support/AsNobody.h"
#include "worker/RecordingSink.h"
#include "worker/TestLog.h"

using namespace sendra;

TEST(PortPermission, SetupNamesTheGroupInItsMessageAndLog) {
    if (!testsupport::canSwitchToNobody()) GTEST_SKIP() << "needs root to act as another user";
    const group* tty = ::getgrnam("tty");
    ASSERT_NE(tty, nullptr);
    platform::Pty pty;
    ASSERT_EQ(pty.open(), platform::err::Success);
    const std::string path = pty.slavePath();
    ASSERT_EQ(::chown(path.c_str(), 0, tty->gr_gid), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0660), 0);

    // Opened by root before the switch, so the log files stay writable.
    test::ScopedAppLog log;
    test::RecordingSink sink;
    CXferProgress progress(&sink);
    CCradleLink link(&sink, &progress);
    const auto out = testsupport::runAsNobody([&] {
        const XferResult r = link.SetupPort(path, 9600, kCradleLegacySingle);
        return std::to_string(r) + "\n" + ResultText(r);
    });
    ASSERT_TRUE(out.has_value());
    const std::string hint = "No permission to use " + path + ": it belongs to the group tty.";
    const std::string join = "Join it with \"sudo usermod -aG tty $USER\"";
    EXPECT_EQ(out->substr(0, out->find('\n')), std::to_string(platform::err::AccessDenied));
    EXPECT_NE(out->find(hint + "\n" + join), std::string::npos) << *out;
    const auto lines = log.lines(0);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "[0] " + hint);
    EXPECT_EQ(lines[1].rfind("[0] " + join, 0), 0u);
}
