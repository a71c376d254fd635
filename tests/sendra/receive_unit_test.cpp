// The systemd user unit's command line, read by sendra's own parser for the ports a depot
// uses: a local device and a network serial port, each as systemd passes it.

#include <gtest/gtest.h>

#include <sstream>

#include "sendra/SendraCommandLineInfo.h"
#include "support/TempDir.h"

namespace {

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// ExecStart's arguments after the program, with the unit's specifiers filled in. systemd
// splits at blanks before it expands specifiers, so a value stays one argument.
std::vector<std::string> execStartArguments(const std::string& unit, const std::string& instance,
                                            const std::string& port,
                                            const std::string& receiveDirectory) {
    std::istringstream in(unit);
    std::string line;
    while (std::getline(in, line) && line.rfind("ExecStart=", 0) != 0) {
    }
    std::istringstream words(line.substr(line.find('=') + 1));
    std::vector<std::string> args;
    std::string word;
    words >> word;  // the program
    while (words >> word) {
        word = replaceAll(word, "%I", port);
        word = replaceAll(word, "%i", instance);
        args.push_back(replaceAll(word, "${SENDRA_RECEIVE_DIR}", receiveDirectory));
    }
    return args;
}

}  // namespace

TEST(ReceiveUnit, OneHeadlessContinuousReceivePerPort) {
    const std::string unit = testsupport::readFile(VELTRIX_RECEIVE_UNIT);
    ASSERT_NE(unit.find("Restart=always"), std::string::npos);
    ASSERT_NE(unit.find("Environment=QT_QPA_PLATFORM=offscreen"), std::string::npos);

    struct Port {
        std::string instance;  // as systemd-escape gives it
        std::string name;      // as %I gives it back
    };
    const Port ports[] = {{"ttyUSB0", "ttyUSB0"},
                          {"rfc2217:--depot\\x2dserver:4001", "rfc2217://depot-server:4001"}};
    for (const Port& p : ports) {
        SCOPED_TRACE(p.name);
        sendra::CSendraCommandLineInfo info(
            {"/usr/bin/sendra", "/usr/bin/", "/home/depot", platform::kPosixStyle});
        info.ParseCommandLine(
            execStartArguments(unit, p.instance, p.name, "/home/depot/veltrix/received/x"));
        EXPECT_EQ(info.portName, p.name);
        EXPECT_TRUE(info.receiveContinuously);
        EXPECT_TRUE(info.endAfterJob);
        EXPECT_EQ(info.instanceSuffix, "_" + p.instance);
        EXPECT_EQ(info.transferDirectory, "/home/depot/veltrix/received/x");
        EXPECT_TRUE(info.files.IsEmpty());
    }
}
