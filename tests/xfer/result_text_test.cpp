#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/SysError.h"
#include "sendra/xfer/MessageBox.h"
#include "sendra/xfer/MessageFormat.h"
#include "sendra/xfer/ResultText.h"
#include "sendra/xfer/StringTable.h"

using namespace sendra;

TEST(ResultText, ProgramCodesSystemErrorsAndCodesWithoutText) {
    const struct {
        XferResult result;
        std::string text;
    } cases[] = {
        {0xE0000002, "File not transfered!"},
        {0xE0000106, "Dockwell lost while reconfiggering"},
        {0xE000010A,
         "Dockwell was found, but the handshake line (CTS) seams to be broken.\nCheck the cable."},
        {0xA0000102,
         "File not transfered!\nDockwell has been automatically reconfiggered, please try again"},
        {0xE0000099, "Internal Error E0000099"},
        {0xA000ABCD, "Internal Error A000ABCD"},
        {0xE000000C, "Internal Error E000000C"},  // its file error was shown when it happened
        {5, "Access is denied."},
        {20, platform::errorText(20)},
        {123456, "System error 123456"},
    };
    for (const auto& c : cases) EXPECT_EQ(ResultText(c.result), c.text) << std::hex << c.result;
}

TEST(ResultText, StatusLookup) {
    const std::pair<XferResult, int> cases[] = {
        {0xE0000002, 1045},
        {0xE0000003, 1046},
        {0xE0000009, 1047},
        {20, 1047},
        {0xE000000B, 1042},
        {0xE0000104, 1052},
        {0xE0000105, 1051},
        {0xE0000106, 1053},
        {0xE000010A, 1047},
        {0xE0000001, -1},
        {0xA0000103, -1},
        {0, -1},
        {5, -1},
        {0xE0000777, -1},
    };
    for (auto [r, id] : cases) EXPECT_EQ(ResultStatusId(r), id) << std::hex << r;
}

TEST(ResultText, ShowResultBoxes) {
    struct Recorder : IMessageBoxHandler {
        std::vector<std::pair<std::string, unsigned>> boxes;
        int show(const std::string& text, unsigned style) override {
            boxes.emplace_back(text, style);
            return IDOK;
        }
    } recorder;
    SetMessageBoxHandler(&recorder);
    for (XferResult r : {0u, 0xE000000Cu, 0xE000000Bu, 0xA0000003u, 0xE0000555u, 5u}) ShowResult(r);
    SetMessageBoxHandler(nullptr);
    const std::vector<std::pair<std::string, unsigned>> expected = {
        {"Aborted by user", MB_OK},
        {"Continuous mode has timed out", MB_OK},
        {"Internal Error E0000555", MB_OK},
        {"Access is denied.", MB_ICONINFORMATION},
    };
    EXPECT_EQ(recorder.boxes, expected);
}

TEST(StringTable, LooksUpTextsById) {
    EXPECT_EQ(LoadString(ids::IDS_XMITTING), "Xmitting %1 (%2!d!)");
    EXPECT_EQ(LoadString(ids::IDS_LOGPATH_IS_FILE),
              "The path for the log files is not valid\n(%1)\nThere is a file with the same name "
              "as your log path.\nLogging for this session will be disabled!");
    EXPECT_EQ(LoadString(ids::IDS_CRADLE_UNKNOWN), " ");
    EXPECT_EQ(LoadString(1008), "Xmit Filename");  // a tooltip
    EXPECT_TRUE(HasString(ids::IDS_IDLE));
    EXPECT_FALSE(HasString(1057));
    EXPECT_EQ(LoadString(9999), "");
    // Every status id of a result has its text.
    for (XferResult r = 0xE0000000; r < 0xE0000200; ++r) {
        const int id = ResultStatusId(r);
        EXPECT_TRUE(id < 0 || HasString(static_cast<unsigned>(id))) << std::hex << r;
    }
}

TEST(MessageFormat, FillsPlaceholders) {
    const std::string xmit(LoadString(ids::IDS_XMITTING));
    EXPECT_EQ(FormatString(xmit, {"data.txt", 1000}), "Xmitting data.txt (1000)");
    EXPECT_EQ(FormatString(LoadString(ids::IDS_RECEIVING), {"big.bin", std::size_t{5000000000}}),
              "Receiving big.bin (5000000000)");
    EXPECT_EQ(FormatString(LoadString(ids::IDS_PATH_READONLY), {"C:\\XFER"}),
              "You have no write permittion to this path\n(C:\\XFER)");
    const std::pair<const char*, std::string> cases[] = {
        {"%2 before %1", "7 before a"},
        {"%2!04X!", "0007"},
        {"100%% %n%1", "100% \na"},
        {"%3 stays", "%3 stays"},
        {"%1!d! kind mismatch", "%1!d! kind mismatch"},
        {"%1!s!|%2!-3d!|", "a|7  |"},
        {"trailing %", "trailing %"},
    };
    for (const auto& [format, expected] : cases)
        EXPECT_EQ(FormatString(format, {"a", 7}), expected) << format;
}
