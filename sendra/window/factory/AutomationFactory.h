#pragma once
// CAutomationFactory: the activatable factory of sendra's automation object. Every client
// that asks gets a sendra process of its own ("sendra -Automation"), which serves that
// client only; the answer is the new process's unique bus name, sent once the process has
// registered its object and said so.
//
// The servers are the factory's children: a server that ends or does not register within
// the start time fails its client's call at once (and one that hangs is killed), and the
// factory stays while any of them runs, so that it can reap them.

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <map>

class QProcess;

// Every server is a whole sendra process (tens of MB): one client process (whatever number
// of connections it opens), and all clients together, get only so many at a time. Past
// either, CreateInstance fails with org.freedesktop.DBus.Error.LimitsExceeded.
struct AutomationLimits {
    int perClient = 4;
    int total = 12;
};

class CAutomationFactory : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.talvern.Sendra2.Factory")
public:
    // How long a starting sendra may take to put its object on the bus.
    static constexpr std::chrono::milliseconds kStartTimeout{30000};
    // An idle factory ends; the bus starts it again when a client asks.
    static constexpr std::chrono::milliseconds kIdleExit{10000};
    using Limits = AutomationLimits;

    explicit CAutomationFactory(QString sendraPath,
                                std::chrono::milliseconds startTimeout = kStartTimeout,
                                std::chrono::milliseconds idleExit = kIdleExit,
                                QObject* parent = nullptr, Limits limits = {});
    // Servers still running go on without their factory.
    ~CAutomationFactory() override;

public slots:
    // Starts a server for the caller; answers with the server's unique bus name.
    QString CreateInstance();
    // Called by a started server once its object is on the bus.
    void ServerReady();

signals:
    // No client waits and no server runs.
    void idle();

private:
    struct Server {
        QProcess* process = nullptr;
        // The client's call while the server starts; type Invalid once it was answered.
        QDBusMessage request;
        QDBusConnection connection{QString()};
        QTimer* timer = nullptr;
        // The unique bus name of the client the server was started for, and its process
        // (0 when the bus did not tell).
        QString client;
        qint64 clientPid = 0;
    };
    void fail(qint64 pid, const QString& text);
    void ended(qint64 pid, int exitCode, bool crashed);
    void idleCheck();

    QString m_sendra;
    std::chrono::milliseconds m_startTimeout;
    Limits m_limits;
    std::map<qint64, Server> m_servers;
    QTimer m_idle;
};
