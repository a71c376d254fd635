// The suite installed as a user gets it: `cmake --install` into a temporary DESTDIR (and the
// .deb unpacked), then the installed programs, desktop entries and man pages used from
// there.

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>

#include "sim/SimProcess.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using testsupport::readFile;

namespace {

struct Outcome {
    int status = -1;     // exit code; -1 when it did not end normally
    std::string output;  // standard output and standard error
};

Outcome run(const std::string& command) {
    Outcome r;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return r;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) r.output.append(buffer, n);
    const int status = ::pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

std::string quoted(const fs::path& path) {
    return "'" + path.string() + "'";
}

bool haveTool(const std::string& name) {
    return run("command -v " + name).status == 0;
}

std::vector<std::string> builtPrograms() {
    std::vector<std::string> programs;
    std::istringstream in(VELTRIX_PROGRAMS);
    for (std::string p; std::getline(in, p, ',');) programs.push_back(p);
    return programs;
}

bool built(const std::string& program) {
    const auto programs = builtPrograms();
    return std::find(programs.begin(), programs.end(), program) != programs.end();
}

const char* const kWindowed[] = {"sendra", "netsetup", "upgrader"};

// A directory tree that the unprivileged user may enter (mkdtemp makes it private).
class OpenTempDir : public testsupport::TempDir {
public:
    OpenTempDir() { fs::permissions(path(), fs::perms(0755)); }
};

// One installation for all tests of the suite: installing takes a second or two.
class Installed : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_root = std::make_unique<OpenTempDir>();
        s_install = run("DESTDIR=" + quoted(s_root->path()) + " cmake --install " +
                        quoted(VELTRIX_BUILD_DIR));
    }
    static void TearDownTestSuite() { s_root.reset(); }

    void SetUp() override { ASSERT_EQ(s_install.status, 0) << s_install.output; }

    // An installed path: the configured one below the DESTDIR.
    static fs::path at(const std::string& configured) {
        return s_root->path() / fs::path(configured).relative_path();
    }
    static fs::path bin(const std::string& program) { return at(VELTRIX_BINDIR) / program; }

    static std::unique_ptr<OpenTempDir> s_root;
    static Outcome s_install;
};

std::unique_ptr<OpenTempDir> Installed::s_root;
Outcome Installed::s_install;

}  // namespace

TEST_F(Installed, LayoutOfProgramsDataAndDesktopFiles) {
    for (const std::string& program : builtPrograms()) {
        SCOPED_TRACE(program);
        EXPECT_EQ(::access(bin(program).c_str(), X_OK), 0);
        if (VELTRIX_HAVE_SCDOC) {
            EXPECT_TRUE(fs::exists(at(VELTRIX_MANDIR) / "man1" / (program + ".1.gz")));
        }
    }
    for (const char* program : kWindowed) {
        if (!built(program)) continue;
        SCOPED_TRACE(program);
        EXPECT_TRUE(
            fs::exists(at(VELTRIX_DATADIR) / "applications" / (std::string(program) + ".desktop")));
        EXPECT_TRUE(fs::exists(at(VELTRIX_DATADIR) / "icons/hicolor/scalable/apps" /
                               (std::string(program) + ".svg")));
    }
    if (built("netsetup")) {
        EXPECT_TRUE(fs::exists(at(VELTRIX_DATADIR) / "veltrix/templates/NET.TPL"));
    }
    if (built("upgrader")) {
        EXPECT_TRUE(fs::exists(at(VELTRIX_DATADIR) / "veltrix/sample/upgrader.INI"));
    }
    const std::string unit =
        readFile(at(VELTRIX_PREFIX) / "lib/systemd/user/sendra-receive@.service");
    EXPECT_NE(
        unit.find("ExecStart=" + (fs::path(VELTRIX_BINDIR) / "sendra").string() + " -A -c%I -i_%i"),
        std::string::npos)
        << unit;
}

// The automation factory's D-Bus service file names the factory where the install put it:
// the configured prefix below a DESTDIR, or the prefix given to the install step.
TEST_F(Installed, AutomationServiceFileNamesTheInstalledFactory) {
    if (!fs::exists(bin("sendra-automation"))) GTEST_SKIP() << "built without windows";
    const auto exec = [](const fs::path& root) {
        return readFile(root / "dbus-1/services/com.talvern.Sendra2.service");
    };
    const std::string configured =
        "Exec=" + (fs::path(VELTRIX_BINDIR) / "sendra-automation").string() + "\n";
    EXPECT_NE(exec(at(VELTRIX_DATADIR)).find(configured), std::string::npos)
        << exec(at(VELTRIX_DATADIR));

    OpenTempDir prefix;
    const Outcome r =
        run("cmake --install " + quoted(VELTRIX_BUILD_DIR) + " --prefix " + quoted(prefix.path()));
    ASSERT_EQ(r.status, 0) << r.output;
    const fs::path data =
        prefix.path() / fs::path(VELTRIX_DATADIR).lexically_relative(VELTRIX_PREFIX);
    const fs::path factory = prefix.path() /
                             fs::path(VELTRIX_BINDIR).lexically_relative(VELTRIX_PREFIX) /
                             "sendra-automation";
    EXPECT_EQ(::access(factory.c_str(), X_OK), 0);
    EXPECT_NE(exec(data).find("Exec=" + factory.string() + "\n"), std::string::npos) << exec(data);
    // The next install of the build tree as configured says so again.
    ASSERT_EQ(run("DESTDIR=" + quoted(prefix.path() / "again") + " cmake --install " +
                  quoted(VELTRIX_BUILD_DIR))
                  .status,
              0);
    const fs::path again = prefix.path() / "again" / fs::path(VELTRIX_DATADIR).relative_path();
    EXPECT_NE(exec(again).find(configured), std::string::npos) << exec(again);
}

TEST_F(Installed, HelpAndVersionWithoutWindowOrLog) {
    OpenTempDir home;
    const std::string env = "env -i HOME=" + quoted(home.path()) + " PATH=/usr/bin:/bin ";
    struct Case {
        std::string program, option, starts;
    };
    // No display either: a program that opened a window here would fail.
    const Case cases[] = {{"veltrix-sim", "--help", "Usage: veltrix-sim"},
                          {"veltrix-sim", "--version", "veltrix-sim "},
                          {"sendra", "--help", "Usage: sendra"},
                          {"sendra", "--version", "sendra "},
                          {"netsetup", "--help", "Usage: netsetup"},
                          {"netsetup", "--version", "netsetup "},
                          {"upgrader", "--help", "Usage: upgrader"},
                          {"upgrader", "--version", "upgrader "}};
    for (const Case& c : cases) {
        if (!built(c.program)) continue;
        SCOPED_TRACE(c.program + " " + c.option);
        const Outcome r = run(env + quoted(bin(c.program)) + " " + c.option);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.output.rfind(c.starts, 0), 0u) << r.output;
    }
    if (built("sendra")) {
        const std::string usage = run(env + quoted(bin("sendra")) + " --help").output;
        for (const char* exitLine : {"  0  ", "  1  ", "  2  ", "  3  ", "  4  "})
            EXPECT_NE(usage.find(exitLine), std::string::npos) << exitLine;
    }
    // The installed netsetup reads its templates from share/, where they were installed.
    if (built("netsetup")) {
        const std::string usage = run(env + quoted(bin("netsetup")) + " --help").output;
        const fs::path templates = at(VELTRIX_DATADIR) / "veltrix/templates";
        EXPECT_NE(usage.find("  templates      " + templates.string() + "/\n"), std::string::npos)
            << usage;
        for (const char* name : {"cscpkt.tpl", "PCTCP.TPL", "NET.TPL"}) {
            EXPECT_TRUE(fs::is_regular_file(templates / name)) << name;
            EXPECT_FALSE(fs::exists(bin(name))) << name;
        }
    }
    // Neither a log nor settings were written anywhere.
    EXPECT_TRUE(fs::is_empty(home.path()));
    EXPECT_FALSE(fs::exists(bin("LOG")));
}

// An installed sendra whose directory the user may not write logs into the user's state
// directory; the same program in a directory of its own logs beside it.
TEST_F(Installed, SendraLogsIntoTheStateDirectoryWhenItsDirectoryIsReadOnly) {
    if (!built("sendra")) GTEST_SKIP();
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run sendra as another user";
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    OpenTempDir user;
    for (const char* dir : {"home", "state", "config", "run"}) {
        fs::create_directory(user / dir);
        ASSERT_EQ(::chown((user / dir).c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    }
    fs::permissions(user / "run", fs::perms(0700));
    fs::permissions(bin(""), fs::perms(0555));
    // No window may wait for a click: the program ends after its start (or, with a window,
    // when the port cannot be set up, because of -e).
    const std::string command =
        "env -i HOME=" + quoted(user / "home") + " XDG_STATE_HOME=" + quoted(user / "state") +
        " XDG_CONFIG_HOME=" + quoted(user / "config") + " XDG_RUNTIME_DIR=" + quoted(user / "run") +
        " QT_QPA_PLATFORM=offscreen PATH=/usr/bin:/bin timeout 20 " + quoted(bin("sendra")) +
        " -e -cttyVELTRIX-missing";
    const Outcome asUser = run("setpriv --reuid=" + std::to_string(nobody->pw_uid) + " --regid=" +
                               std::to_string(nobody->pw_gid) + " --clear-groups " + command);
    fs::permissions(bin(""), fs::perms(0755));
    const fs::path log = user / "state/Talvern/sendra/sendra_1.log";
    EXPECT_NE(readFile(log).find(" -e -cttyVELTRIX-missing\n"), std::string::npos) << asUser.output;
    EXPECT_FALSE(fs::exists(bin("LOG")));

    // Root may write the DESTDIR's bin/, which is not the bin/ the suite was built for.
    run(command);
    EXPECT_TRUE(fs::exists(bin("LOG/sendra_1.log")));
    fs::remove_all(bin("LOG"));
}

// The unprivileged user "nobody" with XDG directories of its own, running installed programs
// from a bin/ it may not write, without a display (Qt draws offscreen).
class AsNobody {
public:
    AsNobody() {
        const passwd* nobody = ::getpwnam("nobody");
        if (nobody == nullptr) return;
        m_uid = nobody->pw_uid;
        m_gid = nobody->pw_gid;
        for (const char* dir : {"home", "state", "config", "data", "run"}) {
            fs::create_directory(m_dir / dir);
            chownToUser(m_dir / dir);
        }
        fs::permissions(m_dir / "run", fs::perms(0700));
    }
    bool ready() const { return m_uid != 0; }
    fs::path operator/(const std::string& name) const { return m_dir / name; }
    void chownToUser(const fs::path& path) const {
        EXPECT_EQ(::chown(path.c_str(), m_uid, m_gid), 0) << path;
    }
    // The command line, as the user, below `timeout seconds`.
    Outcome run(const std::string& commandLine, int seconds) const {
        return ::run("setpriv --reuid=" + std::to_string(m_uid) +
                     " --regid=" + std::to_string(m_gid) + " --clear-groups env -i HOME=" +
                     quoted(m_dir / "home") + " XDG_STATE_HOME=" + quoted(m_dir / "state") +
                     " XDG_CONFIG_HOME=" + quoted(m_dir / "config") + " XDG_DATA_HOME=" +
                     quoted(m_dir / "data") + " XDG_RUNTIME_DIR=" + quoted(m_dir / "run") +
                     " QT_QPA_PLATFORM=offscreen PATH=/usr/bin:/bin timeout " +
                     std::to_string(seconds) + " " + commandLine);
    }

private:
    OpenTempDir m_dir;
    uid_t m_uid = 0;
    gid_t m_gid = 0;
};

// Keeps the installed bin/ read-only for the life of the object.
class ReadOnlyBin {
public:
    explicit ReadOnlyBin(fs::path dir) : m_dir(std::move(dir)) {
        fs::permissions(m_dir, fs::perms(0555));
    }
    ~ReadOnlyBin() { fs::permissions(m_dir, fs::perms(0755)); }
    ReadOnlyBin(const ReadOnlyBin&) = delete;
    ReadOnlyBin& operator=(const ReadOnlyBin&) = delete;

private:
    fs::path m_dir;
};

// With no transfer directory set, the installed sendra receives into the user's data
// directory rather than beside itself; the terminal is the installed simulator.
TEST_F(Installed, SendraReceivesIntoTheUserDataDirectoryWhenItsDirectoryIsReadOnly) {
    if (!built("sendra") || !built("veltrix-sim")) GTEST_SKIP();
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run sendra as another user";
    AsNobody user;
    ASSERT_TRUE(user.ready());
    fs::create_directory(user / "outbox");
    const std::vector<std::uint8_t> bytes = simtest::testPattern(3000, 18);
    simtest::writeFile(user / "outbox/scan.log", bytes);
    ::setenv("VELTRIX_BIN_DIR", bin("").c_str(), 1);
    simtest::SimProcess sim;
    ASSERT_TRUE(sim.start(
        {"--rfc2217", "0", "--no-pty", "--mode", "send", "--outbox", (user / "outbox").string()},
        (user / "outbox").string()));
    ::unsetenv("VELTRIX_BIN_DIR");

    const ReadOnlyBin readOnly(bin(""));
    const Outcome r = user.run(
        quoted(bin("sendra")) + " -F -e -crfc2217://127.0.0.1:" + std::to_string(sim.rfc2217Port()),
        30);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(simtest::readFile(user / "data/Talvern/sendra/xfer/scan.log"), bytes) << r.output;
    EXPECT_FALSE(fs::exists(bin("xfer")));
}

// The installed wizard, whose bin/ the user may not write, takes its release folder (settings,
// descriptions, a relative base directory) from the user's configuration: here the installed
// sample, with recording programs in place of sendra and docktune.
TEST_F(Installed, UpgraderUsesTheReleaseFolderInTheUserConfiguration) {
    if (!built("upgrader")) GTEST_SKIP();
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run upgrader as another user";
    AsNobody user;
    ASSERT_TRUE(user.ready());
    const fs::path release = user / "config/Talvern/upgrader";
    fs::create_directories(release.parent_path());
    fs::copy(at(VELTRIX_DATADIR) / "veltrix/sample", release, fs::copy_options::recursive);
    const fs::path utils = release / "veltsys/utils";
    for (const char* program : {"sendra", "docktune"}) {
        testsupport::writeFile(utils / program, "#!/bin/sh\necho \"$0 $*\" >> '" +
                                                    (user / "home/record").string() + "'\n");
        fs::permissions(utils / program, fs::perms(0755));
    }
    user.chownToUser(user / "config/Talvern");
    for (const auto& entry : fs::recursive_directory_iterator(user / "config/Talvern"))
        user.chownToUser(entry.path());

    const ReadOnlyBin readOnly(bin(""));
    // The wizard waits for the user after its two start-up commands; timeout ends it.
    const Outcome r = user.run(quoted(bin("upgrader")), 5);
    const std::string record = readFile(user / "home/record");
    EXPECT_NE(record.find(utils.string() + "/sendra -L -d" + utils.string() + "/xfer\n"),
              std::string::npos)
        << record << r.output;
    EXPECT_NE(record.find(utils.string() + "/sendra -e\n"), std::string::npos) << record;
    EXPECT_FALSE(fs::exists(bin("upgrader.INI")));
}

TEST_F(Installed, DesktopEntriesValidate) {
    if (!haveTool("desktop-file-validate")) GTEST_SKIP() << "desktop-file-utils missing";
    for (const char* program : kWindowed) {
        if (!built(program)) continue;
        const fs::path entry =
            at(VELTRIX_DATADIR) / "applications" / (std::string(program) + ".desktop");
        const Outcome r = run("desktop-file-validate " + quoted(entry));
        EXPECT_EQ(r.status, 0) << program << ": " << r.output;
        EXPECT_EQ(r.output, "") << program;
    }
}

TEST_F(Installed, ManPagesRender) {
    if (!VELTRIX_HAVE_SCDOC || !haveTool("man")) GTEST_SKIP() << "scdoc or man missing";
    for (const std::string& program : builtPrograms()) {
        SCOPED_TRACE(program);
        const fs::path page = at(VELTRIX_MANDIR) / "man1" / (program + ".1.gz");
        const std::string command =
            "MANWIDTH=80 MAN_DISABLE_SECCOMP=1 man --warnings -P cat -l " + quoted(page);
        const Outcome r = run(command);
        EXPECT_EQ(r.status, 0) << r.output;
        // Warnings of groff (a broken macro, a line that cannot be set) count as failures.
        EXPECT_EQ(run("{ " + command + " >/dev/null; }").output, "");
        EXPECT_NE(r.output.find("NAME"), std::string::npos);
        EXPECT_NE(r.output.find("EXIT STATUS"), std::string::npos);
        EXPECT_NE(r.output.find(program + " - "), std::string::npos);
    }
}

TEST_F(Installed, DebianPackageUnpacksAndRuns) {
    if (!haveTool("cpack") || !haveTool("dpkg-deb")) GTEST_SKIP() << "cpack or dpkg missing";
    OpenTempDir out;
    const Outcome pack =
        run("cpack -G DEB --config " + quoted(fs::path(VELTRIX_BUILD_DIR) / "CPackConfig.cmake") +
            " -B " + quoted(out.path()));
    ASSERT_EQ(pack.status, 0) << pack.output;
    fs::path deb;
    for (const auto& entry : fs::directory_iterator(out.path()))
        if (entry.path().extension() == ".deb") deb = entry.path();
    ASSERT_FALSE(deb.empty()) << pack.output;

    const std::string depends = run("dpkg-deb -f " + quoted(deb) + " Depends").output;
    EXPECT_NE(depends.find("libc6"), std::string::npos) << depends;
    // The windowed programs bring the Qt 6 libraries they link.
    if (built("netsetup") || built("upgrader") || built("docktune")) {
        EXPECT_NE(depends.find("libqt6widgets6"), std::string::npos) << depends;
    }
    EXPECT_EQ(run("dpkg-deb -f " + quoted(deb) + " Recommends").output, "lrzsz\n");
    // What Debian's checks ask of every package: description lines within 80 columns, a
    // copyright file and a changelog (changelog.gz: the package is a native one), and a
    // manual page for every program in bin/.
    const std::string description = run("dpkg-deb -f " + quoted(deb) + " Description").output;
    std::size_t lineStart = 0;
    for (std::size_t end; (end = description.find('\n', lineStart)) != std::string::npos;
         lineStart = end + 1)
        EXPECT_LE(end - lineStart, 80u) << description.substr(lineStart, end - lineStart);
    const std::string listing = run("dpkg-deb -c " + quoted(deb)).output;
    const std::string docDir =
        (fs::path(VELTRIX_DATADIR) / "doc" / "veltrix-suite").relative_path().string();
    EXPECT_NE(listing.find(docDir + "/copyright\n"), std::string::npos) << listing;
    EXPECT_NE(listing.find(docDir + "/changelog.gz\n"), std::string::npos) << listing;
    if (VELTRIX_HAVE_SCDOC) {
        // Every program the package installs, not every executable of the build tree: a
        // tree with the core tests also holds test peers there.
        const std::string binDir = "./" + fs::path(VELTRIX_BINDIR).relative_path().string() + "/";
        std::istringstream lines(listing);
        int programs = 0;
        for (std::string line; std::getline(lines, line);) {
            const std::size_t at = line.find(binDir);
            if (line.empty() || line[0] != '-' || at == std::string::npos) continue;
            const std::string program = line.substr(at + binDir.size());
            if (program.find('/') != std::string::npos) continue;
            ++programs;
            const std::string page =
                (fs::path(VELTRIX_MANDIR) / "man1" / (program + ".1.gz")).relative_path().string();
            EXPECT_NE(listing.find(page + "\n"), std::string::npos) << program;
        }
        EXPECT_GE(programs, 5) << listing;
    }

    ASSERT_EQ(run("dpkg -x " + quoted(deb) + " " + quoted(out / "root")).status, 0);
    for (const std::string& program : builtPrograms())
        EXPECT_TRUE(fs::exists(out / "root" / fs::path(VELTRIX_BINDIR).relative_path() / program))
            << program;
    if (built("sendra") && fs::exists(bin("sendra-automation"))) {
        const std::string service =
            readFile(out / "root" / fs::path(VELTRIX_DATADIR).relative_path() /
                     "dbus-1/services/com.talvern.Sendra2.service");
        EXPECT_NE(service.find("Exec=" + (fs::path(VELTRIX_BINDIR) / "sendra-automation").string() +
                               "\n"),
                  std::string::npos)
            << service;
    }
    const Outcome help =
        run(quoted(out / "root" / fs::path(VELTRIX_BINDIR).relative_path() / "veltrix-sim") +
            " --help");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.output.rfind("Usage: veltrix-sim", 0), 0u);
}
