// The automation factory on a private bus, with stand-ins for sendra (small scripts): a
// server that never registers fails its client's call after the start time and is not
// left running; one that ends at once fails it at once; one that says it is ready gets
// its client the server's bus name.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest/QTest>
#include <chrono>
#include <csignal>
#include <memory>
#include <vector>

#include "AutomationFactory.h"

namespace {

using namespace std::chrono_literals;

class FactoryOnPrivateBus : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "factory_test";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    }
    void SetUp() override {
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--session"), QStringLiteral("--nofork"),
                        QStringLiteral("--print-address=1")});
        ASSERT_TRUE(m_daemon.waitForStarted());
        ASSERT_TRUE(m_daemon.waitForReadyRead(10000));
        const QByteArray address = m_daemon.readLine().trimmed();
        // The stand-ins reach the bus the way a server does: through the session address.
        ::setenv("DBUS_SESSION_BUS_ADDRESS", address.constData(), 1);
        factoryBus =
            QDBusConnection::connectToBus(QString::fromUtf8(address), QStringLiteral("factory"));
        client =
            QDBusConnection::connectToBus(QString::fromUtf8(address), QStringLiteral("client"));
        ASSERT_TRUE(factoryBus.isConnected() && client.isConnected());
    }
    void TearDown() override {
        factory.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("factory"));
        QDBusConnection::disconnectFromBus(QStringLiteral("client"));
        m_daemon.kill();
        m_daemon.waitForFinished();
    }
    // The factory with `script` as its sendra.
    void startFactory(const QByteArray& script, std::chrono::milliseconds startTimeout,
                      CAutomationFactory::Limits limits = {}) {
        const QString path = dir.filePath(QStringLiteral("sendra"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n" + script);
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        factory = std::make_unique<CAutomationFactory>(path, startTimeout, 50ms, nullptr, limits);
        ASSERT_TRUE(factoryBus.registerObject(QStringLiteral("/com/talvern/Sendra2"), factory.get(),
                                              QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(factoryBus.registerService(QStringLiteral("com.talvern.Sendra2")));
    }
    QDBusMessage createInstance(qint64* elapsedMs = nullptr) {
        return createInstanceOn(client, elapsedMs);
    }
    QDBusMessage createInstanceOn(QDBusConnection& caller, qint64* elapsedMs = nullptr) {
        QElapsedTimer clock;
        clock.start();
        QDBusPendingCall pending = caller.asyncCall(
            QDBusMessage::createMethodCall(
                QStringLiteral("com.talvern.Sendra2"), QStringLiteral("/com/talvern/Sendra2"),
                QStringLiteral("com.talvern.Sendra2.Factory"), QStringLiteral("CreateInstance")),
            60000);
        EXPECT_TRUE(QTest::qWaitFor([&] { return pending.isFinished(); }, 30000));
        if (elapsedMs) *elapsedMs = clock.elapsed();
        return pending.reply();
    }
    QString readText(const QString& name) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(file.readAll()).trimmed();
    }
    static bool running(const QString& pid) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly)) return false;
        // A zombie has ended too.
        return !QString::fromUtf8(stat.readAll())
                    .section(QLatin1Char(')'), -1)
                    .trimmed()
                    .startsWith(QLatin1Char('Z'));
    }

    QTemporaryDir dir;
    QDBusConnection factoryBus{QString()};
    QDBusConnection client{QString()};
    std::unique_ptr<CAutomationFactory> factory;

private:
    QProcess m_daemon;
};

TEST_F(FactoryOnPrivateBus, AServerThatNeverRegistersFailsAfterTheStartTimeAndIsEnded) {
    startFactory(
        "echo $$ > " + QFile::encodeName(dir.filePath(QStringLiteral("pid"))) + "\nexec sleep 30\n",
        300ms);
    QSignalSpy idle(factory.get(), &CAutomationFactory::idle);
    qint64 elapsed = 0;
    const QDBusMessage reply = createInstance(&elapsed);
    ASSERT_EQ(reply.type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(reply.errorName(), QStringLiteral("org.freedesktop.DBus.Error.Spawn.Failed"));
    EXPECT_TRUE(reply.errorMessage().contains(QStringLiteral("did not register")))
        << reply.errorMessage().toStdString();
    EXPECT_GE(elapsed, 300);
    const QString pid = readText(QStringLiteral("pid"));
    ASSERT_FALSE(pid.isEmpty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !running(pid); }, 5000))
        << "server " << pid.toStdString() << " still runs";
    // With nothing left to wait for, the factory may end.
    EXPECT_TRUE(idle.wait(5000));
}

TEST_F(FactoryOnPrivateBus, AServerThatEndsBeforeRegisteringFailsAtOnce) {
    startFactory("exit 3\n", 30s);
    qint64 elapsed = 0;
    const QDBusMessage reply = createInstance(&elapsed);
    ASSERT_EQ(reply.type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(reply.errorName(), QStringLiteral("org.freedesktop.DBus.Error.Spawn.Failed"));
    EXPECT_TRUE(reply.errorMessage().contains(QStringLiteral("ended with code 3")))
        << reply.errorMessage().toStdString();
    EXPECT_LT(elapsed, 10000);
}

TEST_F(FactoryOnPrivateBus, AReadyServerIsAnsweredWithItsBusNameAndKnowsItsClient) {
    startFactory("echo \"$SENDRA_AUTOMATION_CLIENT\" > " +
                     QFile::encodeName(dir.filePath(QStringLiteral("client"))) +
                     "\nexec dbus-send --session --print-reply --type=method_call "
                     "--dest=com.talvern.Sendra2 "
                     "/com/talvern/Sendra2 com.talvern.Sendra2.Factory.ServerReady >/dev/null\n",
                 30s);
    QSignalSpy idle(factory.get(), &CAutomationFactory::idle);
    const QDBusMessage reply = createInstance();
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    EXPECT_TRUE(reply.arguments().value(0).toString().startsWith(QLatin1Char(':')));
    EXPECT_NE(reply.arguments().value(0).toString(), client.baseService());
    EXPECT_EQ(readText(QStringLiteral("client")), client.baseService());
    // Only a process the factory started may say that it is ready.
    QDBusPendingCall stranger = client.asyncCall(QDBusMessage::createMethodCall(
        QStringLiteral("com.talvern.Sendra2"), QStringLiteral("/com/talvern/Sendra2"),
        QStringLiteral("com.talvern.Sendra2.Factory"), QStringLiteral("ServerReady")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return stranger.isFinished(); }, 10000));
    EXPECT_EQ(stranger.reply().errorName(),
              QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"));
    EXPECT_TRUE(idle.wait(5000));
}

// Each server is a whole process: one client process gets only so many, however many
// connections it opens, and all clients together too; a server that ends gives its place
// back.
TEST_F(FactoryOnPrivateBus, ServersAreCappedPerClientProcessAndInAll) {
    // A server that says it is ready and stays, as sendra does (the same process must say
    // it, hence no child process for the call).
    startFactory(
        "echo $$ >> " + QFile::encodeName(dir.filePath(QStringLiteral("pids"))) +
            "\nexec /usr/bin/python3 -c 'import dbus,time\n"
            "dbus.SessionBus().call_blocking(\"com.talvern.Sendra2\", \"/com/talvern/Sendra2\", "
            "\"com.talvern.Sendra2.Factory\", \"ServerReady\", \"\", [])\n"
            "time.sleep(60)'\n",
        30s, {2, 3});
    const QString address = QString::fromLocal8Bit(qgetenv("DBUS_SESSION_BUS_ADDRESS"));
    // This process opens a connection per request, as a client hoarding servers would.
    std::vector<QString> connectionNames;
    const auto fromThisProcess = [&] {
        const QString name = QStringLiteral("hoard%1").arg(connectionNames.size());
        connectionNames.push_back(name);
        QDBusConnection bus = QDBusConnection::connectToBus(address, name);
        EXPECT_TRUE(bus.isConnected());
        return createInstanceOn(bus);
    };
    // Another client process: dbus-send, which prints the reply or the error's name.
    const auto fromAnotherProcess = [&] {
        QProcess other;
        other.setProcessChannelMode(QProcess::MergedChannels);
        other.start(
            QStringLiteral("dbus-send"),
            {QStringLiteral("--session"), QStringLiteral("--print-reply"),
             QStringLiteral("--reply-timeout=30000"), QStringLiteral("--dest=com.talvern.Sendra2"),
             QStringLiteral("/com/talvern/Sendra2"),
             QStringLiteral("com.talvern.Sendra2.Factory.CreateInstance")});
        EXPECT_TRUE(QTest::qWaitFor([&] { return other.state() == QProcess::NotRunning; }, 30000));
        return QString::fromUtf8(other.readAll());
    };
    const QString refused = QStringLiteral("org.freedesktop.DBus.Error.LimitsExceeded");
    EXPECT_EQ(fromThisProcess().type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(fromThisProcess().type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(fromThisProcess().errorName(), refused) << "a third connection of one process";
    // The other process is not held back by this one's servers; then all are taken.
    const QString served = fromAnotherProcess();
    EXPECT_TRUE(served.contains(QStringLiteral("string \":"))) << served.toStdString();
    const QString full = fromAnotherProcess();
    EXPECT_TRUE(full.contains(refused)) << full.toStdString();

    const QStringList pids = readText(QStringLiteral("pids")).split(QLatin1Char('\n'));
    ASSERT_EQ(pids.size(), 3);
    // One of this process's servers ends: it may have one again.
    ::kill(pids[0].toInt(), SIGKILL);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !running(pids[0]); }, 5000));
    QTest::qWait(200);
    EXPECT_EQ(fromThisProcess().type(), QDBusMessage::ReplyMessage);
    for (const QString& pid : readText(QStringLiteral("pids")).split(QLatin1Char('\n'))) {
        ::kill(pid.toInt(), SIGKILL);
    }
    for (const QString& name : connectionNames) QDBusConnection::disconnectFromBus(name);
}

}  // namespace
