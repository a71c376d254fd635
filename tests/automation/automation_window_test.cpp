// The automation object against the real main window in the test's own process (Qt
// offscreen): the members reach it as a client's calls do, over a private bus, and the
// checks look at the window itself.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QFileDialog>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>
#include <filesystem>
#include <functional>
#include <limits>
#include <tuple>

#include "sendra/SendraApp.h"
#include "sendra/SettingsStore.h"
#include "sendra/window/ConfigPS.h"
#include "sendra/window/SendraDlg.h"
#include "sendra/window/SendraDlgAutoProxy.h"
#include "sendra/xfer/MessageBox.h"
#include "sendra/xfer/XferResults.h"
#include "sim/SimProcess.h"
#include "support/QtWindowTest.h"
#include "support/WindowRig.h"

namespace {

using sendra::CSendraDlg;
using sendra::CSendraDlgAutoProxy;
using simtest::SimProcess;
using simtest::TempDir;

const auto* const g_qt =
    ::testing::AddGlobalTestEnvironment(new testsupport::QtOffscreenEnvironment);

constexpr int kBusyStatus = static_cast<int>(0xA0000001);

// A session bus of the test's own: the window's side and the client's side are two
// connections to it.
class PrivateBus {
public:
    bool start() {
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--session"), QStringLiteral("--nofork"),
                        QStringLiteral("--print-address=1")});
        if (!m_daemon.waitForStarted() || !m_daemon.waitForReadyRead(10000)) return false;
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        return !m_address.isEmpty();
    }
    ~PrivateBus() {
        for (const QString& name : {QStringLiteral("server"), QStringLiteral("client")}) {
            QDBusConnection::disconnectFromBus(name);
        }
        m_daemon.kill();
        m_daemon.waitForFinished();
    }
    QDBusConnection connect(const QString& name) {
        return QDBusConnection::connectToBus(m_address, name);
    }

private:
    QProcess m_daemon;
    QString m_address;
};

// Runs `act` on every visible top-level widget of type T, from the event loop, while a
// modal member waits for its dialog.
template <typename T>
class DialogAnswer {
public:
    explicit DialogAnswer(std::function<void(T&)> act) {
        QObject::connect(&m_timer, &QTimer::timeout, [this, act] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<T*>(top);
                if (!dialog || !dialog->isVisible()) continue;
                ++seen;
                act(*dialog);
            }
        });
        m_timer.start(20);
    }
    int seen = 0;

private:
    QTimer m_timer;
};

class AutomationWindow : public ::testing::Test, protected testsupport::WindowRig<> {
protected:
    void TearDown() override {
        if (server.isConnected())
            server.unregisterObject(QLatin1String(CSendraDlgAutoProxy::kObjectPath));
        proxy.reset();
        window.reset();
    }
    void connectClient() {
        ASSERT_TRUE(bus.start());
        server = bus.connect(QStringLiteral("server"));
        client = bus.connect(QStringLiteral("client"));
        ASSERT_TRUE(server.isConnected() && client.isConnected());
        proxy = std::make_unique<CSendraDlgAutoProxy>(window.get(), client.baseService());
        ASSERT_TRUE(server.registerVirtualObject(QLatin1String(CSendraDlgAutoProxy::kObjectPath),
                                                 proxy.get()));
    }
    // A client's call; the window's event loop runs (modal dialogs included) until the
    // answer is there.
    QDBusPendingCall send(const QString& interface, const QString& member,
                          const QVariantList& args) {
        QDBusMessage m = QDBusMessage::createMethodCall(
            server.baseService(), QLatin1String(CSendraDlgAutoProxy::kObjectPath), interface,
            member);
        m.setArguments(args);
        return client.asyncCall(m, 30000);
    }
    QDBusMessage call(const QString& member, const QVariantList& args = {}) {
        QDBusPendingCall pending =
            send(QLatin1String(CSendraDlgAutoProxy::kInterface), member, args);
        EXPECT_TRUE(QTest::qWaitFor([&] { return pending.isFinished(); }, 30000))
            << member.toStdString();
        return pending.reply();
    }
    QDBusMessage setProperty(const QString& name, const QVariant& value) {
        QDBusPendingCall pending =
            send(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"),
                 {QLatin1String(CSendraDlgAutoProxy::kInterface), name,
                  QVariant::fromValue(QDBusVariant(value))});
        EXPECT_TRUE(QTest::qWaitFor([&] { return pending.isFinished(); }, 30000));
        return pending.reply();
    }
    QVariant property(const QString& name) {
        QDBusPendingCall pending =
            send(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                 {QLatin1String(CSendraDlgAutoProxy::kInterface), name});
        EXPECT_TRUE(QTest::qWaitFor([&] { return pending.isFinished(); }, 30000));
        return result(pending.reply()).value<QDBusVariant>().variant();
    }
    static QVariant result(const QDBusMessage& reply) {
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        return reply.arguments().value(0);
    }
    PrivateBus bus;
    QDBusConnection server{QString()};
    QDBusConnection client{QString()};
    std::unique_ptr<CSendraDlgAutoProxy> proxy;
};

// The server's opening set-up on its stored port reports after the client's SetPort: that
// report is not SetPort's, so the client must still see the window busy, and once it is
// not, SetPort's own set-up has reported and a job may follow.
TEST_F(AutomationWindow, SetPortStaysBusyUntilItsOwnSetUpHasReported) {
    startSim({"--mode", "receive"});
    CSendraDlg& w = open({"-c", dir / "ttyNOWHERE"});
    // Straight after the opening, before its set-up's report is handled, as a client that
    // calls at once.
    proxy = std::make_unique<CSendraDlgAutoProxy>(&w, QStringLiteral(":1.0"));
    ASSERT_TRUE(proxy->SetPort(QString::fromStdString(url), -1, -1));
    ASSERT_TRUE(proxy->IsBusy());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !proxy->IsBusy(); }, 20000));
    EXPECT_EQ(proxy->GetErrorStatus(), 0) << proxy->GetErrorString().toStdString();
    EXPECT_EQ(w.State(), CSendraDlg::STATE_IDLE);

    // Busy straight after TransmitFile, before the worker has even heard of the job.
    simtest::writeFile(dir / "sent.bin", simtest::testPattern(3000, 5));
    ASSERT_TRUE(proxy->TransmitFile(QString::fromStdString(dir / "sent.bin")));
    EXPECT_TRUE(proxy->IsBusy());
    EXPECT_EQ(proxy->GetErrorStatus(), kBusyStatus);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !proxy->IsBusy(); }, 20000));
    EXPECT_EQ(proxy->GetErrorStatus(), 0) << proxy->GetErrorString().toStdString();
    EXPECT_EQ(simtest::readFile(dir / "inbox/sent.bin"), simtest::readFile(dir / "sent.bin"));

    // A receive right now runs on the new port instead of aborting its set-up.
    ASSERT_TRUE(proxy->ReceiveFile());
    EXPECT_TRUE(proxy->IsBusy());
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.State() == CSendraDlg::STATE_RECEIVE; }, 5000));

    // Two SetPorts while the worker is busy: the second joins the set-up the first queued,
    // which runs with the last settings; that one report ends both requests.
    ASSERT_TRUE(proxy->SetPort(QString::fromStdString(dir / "ttyNOWHERE"), -1, -1));
    ASSERT_TRUE(proxy->SetPort(QString::fromStdString(url), -1, -1));
    proxy->Abort();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !proxy->IsBusy(); }, 20000));
    EXPECT_EQ(proxy->GetErrorStatus(), 0) << proxy->GetErrorString().toStdString();
    EXPECT_EQ(w.State(), CSendraDlg::STATE_IDLE);
}

TEST_F(AutomationWindow, VisibleAndSetPositionShowHidePlaceAndTopmost) {
    CSendraDlg& w = open({"-c", dir / "ttyNOWHERE"});
    connectClient();

    result(setProperty(QStringLiteral("Visible"), QVariant(qint32{-1})));
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.IsTopmost());
    EXPECT_FALSE(w.isMinimized());
    result(setProperty(QStringLiteral("Visible"), QVariant(qint32{0})));
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(w.IsTopmost());

    result(call(QStringLiteral("SetPosition"), {qint32{40}, qint32{30}, qint32{1}}));
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.frameGeometry().topLeft(), QPoint(40, 30));
    const QSize size = w.size();

    // -1 keeps each coordinate; 5 shows the window as it is and ends its topmost state.
    result(setProperty(QStringLiteral("Visible"), QVariant(qint32{-1})));
    ASSERT_TRUE(w.IsTopmost());
    w.hide();
    result(call(QStringLiteral("SetPosition"), {qint32{-1}, qint32{-1}, qint32{5}}));
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(w.IsTopmost());
    EXPECT_EQ(w.frameGeometry().topLeft(), QPoint(40, 30));
    EXPECT_EQ(w.size(), size);

    result(call(QStringLiteral("SetPosition"), {qint32{-1}, qint32{75}, qint32{1}}));
    EXPECT_EQ(w.frameGeometry().topLeft(), QPoint(40, 75));
    EXPECT_EQ(w.size(), size);
}

// The locks set by a client hold against the user: no configuration, no abort of the
// running job, no exit; lifted, each works again.
TEST_F(AutomationWindow, SetSecurityPutsTheWindowsLocksInForce) {
    startSim({"--mode", "receive"});
    CSendraDlg& w = open({"-c", url});
    connectClient();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !result(call(QStringLiteral("IsBusy"))).toBool(); }, 20000));
    ASSERT_EQ(w.State(), CSendraDlg::STATE_IDLE);

    result(call(QStringLiteral("SetSecurity"), {QVariant::fromValue(qint16{7})}));
    EXPECT_EQ(result(call(QStringLiteral("GetSecurity"))).value<qint16>(), 7);
    EXPECT_FALSE(child<QPushButton>(CSendraDlg::ID_CONFIGURATION)->isVisible());
    EXPECT_FALSE(child<QPushButton>(CSendraDlg::ID_EXIT)->isEnabled());
    {
        DialogAnswer<sendra::CConfigPS> sheet([](sendra::CConfigPS& d) { d.reject(); });
        w.OnCommand(CSendraDlg::ID_CONFIGURATION);
        QTest::qWait(100);
        EXPECT_EQ(sheet.seen, 0);
    }
    w.OnCommand(CSendraDlg::ID_EXIT);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.ExitCode(), -1);

    // The terminal sends nothing: the receive runs until it is aborted.
    ASSERT_TRUE(result(call(QStringLiteral("ReceiveFile"))).toBool());
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.State() == CSendraDlg::STATE_RECEIVE; }, 5000));
    EXPECT_FALSE(child<QPushButton>(CSendraDlg::ID_ABORT)->isEnabled());
    w.OnCommand(CSendraDlg::ID_ABORT);
    QTest::qWait(300);
    EXPECT_EQ(w.State(), CSendraDlg::STATE_RECEIVE);

    result(call(QStringLiteral("SetSecurity"), {QVariant::fromValue(qint16{0})}));
    EXPECT_EQ(result(call(QStringLiteral("GetSecurity"))).value<qint16>(), 0);
    EXPECT_TRUE(child<QPushButton>(CSendraDlg::ID_ABORT)->isEnabled());
    w.OnCommand(CSendraDlg::ID_ABORT);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.State() == CSendraDlg::STATE_IDLE; }, 10000));
    EXPECT_EQ(w.LastError(), sendra::result::USER_ABORT);
    EXPECT_TRUE(child<QPushButton>(CSendraDlg::ID_CONFIGURATION)->isVisible());
    EXPECT_TRUE(child<QPushButton>(CSendraDlg::ID_EXIT)->isEnabled());
    {
        DialogAnswer<sendra::CConfigPS> sheet([](sendra::CConfigPS& d) { d.reject(); });
        w.OnCommand(CSendraDlg::ID_CONFIGURATION);
        EXPECT_EQ(sheet.seen, 1);
    }
}

// ConfigSheet answers once the sheet is closed; a hidden window is shown for the sheet and
// hidden again.
TEST_F(AutomationWindow, ConfigSheetAnswersWhenTheSheetCloses) {
    CSendraDlg& w = open({"-c", dir / "ttyNOWHERE"});
    connectClient();
    result(setProperty(QStringLiteral("Visible"), QVariant(qint32{0})));
    ASSERT_FALSE(w.isVisible());

    bool windowShownWithSheet = false;
    bool answeredWhileOpen = false;
    QDBusPendingCall pending =
        send(QLatin1String(CSendraDlgAutoProxy::kInterface), QStringLiteral("ConfigSheet"), {});
    DialogAnswer<sendra::CConfigPS> sheet([&](sendra::CConfigPS& d) {
        windowShownWithSheet = w.isVisible();
        answeredWhileOpen = pending.isFinished();
        d.accept();
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return pending.isFinished(); }, 20000));
    EXPECT_EQ(sheet.seen, 1);
    EXPECT_TRUE(windowShownWithSheet);
    EXPECT_FALSE(answeredWhileOpen);
    EXPECT_TRUE(result(pending.reply()).toBool());
    EXPECT_FALSE(w.isVisible());
}

// SelectAndTransmitFile answers once the file form is closed: a chosen file is on its way
// (the client sees the job busy, then its result); a cancelled form leaves nothing to do.
TEST_F(AutomationWindow, SelectAndTransmitFileAnswersWhenTheFileFormCloses) {
    startSim({"--mode", "receive"});
    CSendraDlg& w = open({"-c", url});
    connectClient();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !result(call(QStringLiteral("IsBusy"))).toBool(); }, 20000));
    result(setProperty(QStringLiteral("Visible"), QVariant(qint32{0})));

    const std::vector<std::uint8_t> data = simtest::testPattern(5000, 3);
    simtest::writeFile(dir / "picked.bin", data);
    bool answeredWhileOpen = false;
    {
        QDBusPendingCall pending = send(QLatin1String(CSendraDlgAutoProxy::kInterface),
                                        QStringLiteral("SelectAndTransmitFile"), {});
        DialogAnswer<QFileDialog> form([&](QFileDialog& d) {
            answeredWhileOpen = pending.isFinished();
            d.selectFile(QString::fromStdString(dir / "picked.bin"));
            QMetaObject::invokeMethod(&d, "accept");
        });
        ASSERT_TRUE(QTest::qWaitFor([&] { return pending.isFinished(); }, 20000));
        EXPECT_EQ(form.seen, 1);
        EXPECT_FALSE(answeredWhileOpen);
        EXPECT_TRUE(result(pending.reply()).toBool());
    }
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(result(call(QStringLiteral("IsBusy"))).toBool());
    EXPECT_EQ(property(QStringLiteral("ErrorStatus")).toInt(), kBusyStatus);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !result(call(QStringLiteral("IsBusy"))).toBool(); }, 30000));
    EXPECT_EQ(property(QStringLiteral("ErrorStatus")).toInt(), 0);
    EXPECT_EQ(simtest::readFile(dir / "inbox/picked.bin"), data);

    {
        QDBusPendingCall pending = send(QLatin1String(CSendraDlgAutoProxy::kInterface),
                                        QStringLiteral("SelectAndTransmitFile"), {});
        DialogAnswer<QFileDialog> form(
            [](QFileDialog& d) { QMetaObject::invokeMethod(&d, "reject"); });
        ASSERT_TRUE(QTest::qWaitFor([&] { return pending.isFinished(); }, 20000));
        EXPECT_EQ(form.seen, 1);
        EXPECT_TRUE(result(pending.reply()).toBool());
    }
    EXPECT_FALSE(result(call(QStringLiteral("IsBusy"))).toBool());
    EXPECT_EQ(property(QStringLiteral("ErrorStatus")).toInt(), 0);
}

// Every value a client sends is checked against its table or range before anything is
// stored: a bad one is refused with InvalidArgs and leaves the window as it was.
TEST_F(AutomationWindow, SettersRefuseValuesOutsideTheirTablesAndStoreNothing) {
    CSendraDlg& w = open({"-c", dir / "ttyNOWHERE"});
    connectClient();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !result(call(QStringLiteral("IsBusy"))).toBool(); }, 20000));
    const auto state = [&w] {
        const sendra::WindowSettings& v = w.Values();
        return std::make_tuple(v.portName, v.baudRate, v.cradleType, v.protocol,
                               v.transferDirectory, w.LockBits(), w.isVisible(), w.IsTopmost(),
                               w.pos());
    };
    const auto before = state();
    const QString xfer = QString::fromStdString(dir / "xfer");
    constexpr qint32 kIntMin = std::numeric_limits<qint32>::min();
    constexpr qint32 kIntMax = std::numeric_limits<qint32>::max();
    struct Case {
        const char* member;  // a property name is set, a method is called
        bool property;
        QVariantList args;
    };
    const std::vector<Case> refused = {
        {"Protocol", true, {qint32{999}}},
        {"Protocol", true, {qint32{-1}}},
        {"Protocol", true, {qint32{4}}},
        {"XferDirectory", true, {xfer + QStringLiteral("\nInjected=1")}},
        {"XferDirectory", true, {xfer + QChar(0x1b) + QStringLiteral("[2J")}},
        {"XferDirectory", true, {QString()}},
        {"XferDirectory", true, {QString(5000, QLatin1Char('a'))}},
        {"Visible", true, {kIntMin}},
        {"Visible", true, {qint32{12}}},
        {"Visible", true, {qint32{-12}}},
        {"SetPort", false, {QString(), qint32{-7}, qint32{-1}}},
        {"SetPort", false, {QString(), qint32{12345}, qint32{-1}}},
        {"SetPort", false, {QString(), qint32{-1}, qint32{123456}}},
        {"SetPort", false, {QString(), qint32{-1}, qint32{4}}},  // listed, but cannot be chosen
        {"SetPort", false, {QString(), qint32{-1}, qint32{-2}}},
        {"SetPort", false, {QStringLiteral("/dev/ttyS0\n[Settings]"), qint32{-1}, qint32{-1}}},
        {"TransmitFile", false, {QString::fromStdString(dir / "a\nb.bin")}},
        {"TransmitFile", false, {QString()}},
        {"SetSecurity", false, {QVariant::fromValue(qint16{8})}},
        {"SetSecurity", false, {QVariant::fromValue(qint16{-1})}},
        {"SetPosition", false, {kIntMax, qint32{10}, qint32{1}}},
        {"SetPosition", false, {qint32{10}, kIntMax, qint32{1}}},
        {"SetPosition", false, {qint32{10}, qint32{10}, kIntMin}},
        {"SetPosition", false, {qint32{10}, qint32{10}, qint32{99}}},
    };
    for (const Case& c : refused) {
        const QString member = QLatin1String(c.member);
        const QDBusMessage reply =
            c.property ? setProperty(member, c.args.value(0)) : call(member, c.args);
        EXPECT_EQ(reply.errorName(), QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"))
            << c.member << " " << c.args.value(0).toString().left(40).toStdString() << " / "
            << c.args.value(1).toString().toStdString();
        EXPECT_EQ(state(), before) << c.member;
    }
    EXPECT_FALSE(result(call(QStringLiteral("IsBusy"))).toBool());

    // The edges of each range are taken.
    result(setProperty(QStringLiteral("Protocol"), QVariant(qint32{3})));
    EXPECT_EQ(w.Protocol(), 3);
    result(call(QStringLiteral("SetSecurity"), {QVariant::fromValue(qint16{7})}));
    EXPECT_EQ(w.LockBits(), 7);
    result(call(QStringLiteral("SetSecurity"), {QVariant::fromValue(qint16{0})}));
    result(setProperty(QStringLiteral("XferDirectory"), QVariant(xfer)));
    EXPECT_EQ(QString::fromStdString(w.TransferDirectory()), xfer + QLatin1Char('/'));
    result(setProperty(QStringLiteral("Visible"), QVariant(qint32{-11})));
    EXPECT_TRUE(w.IsTopmost());
    result(call(QStringLiteral("SetPosition"), {kIntMin, qint32{1 << 20}, qint32{5}}));
    EXPECT_TRUE(result(call(QStringLiteral("SetPort"),
                            {QString::fromStdString(dir / "ttyOTHER"), qint32{14400}, qint32{6}}))
                    .toBool());
    EXPECT_EQ(w.Values().baudRate, 14400);
    EXPECT_EQ(w.Values().cradleType, 6);
}

// The no-abort lock keeps the user from aborting; the client that set it still aborts its
// own job with Abort().
TEST_F(AutomationWindow, AbortEndsTheJobUnderTheNoAbortLock) {
    startSim({"--mode", "receive"});
    CSendraDlg& w = open({"-c", url});
    connectClient();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !result(call(QStringLiteral("IsBusy"))).toBool(); }, 20000));
    result(call(QStringLiteral("SetSecurity"), {QVariant::fromValue(qint16{2})}));
    // The terminal sends nothing: the receive runs until it is aborted.
    ASSERT_TRUE(result(call(QStringLiteral("ReceiveFile"))).toBool());
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.State() == CSendraDlg::STATE_RECEIVE; }, 5000));
    EXPECT_FALSE(child<QPushButton>(CSendraDlg::ID_ABORT)->isEnabled());
    result(call(QStringLiteral("Abort")));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return !result(call(QStringLiteral("IsBusy"))).toBool(); }, 5000));
    EXPECT_EQ(property(QStringLiteral("ErrorStatus")).toInt(),
              static_cast<int>(sendra::result::USER_ABORT));
    EXPECT_EQ(result(call(QStringLiteral("GetSecurity"))).value<qint16>(), 2);
}

}  // namespace
