// The user's D-Bus service file that an interactive start of sendra writes for the factory:
// only when the bus has none for the name, never for a factory in a folder that others may
// write, a stale one of ours replaced, and an Exec line the bus splits back into the path.
// Each case runs with data directories of its own.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "platform/FileSystem.h"
#include "sendra/window/AutomationServer.h"
#include "support/AsNobody.h"

namespace {

using sendra::WriteServiceFileIfMissing;

class ServiceFile : public ::testing::Test {
public:
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        // Every folder above the root counts: in a folder others may write (the system's
        // temporary one) no factory is ever private.
        const QString probe = root.filePath(QStringLiteral("probe"));
        writeText(probe, "x");
        if (!platform::isPrivateFile(QFile::encodeName(probe).toStdString()))
            GTEST_SKIP() << "the working folder is not private";
        QFile::remove(probe);
        ::setenv("XDG_DATA_HOME", path("home").c_str(), 1);
        ::setenv("XDG_DATA_DIRS", (path("system1") + ":" + path("system2")).c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", path("run").c_str(), 1);
        if (QFileInfo::exists(
                QStringLiteral("/usr/share/dbus-1/services/com.talvern.Sendra2.service"))) {
            GTEST_SKIP() << "an installed service file is on every search path";
        }
    }
    std::string path(const std::string& relative) const {
        return (root.path() + QLatin1Char('/')).toStdString() + relative;
    }
    QString qpath(const std::string& relative) const {
        return QString::fromStdString(path(relative));
    }
    // An executable named as the factory in the folder `relative` (mode `mode`).
    QString factoryIn(const std::string& relative, mode_t mode = 0755) {
        EXPECT_TRUE(QDir().mkpath(qpath(relative)));
        ::chmod(path(relative).c_str(), mode);
        const QString file = qpath(relative) + QStringLiteral("/sendra-automation");
        writeText(file, "#!/bin/sh\nexit 0\n");
        QFile(file).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return file;
    }
    static void writeText(const QString& file, const QByteArray& text) {
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    static QByteArray readText(const QString& file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QString perUser() const { return qpath("home/dbus-1/services/com.talvern.Sendra2.service"); }
    static QByteArray serviceText(const QString& exec) {
        return "[D-BUS Service]\nName=com.talvern.Sendra2\nExec=" + exec.toUtf8() + "\n";
    }

    QTemporaryDir root{QDir::currentPath() + QStringLiteral("/service-file-XXXXXX")};
};

TEST_F(ServiceFile, WrittenOnlyWhereTheBusHasNoneAndTheFactoryIsPrivate) {
    struct Case {
        const char* name;
        std::function<void(ServiceFile&)> prepare;
        const char* programDir;  // where sendra runs from
        bool written;
    };
    const Case cases[] = {
        {"nothing registered", [](ServiceFile& t) { t.factoryIn("bin"); }, "bin", true},
        {"no factory beside the program", [](ServiceFile&) {}, "bin", false},
        {"installed in a data directory",
         [](ServiceFile& t) {
             t.factoryIn("bin");
             writeText(t.qpath("system2/dbus-1/services/com.talvern.Sendra2.service"),
                       serviceText(QStringLiteral("/opt/elsewhere/sendra-automation")));
         },
         "bin", false},
        {"another file name, the same Name",
         [](ServiceFile& t) {
             t.factoryIn("bin");
             writeText(t.qpath("system1/dbus-1/services/sendra.service"),
                       serviceText(QStringLiteral("/opt/elsewhere/sendra-automation")));
         },
         "bin", false},
        {"a transient one of the session",
         [](ServiceFile& t) {
             t.factoryIn("bin");
             writeText(t.qpath("run/dbus-1/services/com.talvern.Sendra2.service"),
                       serviceText(QStringLiteral("/opt/elsewhere/sendra-automation")));
         },
         "bin", false},
        {"the user's own, naming a program that is there",
         [](ServiceFile& t) {
             t.factoryIn("bin");
             t.factoryIn("mine");
             writeText(t.perUser(), serviceText(t.qpath("mine/sendra-automation")));
         },
         "bin", false},
        {"a program folder the group may write",
         [](ServiceFile& t) { t.factoryIn("shared/bin", 0775); }, "shared/bin", false},
        {"a parent folder others may write",
         [](ServiceFile& t) {
             t.factoryIn("open/bin");
             ::chmod(t.path("open").c_str(), 0777);
         },
         "open/bin", false},
        {"a parent folder others may write, sticky",
         [](ServiceFile& t) {
             t.factoryIn("sticky/bin");
             ::chmod(t.path("sticky").c_str(), 01777);
         },
         "sticky/bin", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(root.path()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(root.path()));
        c.prepare(*this);
        const QByteArray before = readText(perUser());
        EXPECT_EQ(WriteServiceFileIfMissing(qpath(c.programDir)), c.written);
        if (c.written) {
            EXPECT_EQ(readText(perUser()), serviceText(QLatin1Char('\'') + qpath(c.programDir) +
                                                       QStringLiteral("/sendra-automation'")));
        } else {
            EXPECT_EQ(readText(perUser()), before);
        }
    }
}

// A per-user file of ours that names a factory that is gone (a deleted build tree), or one
// that somebody else could have put there since, must not shadow the installed one or run
// a stranger's program.
TEST_F(ServiceFile, AStaleFileOfOursIsReplacedOrRemoved) {
    struct Case {
        const char* name;
        std::function<void(ServiceFile&)> prepare;
        bool installed;      // a service file in a data directory
        const char* expect;  // the per-user file's Exec afterwards ("" none, "ours")
    };
    const Case cases[] = {
        {"a build tree that is gone",
         [](ServiceFile& t) {
             writeText(t.perUser(), serviceText(t.qpath("gone/build/bin/sendra-automation")));
         },
         false, "ours"},
        {"a build tree that is gone, quoted",
         [](ServiceFile& t) {
             writeText(t.perUser(),
                       serviceText(QLatin1Char('"') + t.qpath("gone/my build/sendra-automation") +
                                   QLatin1Char('"')));
         },
         false, "ours"},
        {"gone, and the package's file is there",
         [](ServiceFile& t) {
             writeText(t.perUser(), serviceText(t.qpath("gone/build/bin/sendra-automation")));
         },
         true, ""},
        {"its folder is now writable by the group",
         [](ServiceFile& t) { writeText(t.perUser(), serviceText(t.factoryIn("taken", 0775))); },
         false, "ours"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(root.path()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(root.path()));
        const QString factory = factoryIn("bin");
        c.prepare(*this);
        if (c.installed) {
            writeText(qpath("system2/dbus-1/services/com.talvern.Sendra2.service"),
                      serviceText(QStringLiteral("/usr/bin/sendra-automation")));
        }
        WriteServiceFileIfMissing(qpath("bin"));
        if (std::string(c.expect).empty()) {
            EXPECT_FALSE(QFileInfo::exists(perUser()));
        } else {
            EXPECT_EQ(readText(perUser()),
                      serviceText(QLatin1Char('\'') + factory + QLatin1Char('\'')));
        }
    }
}

// A build tree in a sticky folder that others may write (the system's temporary folder):
// while it exists its entries are the user's, but once it is deleted another user may
// create the same path, and a service file naming it would run their program as the user.
TEST_F(ServiceFile, ATreeAnotherUserCanCreateAgainIsNeverRegistered) {
    if (!testsupport::canSwitchToNobody()) GTEST_SKIP() << "needs root to act as another user";
    ASSERT_TRUE(QDir().mkpath(qpath("shared")));
    ::chmod(path("shared").c_str(), 01777);
    const QString factory = factoryIn("shared/build/bin");
    EXPECT_FALSE(WriteServiceFileIfMissing(qpath("shared/build/bin")));
    EXPECT_FALSE(QFileInfo::exists(perUser()));

    // The tree goes; another user puts a program of theirs at the same path.
    ASSERT_TRUE(QDir(qpath("shared/build")).removeRecursively());
    ::chmod(path("").c_str(), 0755);  // the other user must reach the sticky folder
    const std::string planted = factory.toStdString();
    const auto made = testsupport::runAsNobody([&] {
        const std::string bin = path("shared/build/bin");
        if (::mkdir(path("shared/build").c_str(), 0755) != 0 || ::mkdir(bin.c_str(), 0755) != 0)
            return std::string("no");
        FILE* f = std::fopen(planted.c_str(), "w");
        if (!f) return std::string("no");
        std::fputs("#!/bin/sh\nexit 0\n", f);
        std::fclose(f);
        ::chmod(planted.c_str(), 0755);
        return std::string("made");
    });
    ASSERT_EQ(made.value_or(""), "made") << "the other user could not re-create the tree";
    EXPECT_FALSE(WriteServiceFileIfMissing(qpath("shared/build/bin")));
    EXPECT_FALSE(QFileInfo::exists(perUser()));
}

// The bus reads Exec in two layers: the service file's escapes (a backslash is written
// twice; any escape it does not know makes it drop the file), then the shell's split. A
// quote, a blank or a backslash in the path must come back as part of the one word (the
// real activation runs in the automation program test).
TEST_F(ServiceFile, ExecQuotesEveryCharacterOfThePath) {
    struct Case {
        const char* path;
        const char* word;  // the shell's layer
        const char* line;  // as written in the file
    };
    const Case cases[] = {
        {"/opt/sendra/sendra-automation", "'/opt/sendra/sendra-automation'",
         "Exec='/opt/sendra/sendra-automation'"},
        {"/home/ann/my tools/sendra-automation", "'/home/ann/my tools/sendra-automation'",
         "Exec='/home/ann/my tools/sendra-automation'"},
        {"/home/o'brien/sendra-automation", "'/home/o'\\''brien/sendra-automation'",
         "Exec='/home/o'\\\\''brien/sendra-automation'"},
        {"/srv/\"$x\\y`/sendra-automation", "'/srv/\"$x\\y`/sendra-automation'",
         "Exec='/srv/\"$x\\\\y`/sendra-automation'"},
    };
    for (const Case& c : cases) {
        const QString path = QString::fromUtf8(c.path);
        EXPECT_EQ(sendra::QuoteExecWord(path), QString::fromUtf8(c.word)) << c.path;
        EXPECT_TRUE(sendra::FactoryServiceFile(path).contains(
            QLatin1Char('\n') + QString::fromUtf8(c.line) + QLatin1Char('\n')))
            << sendra::FactoryServiceFile(path).toStdString();
    }
}

}  // namespace
