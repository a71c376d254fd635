// sendra-automation: the factory that the session bus starts for clients of
// "Sendra2.Application"; each client gets a sendra process of its own.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <cstdio>

#include "AutomationFactory.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr, "sendra-automation: no session bus\n");
        return 1;
    }
    const QString sendra = QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("sendra"));
    CAutomationFactory factory(sendra);
    QObject::connect(&factory, &CAutomationFactory::idle, &app, &QCoreApplication::quit);
    bus.registerObject(QStringLiteral("/com/talvern/Sendra2"), &factory, QDBusConnection::ExportAllSlots);
    if (!bus.registerService(QStringLiteral("com.talvern.Sendra2"))) {
        std::fprintf(stderr, "sendra-automation: the name com.talvern.Sendra2 is taken\n");
        return 1;
    }
    return app.exec();
}
