#pragma once
// sendra as an automation server on the session bus.
//
// An interactive start writes the user's D-Bus service file of the factory when the bus
// has none for the name, so that clients find the factory (the analogue of registering
// the class); never for a factory that others could replace.
//
// A start by the factory ("sendra -Automation", the client's unique bus name in
// SENDRA_AUTOMATION_CLIENT) exports the automation object for that client only, tells the
// factory that it is ready, and watches the client: when the client leaves the bus, the
// object goes away, every open dialog and box is cancelled and the window closes with it.

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

class QWidget;

namespace sendra {

class CSendraApp;
class CSendraDlg;
class CSendraDlgAutoProxy;

inline constexpr const char* kFactoryService = "com.talvern.Sendra2";
inline constexpr const char* kFactoryPath = "/com/talvern/Sendra2";
inline constexpr const char* kFactoryInterface = "com.talvern.Sendra2.Factory";
inline constexpr const char* kClientVariable = "SENDRA_AUTOMATION_CLIENT";

// The service file's text for a factory at factoryPath (quoted for the bus's Exec rules).
QString FactoryServiceFile(const QString& factoryPath);
// One word of an Exec line: single-quoted, as the bus splits the line the shell's way.
QString QuoteExecWord(const QString& word);
// The directories in which the session bus looks for service files, in its order.
QStringList ServiceSearchPath();
// The first service file for the factory's name in those directories, or an empty text.
QString ServiceFileFor(const QStringList& searchPath);
// True when the program and every directory above it belong to the user or the system and
// nobody else can write to them (a sticky one too: its free names are anybody's).
bool IsPrivateProgram(const QString& path);
// The user's service file, $XDG_DATA_HOME/dbus-1/services/com.talvern.Sendra2.service:
// first removes one that names a sendra-automation that is gone or no longer private,
// then writes one for the factory next to the program when no service file for the name
// is on the bus's search path and the factory is private; false when nothing was written.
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
    QWidget* m_window = nullptr;
};

}  // namespace sendra
