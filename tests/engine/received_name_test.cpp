/*
 * Checks ConfineReceivedName against a table of names a peer might announce. Each result is a
 * plain file name with no slash and no leading dot, or empty when nothing usable is left. The
 * changed flag reports whether the sent name was altered. Path parts in either slash style and
 * drive prefixes are cut down to the last component. Leading dots and C0 and C1 controls become
 * underscores, while UTF-8 letters and a lone byte such as 0xE9 stay.
 */
#include <gtest/gtest.h>

#include "sendra/engine/ReceivedName.h"

using namespace sendra;

TEST(ReceivedName, ReducedToPlainNameInsideTransferDirectory) {
    struct Case {
        std::string_view sent;
        std::string_view name;  // empty: refused
        bool changed;
    };
    const Case cases[] = {
        {"report.txt", "report.txt", false},
        {"with blank.txt", "with blank.txt", false},
        // A received file is never hidden: the leading dot goes, the rest stays.
        {"..x", "_.x", true},
        {".profile", "_profile", true},
        {"..\\.profile", "_profile", true},
        {"a/.bashrc", "_bashrc", true},
        {"...", "_..", true},
        {"x.y.", "x.y.", false},
        {"../x", "x", true},
        {"../../../etc/passwd", "passwd", true},
        {"/etc/x", "x", true},
        {"a/b", "b", true},
        {"C:\\DATA\\FILE.TXT", "FILE.TXT", true},
        {"C:FILE.TXT", "FILE.TXT", true},
        {"..\\..\\x", "x", true},
        {"bell\a\nname", "bell__name", true},
        // C1 controls: as UTF-8 (CSI, NEL) and as raw bytes outside UTF-8; letters stay.
        {"a\xC2\x9B[2J", "a_[2J", true},
        {"\xC2\x85x", "_x", true},
        {"raw\x9B[1m\x80", "raw_[1m_", true},
        {"caf\xC3\xA9 \xE2\x82\xAC.txt", "caf\xC3\xA9 \xE2\x82\xAC.txt", false},
        {"latin\xE9", "latin\xE9", false},
        {"", "", true},
        {".", "", true},
        {"..", "", true},
        {"a/", "", true},
        {"x/..", "", true},
        {"/", "", true},
    };
    for (const auto& c : cases) {
        const ReceivedName r = ConfineReceivedName(c.sent);
        EXPECT_EQ(r.name, c.name) << c.sent;
        EXPECT_EQ(r.changed, c.changed) << c.sent;
        // Checked for every case, refused ones included. An empty name passes both checks
        // trivially, so these two lines carry the rule for the names that were kept.
        EXPECT_EQ(r.name.find('/'), std::string::npos);
        EXPECT_FALSE(r.name.starts_with('.')) << c.sent;
    }
}
