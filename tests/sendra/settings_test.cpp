/*
 * Tests the per-application settings file and what is read from and written to it. SettingsStore
 * keeps sections and keys in a file under XDG_CONFIG_HOME. CHistoryList saves and loads its newest
 * entries there. LoadWindowSettings merges a parsed command line over stored values, and
 * SaveWindowSettings writes the result back. ChooseLogging and the default-directory helpers pick
 * logging and file locations. The fixture points XDG_CONFIG_HOME at a fresh temporary directory
 * before each test, so every store starts empty.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "sendra/HistoryList.h"
#include "sendra/SendraCommandLineInfo.h"
#include "sendra/SendraSettings.h"
#include "sendra/SettingsStore.h"
#include "sendra/WindowPlacement.h"
#include "support/TempDir.h"

using sendra::CHistoryList;
using sendra::SettingsStore;
using testsupport::TempDir;

namespace {

class Settings : public ::testing::Test {
protected:
    // The last argument 1 overwrites any value from the environment, so the user's real settings
    // are never read.
    void SetUp() override { ::setenv("XDG_CONFIG_HOME", m_config.path().c_str(), 1); }

    SettingsStore store(const std::string& app = "sendra") {
        return SettingsStore::ForApplication(app);
    }

    // Each Info is owned through a unique_ptr, so the returned reference stays valid when later
    // calls grow the vector.
    const sendra::CSendraCommandLineInfo& commandLine(const std::vector<std::string>& args) {
        m_infos.push_back(std::make_unique<sendra::CSendraCommandLineInfo>(
            sendra::CSendraCommandLineInfo::Context{"/opt/veltrix/sendra", "/opt/veltrix/",
                                                    "/home/user/work", platform::kPosixStyle}));
        m_infos.back()->ParseCommandLine(args);
        return *m_infos.back();
    }

    TempDir m_config;
    std::vector<std::unique_ptr<sendra::CSendraCommandLineInfo>> m_infos;
};

std::vector<std::string> numbered(int count) {
    std::vector<std::string> v;
    for (int i = 0; i < count; ++i) v.push_back("entry" + std::to_string(i));
    return v;
}

}  // namespace

// The file sits in a fixed vendor directory and is named after the application. Section and key
// names match without case, and string values keep their blanks. A name with separators or dots is
// percent-escaped into a single file name.
TEST_F(Settings, StoreLivesPerApplicationNameUnderTheCompanyDirectory) {
    SettingsStore a = store("sendra");
    SettingsStore b = store("sendraTwo");
    EXPECT_EQ(a.Path(), m_config.path().string() + "/Talvern/sendra.conf");
    EXPECT_EQ(a.GetInt("Settings", "Baud", 9600), 9600);
    EXPECT_TRUE(a.WriteInt("Settings", "Baud", 57600));
    EXPECT_TRUE(a.WriteString("Settings", "PortName", "  COM2 with blanks  "));
    EXPECT_EQ(store("sendra").GetInt("settings", "baud", 0), 57600);
    EXPECT_EQ(a.GetString("Settings", "PortName", ""), "  COM2 with blanks  ");
    EXPECT_EQ(b.GetInt("Settings", "Baud", 9600), 9600);
    // A name cannot reach outside the directory.
    EXPECT_EQ(store("../x").Path(), m_config.path().string() + "/Talvern/%2E.%2Fx.conf");
}

TEST_F(Settings, FailedWritesAreLostSilently) {
    // A plain file where the vendor directory should be makes every write fail; reads then give
    // their defaults.
    testsupport::writeFile(m_config / "Talvern", "a file where the directory belongs");
    SettingsStore blocked = store();
    EXPECT_FALSE(blocked.WriteInt("Settings", "Baud", 1));
    EXPECT_EQ(blocked.GetInt("Settings", "Baud", 7), 7);
    std::filesystem::remove(m_config / "Talvern");

    SettingsStore s = store();
    // A value with a line break is refused, and nothing is stored.
    EXPECT_FALSE(s.WriteString("Settings", "FileName", "two\nlines"));
    EXPECT_EQ(s.GetString("Settings", "FileName", "default"), "default");
}

// Adding a duplicate returns the existing index. AddByKey and ReplaceByKey compare only the text
// before the first of the given separators, so "COM3\tother text" finds "COM3 USB serial".
// Removing an entry before the current one moves the current index down by one, and an
// out-of-range current index reads as "".
TEST_F(Settings, HistoryListOperations) {
    CHistoryList list;
    EXPECT_EQ(list.Add("a"), 0);
    EXPECT_EQ(list.Add("b"), 1);
    EXPECT_EQ(list.Add("a"), 0);
    EXPECT_EQ(list.GetCurrent(), "a");
    EXPECT_EQ(list.AddByKey("COM3 USB serial", " \t"), 2);
    EXPECT_EQ(list.AddByKey("COM3\tother text", " \t"), 2);
    EXPECT_EQ(list.Entries()[2], "COM3 USB serial");
    EXPECT_EQ(list.ReplaceByKey("COM3 new text", " \t"), 2);
    EXPECT_EQ(list.Entries()[2], "COM3 new text");
    EXPECT_EQ(list.ReplaceByKey("COM9 x", " \t"), -1);
    EXPECT_EQ(list.FindSubstring("new"), 2);
    EXPECT_EQ(list.FindExact("new"), -1);
    EXPECT_EQ(list.GetCurrentIndex(), 2);
    EXPECT_TRUE(list.Remove("a"));
    EXPECT_EQ(list.GetCurrentIndex(), 1);
    EXPECT_EQ(list.GetCurrent(), "COM3 new text");
    EXPECT_FALSE(list.RemoveAt(5));
    list.SetCurrentIndex(9);
    EXPECT_EQ(list.GetCurrent(), "");

    // Records each call; clear leaves a marker, so the result shows that the old items were
    // cleared first.
    struct Combo : sendra::IComboFill {
        void clear() override { items.assign(1, "<cleared>"); }
        void addItem(const std::string& text) override { items.push_back(text); }
        void selectText(const std::string& text) override { selected = text; }
        std::vector<std::string> items{"old"};
        std::string selected;
    } combo;
    // The empty entry is not offered to the combo box, and after FindExact("b") the combo selects
    // "b".
    list.Add("");
    list.FindExact("b");
    list.FillComboBox(combo);
    EXPECT_EQ(combo.items, (std::vector<std::string>{"<cleared>", "b", "COM3 new text"}));
    EXPECT_EQ(combo.selected, "b");

    // A path with and without its trailing separator is one entry, kept with the separator.
    sendra::CPathHistory paths;
    paths.AddPath("/data/in");
    paths.AddPath("/data/in/");
    EXPECT_EQ(paths.Entries(), std::vector<std::string>{"/data/in/"});
}

// Only the newest 30 of the 35 are saved: entry5 to entry34 as file000 to file029. Current index
// 33 is saved as 33 - 5 = 28.
TEST_F(Settings, HistoryListWith35EntriesSavesTheNewest30) {
    SettingsStore s = store();
    CHistoryList list;
    for (const auto& e : numbered(35)) list.Add(e);
    list.SetCurrentIndex(33);
    list.Save(s, "SourceNames");
    EXPECT_EQ(s.GetInt("SourceNames", "files", 0), 30);
    EXPECT_EQ(s.GetString("SourceNames", "file000", ""), "entry5");
    EXPECT_EQ(s.GetString("SourceNames", "file029", ""), "entry34");
    EXPECT_EQ(s.GetInt("SourceNames", "last", -1), 28);

    CHistoryList loaded;
    loaded.Load(s, "SourceNames");
    EXPECT_EQ(loaded.GetCount(), 30);
    EXPECT_EQ(loaded.GetCurrent(), "entry33");
}

// The newest 30 are entry2 to entry31. The current entry0 lies outside them, so it is saved after
// them as file030, giving 31 entries with last 30.
TEST_F(Settings, HistoryListSaveKeepsACurrentEntryOutsideTheWindow) {
    SettingsStore s = store();
    CHistoryList list;
    for (const auto& e : numbered(32)) list.Add(e);
    list.SetCurrentIndex(0);
    list.Save(s, "PathNames");
    EXPECT_EQ(s.GetInt("PathNames", "files", 0), 31);
    EXPECT_EQ(s.GetString("PathNames", "file030", ""), "entry0");
    EXPECT_EQ(s.GetInt("PathNames", "last", -1), 30);
}

// The empty entry and the second "x" are skipped. A last of 4 does not fit the two entries loaded,
// so the current index falls back to 0.
TEST_F(Settings, HistoryListLoadSkipsEmptiesAndDuplicatesAndChecksLast) {
    SettingsStore s = store();
    s.WriteInt("DestNames", "files", 4);
    s.WriteString("DestNames", "file000", "x");
    s.WriteString("DestNames", "file001", "");
    s.WriteString("DestNames", "file002", "x");
    s.WriteString("DestNames", "file003", "y");
    s.WriteInt("DestNames", "last", 4);
    CHistoryList list;
    list.Load(s, "DestNames");
    EXPECT_EQ(list.Entries(), (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(list.GetCurrentIndex(), 0);

    // Without "files" the limit is read: entries up to file029.
    s.WriteString("Descriptions", "file029", "late");
    CHistoryList descriptions;
    descriptions.Load(s, "Descriptions");
    EXPECT_EQ(descriptions.Entries(), std::vector<std::string>{"late"});
}

// Ten comma-separated integers, blanks allowed: flags, show state, then the minimized point, the
// maximized point and the normal rectangle. In this parse -30 and -5 come back as 0 while -8
// stays. Nine or eleven fields, a non-number or empty text are refused.
TEST_F(Settings, WindowPosText) {
    const auto p = sendra::ParseWindowPos(" 2, 1, -1,-1, -8, -30, 100, -5, 500, 400 ");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->length, 44u);
    EXPECT_EQ(p->flags, 2u);
    EXPECT_EQ(p->showState, 1u);
    EXPECT_EQ(p->maxPosition, (sendra::WindowPoint{-8, 0}));
    EXPECT_EQ(p->normalPosition, (sendra::WindowRect{100, 0, 500, 400}));
    for (const char* bad : {"0,1,-1,-1,-1,-1,100,50,500", "0,1,-1,-1,-1,-1,100,50,500,400,7",
                            "0,1,-1,-1,-1,-1,100,50,500,x", ""}) {
        EXPECT_FALSE(sendra::ParseWindowPos(bad)) << bad;
    }
    sendra::WindowPlacement w = *p;
    // With false the flags field is written as 0; with true this placement starts with 2.
    EXPECT_EQ(sendra::FormatWindowPos(w, false), "0,1,-1,-1,-8,0,100,0,500,400");
    EXPECT_EQ(sendra::FormatWindowPos(w, true).substr(0, 2), "2,");
}

// With an empty store and no switches, the fixed defaults are used and the transfer directory is
// the one passed in. No placement is known yet, and CModeTimeout is written as 0 while loading.
TEST_F(Settings, FirstStartUsesAndWritesTheDefaults) {
    SettingsStore s = store();
    sendra::HistoryLists lists;
    const auto& cl = commandLine({});
    sendra::WindowSettings v = sendra::LoadWindowSettings(s, lists, cl, "/opt/veltrix/xfer/");
    EXPECT_EQ(v.portName, "COM1");
    EXPECT_EQ(v.baudRate, 9600);
    EXPECT_EQ(v.cradleType, 0);
    EXPECT_EQ(v.writeWarning, 1);
    EXPECT_EQ(v.protocol, 0);
    EXPECT_EQ(v.transferDirectory, "/opt/veltrix/xfer/");
    EXPECT_FALSE(v.placement);
    EXPECT_EQ(s.GetInt("Settings", "CModeTimeout", -1), 0);

    sendra::WindowPlacement at;
    at.showState = 1;
    at.normalPosition = {10, 20, 310, 220};
    // Saving writes each setting. FileName is never written, and PathNames records 0 entries.
    sendra::SaveWindowSettings(s, lists, v, cl.currentDirectory, at, false);
    EXPECT_EQ(s.GetString("Settings", "PortName", ""), "COM1");
    EXPECT_EQ(s.GetInt("Settings", "Baud", 0), 9600);
    EXPECT_EQ(s.GetInt("Settings", "Dockwell", -1), 0);
    EXPECT_EQ(s.GetInt("Settings", "WriteWarning", -1), 1);
    EXPECT_EQ(s.GetInt("Settings", "Protocol", -1), 0);
    EXPECT_EQ(s.GetString("Settings", "AutoExec", "unset"), "");
    EXPECT_EQ(s.GetString("Settings", "XferDir", ""), "/opt/veltrix/xfer/");
    EXPECT_EQ(s.GetInt("Settings", "UseCurrentDirForXfer", -1), 0);
    EXPECT_EQ(s.GetInt("Settings", "StayOnTop", -1), 0);
    EXPECT_EQ(s.GetString("Settings", "WindowPos", ""), "0,1,-1,-1,-1,-1,10,20,310,220");
    EXPECT_EQ(s.GetString("Settings", "FileName", "unset"), "unset");
    EXPECT_EQ(s.GetInt("PathNames", "files", -1), 0);

    // The next start opens where the window was.
    sendra::HistoryLists again;
    const auto next = sendra::LoadWindowSettings(s, again, cl, "/opt/veltrix/xfer/");
    ASSERT_TRUE(next.placement);
    EXPECT_EQ(next.placement->normalPosition.left, 10);
}

// The port, cradle type, warning, auto-exec, transfer directory, continuous timeout and placement
// all come from the command line. The rate is not given on it, so the stored 38400 stays.
TEST_F(Settings, CommandLineValuesTakeThePlaceOfStoredOnes) {
    SettingsStore s = store();
    s.WriteString("Settings", "PortName", "COM2");
    s.WriteInt("Settings", "Baud", 38400);
    s.WriteInt("Settings", "WriteWarning", 3);
    s.WriteString("Settings", "AutoExec", "/bin/true");
    s.WriteString("Settings", "WindowPos", "0,1,-1,-1,-1,-1,100,50,500,400");
    s.WriteInt("Settings", "UseCurrentDirForXfer", 1);
    sendra::HistoryLists lists;
    const auto& cl = commandLine({"-c4", "-a", "-A30", "-r", "-d/data/in", "-wp5,6,2", "-h2"});
    const auto v = sendra::LoadWindowSettings(s, lists, cl, "/opt/veltrix/xfer/");
    EXPECT_EQ(v.portName, "COM4");
    EXPECT_EQ(v.baudRate, 38400);
    EXPECT_EQ(v.cradleType, 2);
    EXPECT_EQ(v.writeWarning, 0);
    EXPECT_EQ(v.autoExecProgram, "");
    // The -d directory gets a trailing separator and becomes the path history's only entry.
    EXPECT_EQ(v.transferDirectory, "/data/in/");
    EXPECT_EQ(lists.pathNames.Entries(), std::vector<std::string>{"/data/in/"});
    EXPECT_EQ(v.continuousTimeout, 30);
    EXPECT_EQ(s.GetInt("Settings", "CModeTimeout", 0), 30);  // written as soon as loaded
    ASSERT_TRUE(v.placement);
    EXPECT_EQ(v.placement->normalPosition.left, 5);
    EXPECT_EQ(v.placement->showState, 2u);

    sendra::SaveWindowSettings(s, lists, v, "/home/user/work", *v.placement, false);
    EXPECT_EQ(s.GetInt("Settings", "WriteWarning", -1), 0);
    EXPECT_EQ(s.GetString("PathNames", "file000", ""), "/data/in/");

    // With "UseCurrentDirForXfer" and no "-d" the current directory is used and not stored.
    s.WriteString("Settings", "XferDir", "/old/");
    sendra::HistoryLists lists2;
    const auto v2 = sendra::LoadWindowSettings(s, lists2, commandLine({}), "/opt/veltrix/xfer/");
    EXPECT_EQ(v2.transferDirectory, "/home/user/work");
    sendra::SaveWindowSettings(s, lists2, v2, "/home/user/work/", *v2.placement, false);
    EXPECT_EQ(s.GetString("Settings", "XferDir", ""), "/old/");
}

// With an empty store: level 1, enabled, and the directory passed in. Stored Logging values
// replace these. A level from the command line turns logging on whatever Enable says. With Debug
// Enable set, a bare -l gives level 6, and a Debug LogPath wins over -L.
TEST_F(Settings, LoggingChoice) {
    SettingsStore s = store();
    auto choose = [&](const std::vector<std::string>& args) {
        return sendra::ChooseLogging(s, commandLine(args), "/opt/veltrix/LOG/");
    };
    auto c = choose({});
    EXPECT_EQ(c.level, 1);
    EXPECT_TRUE(c.enabled);
    EXPECT_EQ(c.directory, "/opt/veltrix/LOG/");

    s.WriteInt("Logging", "Enable", 0);
    s.WriteInt("Logging", "LogLevel", 4);
    s.WriteString("Logging", "LogPath", "/var/tmp/logs");
    c = choose({});
    EXPECT_EQ(c.level, 4);
    EXPECT_FALSE(c.enabled);
    EXPECT_EQ(c.directory, "/var/tmp/logs");
    c = choose({"-l3", "-L/cl/logs"});  // the command line's level leaves "Enable" unread
    EXPECT_EQ(c.level, 3);
    EXPECT_TRUE(c.enabled);
    EXPECT_EQ(c.directory, "/cl/logs");

    s.WriteInt("Debug", "Enable", 1);
    c = choose({"-l", "-L/cl/logs"});
    EXPECT_EQ(c.level, 6);
    EXPECT_TRUE(c.enabled);
    EXPECT_EQ(c.directory, "/cl/logs");
    s.WriteString("Debug", "LogPath", "/debug/logs");
    EXPECT_EQ(choose({"-L/cl/logs"}).directory, "/debug/logs");
}

// Files the program keeps without being told where: beside a program that may write there,
// else in the user's XDG directories under the application name, made safe as one name.
TEST_F(Settings, DefaultDirectoriesStayBesideOnlyAWritableProgram) {
    // A program directory the test can write keeps xfer/ and LOG/ beside the program. A missing
    // one sends them to the XDG data and state directories under the application name, and a blank
    // in that name is percent-escaped.
    TempDir program;
    TempDir user;
    ::setenv("XDG_DATA_HOME", (user.path() / "data").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (user.path() / "state").c_str(), 1);
    const std::string beside = program.path().string() + "/";
    const std::string data = (user.path() / "data/Talvern/").string();
    const std::string state = (user.path() / "state/Talvern/").string();
    struct Case {
        std::string programDirectory;
        std::string application;
        std::string transfer;
        std::string log;
    };
    for (const Case& c : std::vector<Case>{
             {beside, "sendra", beside + "xfer/", beside + "LOG/"},
             {"/no/such/bin/", "sendra", data + "sendra/xfer/", state + "sendra/"},
             {"/no/such/bin/", "sendra_bay 7", data + "sendra_bay%207/xfer/",
              state + "sendra_bay%207/"},
         }) {
        EXPECT_EQ(sendra::DefaultTransferDirectory(c.programDirectory, c.application), c.transfer)
            << c.programDirectory << c.application;
        EXPECT_EQ(sendra::DefaultLogDirectory(c.programDirectory, c.application), c.log)
            << c.programDirectory << c.application;
    }
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("XDG_STATE_HOME");
}
