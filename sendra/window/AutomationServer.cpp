#include "sendra/window/AutomationServer.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>

#include "sendra/SendraApp.h"
#include "sendra/log/CLogSystem.h"
#include "sendra/window/SendraDlg.h"
#include "sendra/window/SendraDlgAutoProxy.h"

namespace sendra {
namespace {

constexpr const char* kFactoryProgram = "sendra-automation";
constexpr int kBusCheckMs = 1000;

QString serviceDirectory() {
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    if (data.isEmpty()) data = QDir::homePath() + QStringLiteral("/.local/share");
    return data + QStringLiteral("/dbus-1/services");
}

}  // namespace

QString FactoryServiceFile(const QString& factoryPath) {
    return QStringLiteral("[D-BUS Service]\nName=%1\nExec=%2\n")
        .arg(QLatin1String(kFactoryService), factoryPath);
}

bool WriteServiceFileIfMissing(const QString& programDirectory) {
    const QString factory = QDir(programDirectory).absoluteFilePath(QLatin1String(kFactoryProgram));
    if (!QFileInfo(factory).isExecutable()) return false;
    const QString dir = serviceDirectory();
    const QString path = dir + QLatin1Char('/') + QLatin1String(kFactoryService) + QStringLiteral(".service");
    if (QFileInfo::exists(path)) return false;
    if (!QDir().mkpath(dir)) return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    // The bus reads Exec as a command line: a path with blanks must be quoted.
    const QString exec = factory.contains(QLatin1Char(' ')) ? QLatin1Char('"') + factory + QLatin1Char('"') : factory;
    file.write(FactoryServiceFile(exec).toUtf8());
    if (!file.commit()) return false;
    LogLine(2, "Automation service registered: " + path.toStdString());
    return true;
}

std::unique_ptr<AutomationServer> AutomationServer::Start(CSendraApp& app, CSendraDlg& window) {
    if (!app.StartedByAutomation()) return nullptr;
    const QString client = qEnvironmentVariable(kClientVariable);
    // Programs this one starts (AutoExec) are no automation servers.
    qunsetenv(kClientVariable);
    if (client.isEmpty()) {
        LogLine(1, "Automation start without a client");
        return nullptr;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        LogLine(1, "Automation: no session bus");
        return nullptr;
    }
    std::unique_ptr<AutomationServer> server(new AutomationServer);
    server->m_proxy = std::make_unique<CSendraDlgAutoProxy>(&window, client);
    server->m_proxy->SetCloseWindowOnRelease(true);
    if (!bus.registerVirtualObject(QLatin1String(CSendraDlgAutoProxy::kObjectPath), server->m_proxy.get())) {
        LogLine(1, "Automation: the object could not be registered");
        return nullptr;
    }
    auto* watcher = new QDBusServiceWatcher(client, bus, QDBusServiceWatcher::WatchForUnregistration,
                                            server.get());
    AutomationServer* self = server.get();
    connect(watcher, &QDBusServiceWatcher::serviceUnregistered, self, [self] { self->release(); });
    // QtDBus does not report a lost bus; a server without its bus has no client left.
    auto* busCheck = new QTimer(server.get());
    connect(busCheck, &QTimer::timeout, self, [self] {
        if (!QDBusConnection::sessionBus().isConnected()) self->release();
    });
    busCheck->start(kBusCheckMs);
    LogLine(1, "Automation client: " + client.toStdString());
    // The factory answers its client once this call arrives (it knows us by our process id).
    bus.call(QDBusMessage::createMethodCall(QLatin1String(kFactoryService), QLatin1String(kFactoryPath),
                                            QLatin1String(kFactoryInterface), QStringLiteral("ServerReady")),
             QDBus::NoBlock);
    // A client that went away while this process started is not watched any more.
    if (!bus.interface()->isServiceRegistered(client).value()) {
        QMetaObject::invokeMethod(self, [self] { self->release(); }, Qt::QueuedConnection);
    }
    return server;
}

void AutomationServer::release() {
    if (!m_proxy) return;
    LogLine(1, "Automation client gone");
    QDBusConnection::sessionBus().unregisterObject(QLatin1String(CSendraDlgAutoProxy::kObjectPath));
    m_proxy.reset();
}

AutomationServer::~AutomationServer() {
    if (m_proxy) {
        m_proxy->SetCloseWindowOnRelease(false);
        QDBusConnection::sessionBus().unregisterObject(QLatin1String(CSendraDlgAutoProxy::kObjectPath));
        m_proxy.reset();
    }
}

}  // namespace sendra
