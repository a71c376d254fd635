/*
 * Turns each CreateInstance call into a private "sendra -Automation" process and answers the call
 * only later, when that process calls ServerReady or when it fails. m_servers maps each server's
 * process id to its process, the client's pending call and connection, a start timer and the
 * client's identity. ServerReady answers the stored call, while the start timer (through fail) or
 * the process's end (through ended) answers it with an error. The single-shot idle timer is
 * stopped while any server exists and restarted when the last one ends, so idle is emitted only
 * after a whole idle period with no servers.
 */
#include "AutomationFactory.h"

#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QProcess>
#include <QProcessEnvironment>
#include <algorithm>

namespace {

constexpr const char* kClientVariable = "SENDRA_AUTOMATION_CLIENT";
constexpr const char* kSpawnFailed = "org.freedesktop.DBus.Error.Spawn.Failed";
constexpr const char* kLimitsExceeded = "org.freedesktop.DBus.Error.LimitsExceeded";
constexpr int kKillWaitMs = 2000;

}  // namespace

CAutomationFactory::CAutomationFactory(QString sendraPath, std::chrono::milliseconds startTimeout,
                                       std::chrono::milliseconds idleExit, QObject* parent,
                                       Limits limits)
    : QObject(parent),
      m_sendra(std::move(sendraPath)),
      m_startTimeout(startTimeout),
      m_limits(limits) {
    // Single-shot, so it fires once per start; ended restarts it when the map empties and
    // CreateInstance stops it.
    m_idle.setSingleShot(true);
    m_idle.setInterval(idleExit);
    connect(&m_idle, &QTimer::timeout, this, &CAutomationFactory::idleCheck);
    m_idle.start();
}

CAutomationFactory::~CAutomationFactory() {
    // Servers already answered are detached and left undeleted, so their process runs on; only
    // servers still starting are killed here, each waited for up to 2 s.
    for (auto& [pid, server] : m_servers) {
        // QProcess would kill its child on destruction; a served client keeps its server.
        server.process->disconnect(this);
        server.process->setParent(nullptr);
        if (server.request.type() == QDBusMessage::InvalidMessage) continue;
        server.process->kill();
        server.process->waitForFinished(kKillWaitMs);
        delete server.process;
    }
}

QString CAutomationFactory::CreateInstance() {
    // The caller's unique bus name; CreateInstance runs only as an exported slot, so message() is
    // the incoming call.
    const QString client = message().service();
    // Connections cost a client nothing: one process with several would take every server.
    // The cap counts per process, as the bus tells it (per connection where it cannot).
    const QDBusReply<uint> pidReply = connection().interface()->servicePid(client);
    // Zero marks an unknown pid, which switches the count below to comparing unique names.
    const qint64 clientPid = pidReply.isValid() ? static_cast<qint64>(pidReply.value()) : 0;
    const auto ofClient =
        std::count_if(m_servers.begin(), m_servers.end(), [&client, clientPid](const auto& entry) {
            return clientPid > 0 ? entry.second.clientPid == clientPid
                                 : entry.second.client == client;
        });
    // With perClient 4, a client process that already has 4 entries is refused its fifth,
    // whichever connection it calls from.
    if (ofClient >= m_limits.perClient) {
        sendErrorReply(
            QLatin1String(kLimitsExceeded),
            QStringLiteral("This client process already has %1 sendra servers").arg(ofClient));
        return {};
    }
    if (static_cast<int>(m_servers.size()) >= m_limits.total) {
        sendErrorReply(QLatin1String(kLimitsExceeded),
                       QStringLiteral("%1 sendra servers run already").arg(m_servers.size()));
        return {};
    }
    // Parented to the factory so it is deleted with it unless the destructor detaches it first.
    auto* process = new QProcess(this);
    process->setProgram(m_sendra);
    process->setArguments({QStringLiteral("-Automation")});
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    // The server reads no input from the factory; its output and errors go to the factory's own
    // channels.
    process->setStandardInputFile(QProcess::nullDevice());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The server gets the caller's unique bus name through this variable.
    env.insert(QLatin1String(kClientVariable), client);
    process->setProcessEnvironment(env);
    process->start();
    // waitForStarted blocks the factory for up to its default time; on failure the call gets an
    // error at once and no entry is made.
    if (!process->waitForStarted()) {
        sendErrorReply(QLatin1String(kSpawnFailed),
                       QStringLiteral("Cannot start %1: %2").arg(m_sendra, process->errorString()));
        delete process;
        return {};
    }
    const qint64 pid = process->processId();
    // The empty return below is then not sent as the answer; the stored request is answered later
    // by ServerReady or fail.
    setDelayedReply(true);
    Server& server = m_servers[pid];
    server.process = process;
    server.request = message();
    server.connection = connection();
    server.client = client;
    server.clientPid = clientPid;
    server.timer = new QTimer(this);
    server.timer->setSingleShot(true);
    // Captures the pid rather than the entry, because the entry may be erased before the timer
    // fires.
    connect(server.timer, &QTimer::timeout, this, [this, pid] {
        fail(pid,
             QStringLiteral("%1 (process %2) did not register its object").arg(m_sendra).arg(pid));
    });
    connect(process, &QProcess::finished, this,
            [this, pid](int exitCode, QProcess::ExitStatus status) {
                ended(pid, exitCode, status == QProcess::CrashExit);
            });
    server.timer->start(m_startTimeout);
    // While a server exists the factory must not emit idle.
    m_idle.stop();
    return {};
}

void CAutomationFactory::ServerReady() {
    const QString name = message().service();
    // The caller is matched by its process id, which must equal the pid of a process this factory
    // started.
    const qint64 pid = connection().interface()->servicePid(name).value();
    const auto it = m_servers.find(pid);
    // An entry whose request is already invalid was answered before, so a second ServerReady from
    // the same process is refused.
    if (it == m_servers.end() || it->second.request.type() == QDBusMessage::InvalidMessage) {
        sendErrorReply(QDBusError::AccessDenied, QStringLiteral("No server was started as process %1").arg(pid));
        return;
    }
    Server& server = it->second;
    // The answer is the server's unique bus name, sent on the connection the client's call came in
    // on.
    server.connection.send(server.request.createReply(name));
    server.request = QDBusMessage();
    server.timer->deleteLater();
    server.timer = nullptr;
}

void CAutomationFactory::fail(qint64 pid, const QString& text) {
    const auto it = m_servers.find(pid);
    // Also the guard that makes a second fail, or ended after a timeout, send nothing more.
    if (it == m_servers.end() || it->second.request.type() == QDBusMessage::InvalidMessage) return;
    Server& server = it->second;
    server.connection.send(server.request.createErrorReply(QLatin1String(kSpawnFailed), text));
    server.request = QDBusMessage();
    if (server.timer) server.timer->deleteLater();
    server.timer = nullptr;
    // Its client has given up on it: a server that hangs in its start must not stay behind.
    server.process->kill();
}

// Runs when a server process ends for any reason, including the kill in fail.
void CAutomationFactory::ended(qint64 pid, int exitCode, bool crashed) {
    const auto it = m_servers.find(pid);
    if (it == m_servers.end()) return;
    // Fails a client still waiting; for a server already answered, fail returns at once and only
    // the cleanup below runs.
    fail(pid, crashed ? QStringLiteral("%1 (process %2) crashed before it registered its object")
                            .arg(m_sendra)
                            .arg(pid)
                      : QStringLiteral(
                            "%1 (process %2) ended with code %3 before it registered its object")
                            .arg(m_sendra)
                            .arg(pid)
                            .arg(exitCode));
    // deleteLater because this runs inside the process's own finished signal.
    it->second.process->deleteLater();
    m_servers.erase(it);
    if (m_servers.empty()) m_idle.start();
}

// Checked again at the timeout, since a server may have come and gone since the timer started.
void CAutomationFactory::idleCheck() {
    if (m_servers.empty()) emit idle();
}
