// Transfer Configuration Files starting real programs: a recording stand-in for the transfer
// program (it writes down its argument vector), and sendra with veltrix-sim as the terminal.

#include <sys/stat.h>

#include <QPushButton>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "FormFixture.h"
#include "netsetup/Form1.h"
#include "netsetup/Form2.h"
#include "platform/ChildProcess.h"
#include "sim/SimProcess.h"

namespace netsetuptest {
namespace {

using namespace std::chrono_literals;
using netsetup::Form1;
using netsetup::Form2;

// Writes its arguments, one a line, then a copy of each file it was given, into the
// directory "record" beside it; argv.txt appears last, all at once.
const char* kRecorder = R"(#!/bin/sh
out="$(dirname "$0")/record"
mkdir -p "$out"
n=0
for a in "$@"; do n=$((n+1)); cp "$a" "$out/file$n" 2>/dev/null; done
for a in "$@"; do printf '%s\n' "$a"; done > "$out/argv.tmp"
mv "$out/argv.tmp" "$out/argv.txt"
)";

std::vector<std::string> waitForLines(const fs::path& path) {
    for (int i = 0; i < 250 && !fs::exists(path); ++i) std::this_thread::sleep_for(20ms);
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

void installRecorder(const fs::path& path) {
    testsupport::writeFile(path, kRecorder);
    fs::permissions(path, fs::perms::owner_all);
}

class RealPrograms : public FormFixture {
protected:
    void SetUp() override {
        FormFixture::SetUp();
        // A program directory with a blank in its name: each path must stay one argument.
        m_programDir = m_dir / "rf tools";
        fs::create_directory(m_programDir);
        for (const auto& entry : fs::directory_iterator(m_dir.path()))
            if (entry.is_regular_file())
                fs::copy_file(entry.path(), m_programDir / entry.path().filename());
        m_context = nullptr;
        makeContext({});
        m_context->paths = netsetup::NetSetupPaths{m_programDir, m_programDir, m_programDir};
        m_context->settings = netsetup::SettingsFile(m_programDir / "netsetup.ini",
                                                     netsetup::DefaultProgramSettings());
        // Started for real, without a shell, as the program does.
        m_context->startProgram = [](const std::vector<std::string>& argv) {
            return platform::spawnProgram(argv);
        };
    }

    fs::path m_programDir;
};

TEST_F(RealPrograms, TransferStartsSendraBesideTheProgramWithBothFullPaths) {
    installRecorder(m_programDir / "sendra");
    Form2 form(*m_context);
    setText(&form, "txtSSID", "plant-4");
    click(&form, "cmdXfer");
    EXPECT_TRUE(m_messages.empty()) << m_messages.front().text;

    const auto argv = waitForLines(m_programDir / "record" / "argv.txt");
    EXPECT_EQ(argv, (std::vector<std::string>{(m_programDir / "cscpkt.ini").string(),
                                              (m_programDir / "PCTCP.INI").string()}));
    // The files were complete when the transfer program started.
    EXPECT_EQ(testsupport::readFile(m_programDir / "record" / "file1"),
              testsupport::readFile(m_programDir / "cscpkt.ini"));
    EXPECT_NE(testsupport::readFile(m_programDir / "record" / "file1").find(" SSID=\"plant-4\""),
              std::string::npos);
    EXPECT_EQ(testsupport::readFile(m_programDir / "record" / "file2"),
              testsupport::readFile(m_programDir / "PCTCP.INI"));
}

TEST_F(RealPrograms, CommSettingReplacesTheTransferProgram) {
    const fs::path recorder = m_dir / "my sender.sh";
    installRecorder(recorder);
    testsupport::writeFile(m_programDir / "netsetup.ini",
                           "[Program]\nComm=\"" + recorder.string() + "\" --port COM1\n");
    Form1 form(*m_context);
    click(&form, "cmdXfer");
    EXPECT_TRUE(m_messages.empty()) << m_messages.front().text;
    const auto argv = waitForLines(m_dir / "record" / "argv.txt");
    EXPECT_EQ(argv, (std::vector<std::string>{"--port", "COM1", (m_programDir / "NET.CFG").string(),
                                              (m_programDir / "PCTCP.INI").string()}));
}

TEST_F(RealPrograms, MissingTransferProgramIsReported) {
    Form1 form(*m_context);
    click(&form, "cmdXfer");
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_NE(m_messages[0].text.find("transfer program could not be started"), std::string::npos)
        << m_messages[0].text;
    EXPECT_NE(m_messages[0].text.find((m_programDir / "sendra").string()), std::string::npos);
}

// The whole road, as a user goes it: values typed into both windows with real key presses
// (a list value among them that is the start of one of its entries), Transfer Configuration
// Files clicked, the real sendra beside the program sending the files into the simulated
// terminal, whose inbox then holds exactly what was typed.
TEST_F(RealPrograms, TypedValuesReachTheSimulatedTerminalAsTyped) {
    const fs::path bin = NETSETUP_BUILD_BIN_DIR;
    const ScopedEnv binDir("VELTRIX_BIN_DIR", bin.string());  // where SimProcess looks
    if (!fs::exists(bin / "sendra") || !fs::exists(bin / "veltrix-sim"))
        GTEST_SKIP() << "sendra or veltrix-sim not built";

    simtest::SimProcess sim;
    const fs::path inbox = m_dir / "inbox";
    // Over RFC 2217: a pseudo-terminal carries no CTS or DSR, so no cradle would be found on it.
    ASSERT_TRUE(sim.start({"--rfc2217", "0", "--no-pty", "--inbox", inbox.string()},
                          m_dir.path().string()));
    const std::string port = "rfc2217://127.0.0.1:" + std::to_string(sim.rfc2217Port());

    // sendra's own settings, lock and log stay inside the test directory.
    const fs::path config = m_dir / "config";
    fs::create_directories(config / "Talvern");
    fs::create_directories(m_dir / "run");
    ::chmod((m_dir / "run").c_str(), 0700);
    testsupport::writeFile(config / "Talvern" / "sendra.conf",
                           "[Settings]\nPortName=\"" + port + "\"\n[Logging]\nLogPath=\"" +
                               (m_dir / "log").string() + "/\"\n");
    const ScopedEnv configHome("XDG_CONFIG_HOME", config.string());
    const ScopedEnv runtimeDir("XDG_RUNTIME_DIR", (m_dir / "run").string());

    // sendra from the build, the files in a directory of their own.
    m_context->paths = netsetup::NetSetupPaths{bin, m_programDir, m_programDir};
    platform::ChildProcess sendra;
    m_context->startProgram = [&](const std::vector<std::string>& argv) {
        platform::SpawnResult result;
        result.error = sendra.start(argv, (m_dir / "sendra.out").string());
        result.pid = sendra.pid();
        return result;
    };
    const auto transfer = [&](QWidget& form) {
        QTest::mouseClick(child<QWidget>(&form, "cmdXfer"), Qt::LeftButton);
        EXPECT_TRUE(m_messages.empty()) << m_messages.front().text;
        EXPECT_TRUE(sendra.started());
        const std::optional<int> status = sendra.waitFor(60s);
        EXPECT_EQ(status, 0) << testsupport::readFile(m_dir / "sendra.out");
    };
    const std::string pad(32, ' ');
    {
        Form2 cisco(*m_context);
        cisco.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&cisco));
        typeInto(&cisco, "txtSSID", "plant-4");
        typeInto(&cisco, "txtNodeName", "scanner-17");
        typeInto(&cisco, "cmbPowerSaveMode", "P");
        typeInto(&cisco, "txtIPAddress", "10.16.4.77");
        typeInto(&cisco, "txtSubNetMask", "255.255.0.0");
        typeInto(&cisco, "txtHostName", "veltrix17");
        transfer(cisco);
        const std::string received = testsupport::readFile(inbox / "cscpkt.ini");
        EXPECT_EQ(received, testsupport::readFile(m_programDir / "cscpkt.ini"));
        for (const std::string& line :
             {" SSID=\"plant-4\"" + pad + "\r\n", " NodeName=\"scanner-17\"" + pad + "\r\n",
              " PowerSaveMode=\"P\"" + pad + "\r\n"})
            EXPECT_NE(received.find(line), std::string::npos) << line << "\n" << received;
        const std::string tcpIp = testsupport::readFile(inbox / "pctcp.ini");
        EXPECT_EQ(tcpIp, testsupport::readFile(m_programDir / "PCTCP.INI"));
        for (const char* line :
             {"Address=10.16.4.77\r\n", "SubnetMask=255.255.0.0\r\n", "HostName=veltrix17\r\n"})
            EXPECT_NE(tcpIp.find(line), std::string::npos) << line << "\n" << tcpIp;
        ASSERT_TRUE(cisco.Unload());
    }
    {
        Form1 proxim(*m_context);
        proxim.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&proxim));
        typeInto(&proxim, "txtRadioDomain", "1");
        typeInto(&proxim, "txtInactSec", "2");
        typeInto(&proxim, "txtInactMin", "3");
        typeInto(&proxim, "txtUser", "tech");
        transfer(proxim);
        const std::string received = testsupport::readFile(inbox / "net.cfg");
        EXPECT_EQ(received, testsupport::readFile(m_programDir / "NET.CFG"));
        for (const char* line :
             {"Domain=1\r\n", "InactivitySeconds=2\r\n", "InactivityMinutes=3\r\n"})
            EXPECT_NE(received.find(line), std::string::npos) << line << "\n" << received;
        const std::string tcpIp = testsupport::readFile(inbox / "pctcp.ini");
        EXPECT_EQ(tcpIp, testsupport::readFile(m_programDir / "PCTCP.INI"));
        EXPECT_NE(tcpIp.find("User=tech\r\n"), std::string::npos) << tcpIp;
        ASSERT_TRUE(proxim.Unload());
    }
    sim.quit();
}

// The program as a terminal user meets it: --help and --version without a display, and the
// help names the folders it uses, the templates being the build tree's data folder.
TEST(NetsetupProgram, HelpAndVersionWithoutADisplayNameTheTemplateFolder) {
    const fs::path program = fs::path(NETSETUP_BUILD_BIN_DIR) / "netsetup";
    testsupport::TempDir dir;
    const auto output = [&](const std::string& option) {
        const fs::path out = dir / (option.substr(2) + ".txt");
        platform::ChildProcess child;
        platform::ChildOptions o;
        o.argv = {"env", "-uDISPLAY", "-uWAYLAND_DISPLAY", "-uQT_QPA_PLATFORM", program.string(),
                  option};
        o.outputFile = out.string();
        EXPECT_EQ(child.start(o), 0u);
        EXPECT_EQ(child.waitFor(10s), 0) << option;
        return testsupport::readFile(out);
    };
    const std::string help = output("--help");
    ASSERT_EQ(help.rfind("Usage: netsetup", 0), 0u) << help;
    const std::string label = "  templates      ";
    const std::size_t at = help.find(label);
    ASSERT_NE(at, std::string::npos) << help;
    const fs::path templates =
        help.substr(at + label.size(), help.find('\n', at) - at - label.size());
    for (const char* name :
         {netsetup::kCiscoTemplate, netsetup::kTcpIpTemplate, netsetup::kProximTemplate})
        EXPECT_TRUE(fs::is_regular_file(templates / name)) << templates / name;
    // The data folder, not beside the program (where older builds copied them).
    EXPECT_FALSE(fs::equivalent(templates, program.parent_path())) << templates;
    EXPECT_EQ(output("--version").rfind("netsetup ", 0), 0u);
}

}  // namespace
}  // namespace netsetuptest
