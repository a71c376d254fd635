/*
 * Checks the texts and lookups behind transfer results: ResultText for program codes, system error
 * numbers and codes without text, and the port line added once SetResultPort has named a port. It
 * also checks the status id of each result, which results ShowResult puts in a box and with what
 * style, the string table, and FormatString's placeholders. The port name is global state, so the
 * port test clears it at its end. The message-box test installs a recording handler and removes it
 * again afterwards.
 */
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
    // Small numbers such as 5 and 20 are system errors; codes without text of their own fall back
    // to "Internal Error" with eight hex digits, or to "System error" with the decimal number.
    const struct {
        XferResult result;
        std::string text;
    } cases[] = {
        {0xE0000002, "File not transfered!"},
        {0xE0000106, "Dockwell lost while reconfiggering"},
        {0xE000010A,
         "Dockwell was found, but the handshake line (CTS) seams to be broken.\nCheck the "
         "cable.\n\nIf this port has no handshake lines (a virtual port, some USB adapters), "
         "choose a cradle type without handshake in the configuration: Slim Dockwell or USB "
         "Dockwell."},
        {0xA0000102,
         "File not transfered!\nDockwell has been automatically reconfiggered, please try again"},
        {0xE0000099, "Internal Error E0000099"},
        {0xA000ABCD, "Internal Error A000ABCD"},
        {0xE000000C, "Internal Error E000000C"},  // its file error was shown when it happened
        {5, "Access is denied."},
        {20, platform::errorText(20)},
        {123456, "System error 123456"},
    };
    // The hex manipulator makes a failing case print its result in hex.
    for (const auto& c : cases) EXPECT_EQ(ResultText(c.result), c.text) << std::hex << c.result;
}

// Once a port is set up, every failure of the port, the connection or the cradle names it as
// the user gave it, with the reason in Linux terms where the system gave one; other results
// stay as they are.
TEST(ResultText, PortFailuresNameThePortAndTheLinuxReason) {
    const struct {
        const char* port;
        XferResult result;
        std::string added;  // after the design's text and a blank line; "" for nothing
    } cases[] = {
        {"/dev/ttyUSB0", 20, "Port /dev/ttyUSB0: no such device (ENOENT, ENODEV)."},
        {"/dev/ttyUSB0", 2, "Port /dev/ttyUSB0: no such device (ENOENT, ENODEV)."},
        {"ttyUSB1", 5, "Port ttyUSB1: permission denied (EACCES)."},
        {"/dev/ttyS0", 170,
         "Port /dev/ttyS0: device or resource busy (EBUSY): another program has it open."},
        {"rfc2217://10.0.0.5:4001", 10061,
         "Port rfc2217://10.0.0.5:4001: connection refused (ECONNREFUSED)."},
        {"rfc2217://10.0.0.5:4001", 10065,
         "Port rfc2217://10.0.0.5:4001: host unreachable (EHOSTUNREACH)."},
        {"rfc2217://10.0.0.5:4001", 10054,
         "Port rfc2217://10.0.0.5:4001: connection reset by the other end (ECONNRESET)."},
        {"/dev/ttyUSB0", 1167,
         "Port /dev/ttyUSB0: the device went away (unplugged, or the link ended)."},
        {"/dev/ttyUSB0", 0xE0000105, "Port /dev/ttyUSB0."},  // Dockwell not found
        {"/dev/ttyUSB0", 0xE000010A, "Port /dev/ttyUSB0."},  // CTS broken (then the hint)
        {"/dev/ttyUSB0", 0xE0000002, ""},                    // a file not transferred
        {"/dev/ttyUSB0", 0xE000000B, ""},                    // aborted by the user
        {"/dev/ttyUSB0", 123456, ""},
        {"", 20, ""},  // before any port was set up
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.result) + " " + c.port);
        // SetResultPort changes state that all later ResultText calls share, so each case sets its
        // own port and the loop is followed by clearing it.
        SetResultPort(c.port);
        EXPECT_EQ(PortFailureLine(c.result), c.added);
        const std::string text = ResultText(c.result);
        if (c.added.empty()) {
            // Without a port line the text must not contain "Port " anywhere; with one, the line
            // follows the usual text after a blank line, and IsPortFailure must agree.
            EXPECT_EQ(text.find("Port "), std::string::npos) << text;
        } else {
            EXPECT_NE(text.find("\n\n" + c.added), std::string::npos) << text;
            EXPECT_EQ(IsPortFailure(c.result), true);
        }
    }
    // Clears the port so that later tests in the run see texts without a port line.
    SetResultPort("");
}

TEST(ResultText, StatusLookup) {
    // Pairs each result with its status id, or -1 where it has none; system error 20 shares 1047
    // with 0xE0000009 and 0xE000010A, while system error 5 has no id.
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
        // Records every box and answers IDOK as if the user confirmed it.
        int show(const std::string& text, unsigned style) override {
            boxes.emplace_back(text, style);
            return IDOK;
        }
    } recorder;
    SetMessageBoxHandler(&recorder);
    // Six results make four boxes: 0 and 0xE000000C show nothing, so the expected list holds only
    // the other four in call order, and system error 5 alone uses MB_ICONINFORMATION.
    for (XferResult r : {0u, 0xE000000Cu, 0xE000000Bu, 0xA0000003u, 0xE0000555u, 5u}) ShowResult(r);
    // Removes the recorder before it goes out of scope.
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
    // An id may map to a single blank rather than to nothing; 1008 shows the table also holds
    // tooltip texts, an unknown 9999 gives an empty string, and HasString tells a missing id
    // apart.
    EXPECT_EQ(LoadString(ids::IDS_CRADLE_UNKNOWN), " ");
    EXPECT_EQ(LoadString(1008), "Xmit Filename");  // a tooltip
    EXPECT_TRUE(HasString(ids::IDS_IDLE));
    EXPECT_FALSE(HasString(1057));
    EXPECT_EQ(LoadString(9999), "");
    // Every status id of a result has its text.
    for (XferResult r = 0xE0000000; r < 0xE0000200; ++r) {
        // Walks the first 0x200 codes of the 0xE0000000 range, so a status id added to
        // ResultStatusId without a string fails here.
        const int id = ResultStatusId(r);
        EXPECT_TRUE(id < 0 || HasString(static_cast<unsigned>(id))) << std::hex << r;
    }
}

TEST(MessageFormat, FillsPlaceholders) {
    const std::string xmit(LoadString(ids::IDS_XMITTING));
    // Arguments may be strings or integers; a size_t of five billion shows that 64-bit counts
    // print in full.
    EXPECT_EQ(FormatString(xmit, {"data.txt", 1000}), "Xmitting data.txt (1000)");
    EXPECT_EQ(FormatString(LoadString(ids::IDS_RECEIVING), {"big.bin", std::size_t{5000000000}}),
              "Receiving big.bin (5000000000)");
    EXPECT_EQ(FormatString(LoadString(ids::IDS_PATH_READONLY), {"C:\\XFER"}),
              "You have no write permittion to this path\n(C:\\XFER)");
    // Each format gets "a" as %1 and 7 as %2: %% gives %, %n a newline and !…! a printf-style
    // format, while a placeholder without an argument, a kind that does not fit, or a lone % at
    // the end stays as written.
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
