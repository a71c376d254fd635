// Increment IP, the IP address check, and the refusal of text that would break a file.

#include <gtest/gtest.h>

#include "netsetup/FieldCheck.h"

namespace netsetup {
namespace {

// The number after the last dot is raised only when that dot lies within the last five characters
// and only digits follow it. Leading zeros are dropped, as "0009" becomes "10", and nothing caps
// the result at 255.
TEST(IncrementIP, RaisesTheLastNumberOrLeavesTheText) {
    struct Case {
        const char* before;
        const char* after;
    };
    for (const Case& c : {
             Case{"10.16.1.9", "10.16.1.10"},
             Case{"10.16.1.10", "10.16.1.11"},
             Case{"10.16.1.255", "10.16.1.256"},  // no range check
             Case{"10.16.1.", "10.16.1."},        // ends with the dot
             Case{"", ""},
             Case{"10.16.1.0009", "10.16.1.10"},  // four digits after the dot
             Case{"1.2.3.12345", "1.2.3.12345"},  // no dot among the last five
             Case{"10.16.1.x", "10.16.1.x"},
             Case{"10.16.1.2a", "10.16.1.2a"},
             Case{"7", "7"},
             Case{".5", ".6"},
         })
        EXPECT_EQ(IncrementIP(c.before), c.after) << c.before;
}

// Each of the four parts must be one to three digits, with a value of at most 255, so "010" passes
// but "0004" fails. Blanks, signs and empty parts are refused.
TEST(IsIPAddress, FourNumbersFrom0To255) {
    for (const char* good : {"10.16.1.10", "0.0.0.0", "255.255.255.255", "010.1.1.1"})
        EXPECT_TRUE(IsIPAddress(good)) << good;
    for (const char* bad :
         {"", "10.16.1", "10.16.1.256", "10.16.1.", ".10.16.1", "10..1.1", "10.16.1.10.",
          "10.16.1.1x", " 10.16.1.1", "1.2.3.4 ", "1.2.3.-4", "1.2.3.0004"})
        EXPECT_FALSE(IsIPAddress(bad)) << bad;
}

// The third argument allows an empty value; a refusal names the field's caption in quotes.
TEST(CheckIPField, NamesTheFieldAndAllowsEmptyWhereItMay) {
    EXPECT_EQ(CheckIPField("Router", "", true), std::nullopt);
    EXPECT_EQ(CheckIPField("Router", "10.0.0.1", false), std::nullopt);
    const auto problem = CheckIPField("IP Address", "", false);
    ASSERT_TRUE(problem.has_value());
    EXPECT_NE(problem->find("\"IP Address\""), std::string::npos) << *problem;
}

// Newline, carriage return, tab, NUL and DEL are refused for both kinds. A double quote is refused
// only in Quoted fields, where it would end the value. Bytes above 127 pass.
TEST(CheckFieldText, RefusesWhatWouldBreakALine) {
    struct Case {
        std::string text;
        FieldKind kind;
        bool refused;
    };
    for (const Case& c : {
             Case{"plant 4; east", FieldKind::Quoted, false},
             Case{"caf\xE9", FieldKind::Quoted, false},  // 8-bit text is fine
             Case{"a\nb", FieldKind::Text, true},
             Case{"a\rb", FieldKind::Quoted, true},
             Case{"a\tb", FieldKind::Text, true},
             Case{std::string("a\0b", 3), FieldKind::Text, true},
             Case{"a\x7f", FieldKind::Text, true},
             Case{"say \"hi\"", FieldKind::Quoted, true},
             Case{"say \"hi\"", FieldKind::Text, false},
         }) {
        // Every refusal quotes the caption it was given, here "SSID".
        const auto problem = CheckFieldText("SSID", c.text, c.kind);
        EXPECT_EQ(problem.has_value(), c.refused) << c.text;
        if (problem) {
            EXPECT_NE(problem->find("\"SSID\""), std::string::npos) << *problem;
        }
    }
}

}  // namespace
}  // namespace netsetup
