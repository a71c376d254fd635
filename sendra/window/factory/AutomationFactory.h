#pragma once
// CAutomationFactory: the activatable factory of sendra's automation object. Every client
// that asks gets a sendra process of its own ("sendra -Automation"), which serves that
// client only; the answer is the new process's unique bus name, sent once the process has
// registered its object and said so.

#include <QDBusContext>
#include <QDBusMessage>
#include <QObject>
#include <QTimer>
#include <map>

class CAutomationFactory : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.talvern.Sendra2.Factory")
public:
    explicit CAutomationFactory(QString sendraPath, QObject* parent = nullptr);

public slots:
    // Starts a server for the caller; answers with the server's unique bus name.
    QString CreateInstance();
    // Called by a started server once its object is on the bus.
    void ServerReady();

private:
    struct Pending {
        QDBusMessage request;
        QTimer* timer = nullptr;
    };
    void fail(qint64 pid, const QString& text);
    void idleCheck();

    QString m_sendra;
    std::map<qint64, Pending> m_pending;
    QTimer m_idle;
};
