#include "AutomationFactory.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QProcessEnvironment>

namespace {

// How long a starting sendra may take to put its object on the bus.
constexpr int kStartTimeoutMs = 30000;
// An idle factory ends; the bus starts it again when a client asks.
constexpr int kIdleExitMs = 10000;
constexpr const char* kClientVariable = "SENDRA_AUTOMATION_CLIENT";
constexpr const char* kSpawnFailed = "org.freedesktop.DBus.Error.Spawn.Failed";

}  // namespace

CAutomationFactory::CAutomationFactory(QString sendraPath, QObject* parent)
    : QObject(parent), m_sendra(std::move(sendraPath)) {
    m_idle.setSingleShot(true);
    m_idle.setInterval(kIdleExitMs);
    connect(&m_idle, &QTimer::timeout, this, &CAutomationFactory::idleCheck);
    m_idle.start();
}

QString CAutomationFactory::CreateInstance() {
    const QDBusMessage request = message();
    QProcess process;
    process.setProgram(m_sendra);
    process.setArguments({QStringLiteral("-Automation")});
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QLatin1String(kClientVariable), request.service());
    process.setProcessEnvironment(env);
    qint64 pid = 0;
    if (!process.startDetached(&pid)) {
        sendErrorReply(QLatin1String(kSpawnFailed),
                       QStringLiteral("Cannot start %1: %2").arg(m_sendra, process.errorString()));
        return {};
    }
    setDelayedReply(true);
    Pending& pending = m_pending[pid];
    pending.request = request;
    pending.timer = new QTimer(this);
    pending.timer->setSingleShot(true);
    connect(pending.timer, &QTimer::timeout, this, [this, pid] {
        fail(pid, QStringLiteral("sendra (process %1) did not register its object").arg(pid));
    });
    pending.timer->start(kStartTimeoutMs);
    m_idle.stop();
    return {};
}

void CAutomationFactory::ServerReady() {
    const QString server = message().service();
    const qint64 pid = connection().interface()->servicePid(server).value();
    const auto it = m_pending.find(pid);
    if (it == m_pending.end()) {
        sendErrorReply(QDBusError::AccessDenied, QStringLiteral("No server was started as process %1").arg(pid));
        return;
    }
    connection().send(it->second.request.createReply(server));
    it->second.timer->deleteLater();
    m_pending.erase(it);
    m_idle.start();
}

void CAutomationFactory::fail(qint64 pid, const QString& text) {
    const auto it = m_pending.find(pid);
    if (it == m_pending.end()) return;
    QDBusConnection::sessionBus().send(it->second.request.createErrorReply(QLatin1String(kSpawnFailed), text));
    it->second.timer->deleteLater();
    m_pending.erase(it);
    m_idle.start();
}

void CAutomationFactory::idleCheck() {
    if (m_pending.empty()) QCoreApplication::quit();
}
