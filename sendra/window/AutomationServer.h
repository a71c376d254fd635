#pragma once
// sendra as an automation server on the session bus.
//
// An interactive start writes the user's D-Bus service file of the factory when it is
// missing, so that clients find the factory (the analogue of registering the class).
//
// A start by the factory ("sendra -Automation", the client's unique bus name in
// SENDRA_AUTOMATION_CLIENT) exports the automation object for that client only, tells the
// factory that it is ready, and watches the client: when the client leaves the bus, the
// object goes away and the window closes with it.

#include <QObject>
#include <QString>
#include <memory>

namespace sendra {

class CSendraApp;
class CSendraDlg;
class CSendraDlgAutoProxy;

inline constexpr const char* kFactoryService = "com.talvern.Sendra2";
inline constexpr const char* kFactoryPath = "/com/talvern/Sendra2";
inline constexpr const char* kFactoryInterface = "com.talvern.Sendra2.Factory";
inline constexpr const char* kClientVariable = "SENDRA_AUTOMATION_CLIENT";

// The service file's text for a factory at factoryPath.
QString FactoryServiceFile(const QString& factoryPath);
// Writes $XDG_DATA_HOME/dbus-1/services/com.talvern.Sendra2.service when it is missing and
// the factory exists next to the program; false when nothing was written.
bool WriteServiceFileIfMissing(const QString& programDirectory);

class AutomationServer : public QObject {
    Q_OBJECT
public:
    // nullptr when the program was not started by a client (or without a session bus).
    static std::unique_ptr<AutomationServer> Start(CSendraApp& app, CSendraDlg& window);
    ~AutomationServer() override;

private:
    AutomationServer() = default;
    void release();

    std::unique_ptr<CSendraDlgAutoProxy> m_proxy;
};

}  // namespace sendra
