#include "sendra/window/AutomationServer.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>

#include "platform/FileSystem.h"
#include "sendra/SendraApp.h"
#include "sendra/log/CLogSystem.h"
#include "sendra/window/SendraDlg.h"
#include "sendra/window/SendraDlgAutoProxy.h"

namespace sendra {
namespace {

constexpr const char* kFactoryProgram = "sendra-automation";
constexpr int kBusCheckMs = 1000;
constexpr qint64 kMaxServiceFileLine = 8192;
constexpr int kDialogSweepMs = 100;

QString serviceFileName() {
    return QLatin1String(kFactoryService) + QStringLiteral(".service");
}

QString perUserServiceDirectory() {
    return QString::fromStdString(platform::userDataDirectory()) +
           QStringLiteral("/dbus-1/services");
}

// The key of a service file's group, or an empty text.
QString serviceFileValue(const QString& path, const QString& key) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray prefix = key.toUtf8() + '=';
    while (!file.atEnd()) {
        const QByteArray line = file.readLine(kMaxServiceFileLine).trimmed();
        if (line.startsWith(prefix)) return QString::fromUtf8(line.mid(prefix.size())).trimmed();
    }
    return {};
}

// A service file's value with its escapes undone; an empty text for an escape the bus
// does not take (it ignores such a file).
QString unescapeValue(const QString& value) {
    QString out;
    for (int i = 0; i < value.size(); ++i) {
        if (value[i] != QLatin1Char('\\')) {
            out += value[i];
            continue;
        }
        if (++i == value.size()) return {};
        switch (value[i].unicode()) {
            case '\\':
                out += QLatin1Char('\\');
                break;
            case 's':
                out += QLatin1Char(' ');
                break;
            case 't':
                out += QLatin1Char('\t');
                break;
            case 'n':
                out += QLatin1Char('\n');
                break;
            case 'r':
                out += QLatin1Char('\r');
                break;
            default:
                return {};
        }
    }
    return out;
}

// The first word of an Exec value as the bus splits it (the shell's quoting rules).
QString firstExecWord(const QString& exec) {
    QString word;
    QChar quote;
    for (int i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (quote == QLatin1Char('\'')) {
            if (c == quote)
                quote = QChar();
            else
                word += c;
        } else if (quote == QLatin1Char('"')) {
            if (c == quote) {
                quote = QChar();
            } else if (c == QLatin1Char('\\') && i + 1 < exec.size() &&
                       QStringLiteral("$`\"\\").contains(exec[i + 1])) {
                word += exec[++i];
            } else {
                word += c;
            }
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
        } else if (c == QLatin1Char('\\') && i + 1 < exec.size()) {
            word += exec[++i];
        } else if (c.isSpace()) {
            if (!word.isEmpty()) break;
        } else {
            word += c;
        }
    }
    return word;
}

}  // namespace

QStringList ServiceSearchPath() {
    QStringList dirs;
    const auto add = [&dirs](const QString& base) {
        if (base.isEmpty() || !QDir::isAbsolutePath(base)) return;
        const QString dir = QDir::cleanPath(base + QStringLiteral("/dbus-1/services"));
        if (!dirs.contains(dir)) dirs << dir;
    };
    // The bus's standard session directories, in its order, then the directory of the
    // bus's own installation.
    add(qEnvironmentVariable("XDG_RUNTIME_DIR"));
    add(QString::fromStdString(platform::userDataDirectory()));
    QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dataDirs.isEmpty()) dataDirs = QStringLiteral("/usr/local/share:/usr/share");
    for (const QString& base : dataDirs.split(QLatin1Char(':'), Qt::SkipEmptyParts)) add(base);
    add(QStringLiteral("/usr/share"));
    return dirs;
}

QString ServiceFileFor(const QStringList& searchPath) {
    // The bus goes by the Name key, but a file named after the service is the usual place:
    // looked for everywhere before any directory's files are read.
    for (const QString& dir : searchPath) {
        const QString usual = dir + QLatin1Char('/') + serviceFileName();
        if (QFileInfo::exists(usual)) return usual;
    }
    for (const QString& dir : searchPath) {
        const QFileInfoList files =
            QDir(dir).entryInfoList({QStringLiteral("*.service")}, QDir::Files | QDir::Readable);
        for (const QFileInfo& file : files) {
            if (serviceFileValue(file.filePath(), QStringLiteral("Name")) ==
                QLatin1String(kFactoryService)) {
                return file.filePath();
            }
        }
    }
    return {};
}

QString QuoteExecWord(const QString& word) {
    // Single quotes take everything literally but the quote itself, which is closed,
    // escaped and opened again.
    QString quoted = word;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

bool IsPrivateProgram(const QString& path) {
    return platform::isPrivateFile(QFile::encodeName(path).toStdString());
}

QString FactoryServiceFile(const QString& factoryPath) {
    // Two layers read Exec: the service file's own escapes (only \\, \s, \t, \n, \r; any
    // other makes the bus drop the whole file), then the shell-like split.
    QString exec = QuoteExecWord(factoryPath);
    exec.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return QStringLiteral("[D-BUS Service]\nName=%1\nExec=%2\n")
        .arg(QLatin1String(kFactoryService), exec);
}

bool WriteServiceFileIfMissing(const QString& programDirectory) {
    if (platform::userDataDirectory().empty()) return false;
    const QString perUserDir = perUserServiceDirectory();
    const QString perUser = perUserDir + QLatin1Char('/') + serviceFileName();
    // A file that a start of ours left for a factory that is gone (a deleted build tree), or
    // whose path somebody else can now occupy, would shadow any other and run whatever
    // sits there: it goes.
    if (QFileInfo::exists(perUser)) {
        const QString named =
            firstExecWord(unescapeValue(serviceFileValue(perUser, QStringLiteral("Exec"))));
        const bool ours = QFileInfo(named).fileName() == QLatin1String(kFactoryProgram);
        if (ours && !(IsPrivateProgram(named) && QFileInfo(named).isExecutable())) {
            if (QFile::remove(perUser))
                LogLine(2, "Automation service removed: " + perUser.toStdString());
        }
    }
    const QString factory =
        QFileInfo(QDir(programDirectory).absoluteFilePath(QLatin1String(kFactoryProgram)))
            .canonicalFilePath();
    if (factory.isEmpty() || !QFileInfo(factory).isExecutable()) return false;
    if (!ServiceFileFor(ServiceSearchPath()).isEmpty()) return false;
    // A line break cannot be written in the file; the bus could not read it back.
    for (const QChar c : factory) {
        if (c.category() == QChar::Other_Control) return false;
    }
    if (!IsPrivateProgram(factory)) {
        LogLine(1,
                "Automation service not registered: others may write to " + factory.toStdString());
        return false;
    }
    if (!QDir().mkpath(perUserDir)) return false;
    QSaveFile file(perUser);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write(FactoryServiceFile(factory).toUtf8());
    if (!file.commit()) return false;
    LogLine(2, "Automation service registered: " + perUser.toStdString());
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
    server->m_window = &window;
    server->m_proxy = std::make_unique<CSendraDlgAutoProxy>(&window, client);
    server->m_proxy->SetCloseWindowOnRelease(true);
    if (!bus.registerVirtualObject(QLatin1String(CSendraDlgAutoProxy::kObjectPath),
                                   server->m_proxy.get())) {
        LogLine(1, "Automation: the object could not be registered");
        return nullptr;
    }
    auto* watcher = new QDBusServiceWatcher(
        client, bus, QDBusServiceWatcher::WatchForUnregistration, server.get());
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
    bus.call(QDBusMessage::createMethodCall(
                 QLatin1String(kFactoryService), QLatin1String(kFactoryPath),
                 QLatin1String(kFactoryInterface), QStringLiteral("ServerReady")),
             QDBus::NoBlock);
    // A client that went away while this process started is not watched any more.
    if (!bus.interface()->isServiceRegistered(client).value()) {
        QMetaObject::invokeMethod(
            self, [self] { self->release(); }, Qt::QueuedConnection);
    }
    return server;
}

void AutomationServer::release() {
    if (!m_proxy) return;
    LogLine(1, "Automation client gone");
    QDBusConnection::sessionBus().unregisterObject(QLatin1String(CSendraDlgAutoProxy::kObjectPath));
    // Nobody is left to answer a dialog or a box, and the window cannot end while one runs
    // its own loop: every one open now, and any that the unwinding opens, is cancelled.
    QWidget* window = m_window;
    const auto closeDialogs = [window] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QDialog*>(top);
            if (dialog && dialog != window && dialog->isVisible()) dialog->reject();
        }
    };
    closeDialogs();
    auto* sweep = new QTimer(this);
    connect(sweep, &QTimer::timeout, this, closeDialogs);
    sweep->start(kDialogSweepMs);
    m_proxy.reset();
}

AutomationServer::~AutomationServer() {
    if (m_proxy) {
        m_proxy->SetCloseWindowOnRelease(false);
        QDBusConnection::sessionBus().unregisterObject(
            QLatin1String(CSendraDlgAutoProxy::kObjectPath));
        m_proxy.reset();
    }
}

}  // namespace sendra
