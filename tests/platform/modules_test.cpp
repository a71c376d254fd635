/*
 * Checks parseProcMaps on a fixed maps text and loadedModules on the running test process.
 */
#include "platform/Modules.h"

#include <gtest/gtest.h>

namespace {

TEST(Modules, ProcMapsGivesEachExecutableFileOnceAtItsLowestAddress) {
    const char* maps =
        "55d0c8a00000-55d0c8a28000 r--p 00000000 08:01 1234   /usr/bin/sendra\n"
        "55d0c8a28000-55d0c8b00000 r-xp 00028000 08:01 1234   /usr/bin/sendra\n"
        "55d0c9000000-55d0c9100000 rw-p 00000000 00:00 0      [heap]\n"
        "7f0000000000-7f0000100000 r--p 00000000 08:01 99     /usr/lib/locale/locale-archive\n"
        "7f1000001000-7f1000002000 r-xp 00001000 08:01 77     /opt/my libs/libx.so.1\n"
        "7f1000000000-7f1000001000 r--p 00000000 08:01 77     /opt/my libs/libx.so.1\n"
        "7f2000000000-7f2000001000 r-xp 00000000 08:01 78     /tmp/libold.so (deleted)\n"
        "7ffd00000000-7ffd00002000 r-xp 00000000 00:00 0      [vdso]\n"
        "7ffd00003000-7ffd00004000 rw-p 00000000 00:00 0\n"
        "garbage line\n";
    const auto modules = platform::parseProcMaps(maps);
    // The heap, vdso and anonymous mappings, the read-only-only locale archive and the garbage
    // line give nothing. Three files are left.
    ASSERT_EQ(modules.size(), 3u);
    EXPECT_EQ(modules[0].path, "/usr/bin/sendra");
    EXPECT_EQ(modules[0].base, 0x55d0c8a00000u);
    EXPECT_EQ(modules[1].path, "/opt/my libs/libx.so.1");
    // libx's lower mapping is listed second and is not executable, yet its start is the base
    // reported. The blank inside the path is kept.
    EXPECT_EQ(modules[1].base, 0x7f1000000000u);
    EXPECT_EQ(modules[2].path, "/tmp/libold.so (deleted)");
}

TEST(Modules, ThisProcessHasItsOwnExecutableLoaded) {
    const auto modules = platform::loadedModules();
    ASSERT_FALSE(modules.empty());
    const auto own = std::find_if(modules.begin(), modules.end(), [](const auto& m) {
        // The test binary is named platform_tests, so its own path must be among the modules.
        return m.path.ends_with("/platform_tests");
    });
    EXPECT_NE(own, modules.end());
}

}  // namespace
