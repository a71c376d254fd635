// The permission hint for a serial device, on a real pseudo-terminal opened by a normal user.

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/PortPermission.h"
#include "platform/Pty.h"
#include "support/AsNobody.h"

namespace {

// The group serial ports have on Debian; the pty's own group when the system has none.
gid_t portGroup(std::string& name) {
    for (const char* candidate : {"dialout", "tty"}) {
        if (const group* g = ::getgrnam(candidate)) {
            name = candidate;
            return g->gr_gid;
        }
    }
    name = "0";
    return 0;
}

struct HintCase {
    const char* what;
    mode_t mode;
    std::vector<std::string> expected;  // parts of the text; empty: no hint
};

}  // namespace

TEST(PortPermissionHint, NamesTheGroupAndWhatToDo) {
    if (!testsupport::canSwitchToNobody()) GTEST_SKIP() << "needs root to act as another user";
    std::string group;
    const gid_t gid = portGroup(group);
    const HintCase cases[] = {
        {"the group may use it",
         0660,
         {"No permission to use ", "it belongs to the group " + group + ".",
          "Join it with \"sudo usermod -aG " + group + " $USER\", then log out and log in again."}},
        {"nobody may use it",
         0000,
         {"it belongs to the group " + group + ".", "Its mode 0000 does not let that group",
          "the administrator"}},
        {"everybody may use it", 0666, {}},
    };
    for (const HintCase& c : cases) {
        SCOPED_TRACE(c.what);
        platform::Pty pty;
        ASSERT_EQ(pty.open(), platform::err::Success);
        const std::string path = pty.slavePath();
        ASSERT_EQ(::chown(path.c_str(), 0, gid), 0);
        ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
        const auto hint =
            testsupport::runAsNobody([&] { return platform::portPermissionHint(path); });
        ASSERT_TRUE(hint.has_value());
        if (c.expected.empty()) {
            EXPECT_EQ(*hint, "");
            continue;
        }
        EXPECT_NE(hint->find(path), std::string::npos) << *hint;
        for (const std::string& part : c.expected)
            EXPECT_NE(hint->find(part), std::string::npos) << *hint;
    }
}

TEST(PortPermissionHint, NothingForOtherPorts) {
    // Missing nodes and network ports fail for other reasons; no hint misleads there.
    EXPECT_EQ(platform::portPermissionHint("/dev/ttyVELTRIX-none"), "");
    EXPECT_EQ(platform::portPermissionHint("rfc2217://127.0.0.1:4001"), "");
    EXPECT_EQ(platform::portPermissionHint(""), "");
}
