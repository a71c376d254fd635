// The window side of start-up: the display, the message boxes and the main window.

#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QThread>

#include "platform/Signals.h"
#include "sendra/MainWindowHook.h"
#include "sendra/xfer/MessageBox.h"
#include "sendra/SendraApp.h"
#include "sendra/VersionInfo.h"
#include "sendra/window/AutomationServer.h"
#include "sendra/window/SendraDlg.h"
#include "sendra/worker/ThreadException.h"

namespace sendra {
namespace {

int defaultAnswer(unsigned style) {
    switch (style & 0x0F) {
        case MB_OKCANCEL:
            return IDOK;
        case MB_YESNO:
            return IDYES;
        default:
            return IDOK;
    }
}

QMessageBox::Icon iconOf(unsigned style) {
    switch (style & 0xF0) {
        case MB_ICONSTOP:
            return QMessageBox::Critical;
        case MB_ICONQUESTION:
            return QMessageBox::Question;
        case MB_ICONEXCLAMATION:
            return QMessageBox::Warning;
        case MB_ICONINFORMATION:
            return QMessageBox::Information;
        default:
            return QMessageBox::NoIcon;
    }
}

int runBox(const std::string& text, unsigned style) {
    QMessageBox box(iconOf(style), QString::fromUtf8(kProductName.data()),
                    QString::fromStdString(text), QMessageBox::NoButton,
                    QApplication::activeWindow());
    switch (style & 0x0F) {
        case MB_OKCANCEL:
            box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
            break;
        case MB_YESNO:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            break;
        default:
            box.setStandardButtons(QMessageBox::Ok);
            break;
    }
    switch (box.exec()) {
        case QMessageBox::Cancel:
            return IDCANCEL;
        case QMessageBox::Yes:
            return IDYES;
        case QMessageBox::No:
            return IDNO;
        default:
            return IDOK;
    }
}

// Boxes on the window's thread. Without a display nobody could answer one: the text goes
// to standard error and the box's default answer is taken. A box asked for on another
// thread is shown later on the window's thread (that thread may be waiting for the
// asking one), and the asker gets the default answer at once.
class QtMessageBoxHandler : public IMessageBoxHandler {
public:
    explicit QtMessageBoxHandler(bool headless) : m_headless(headless) {}

    int show(const std::string& text, unsigned style) override {
        if (m_headless) {
            WriteMessageToStandardError(text);
            return defaultAnswer(style);
        }
        if (QThread::currentThread() != qApp->thread()) {
            QMetaObject::invokeMethod(qApp, [text, style] { runBox(text, style); },
                                      Qt::QueuedConnection);
            return defaultAnswer(style);
        }
        return runBox(text, style);
    }

private:
    bool m_headless;
};

// The offscreen display warns that it cannot pass size hints to a window manager it does
// not have; that is no news for the user.
QtMessageHandler g_previousHandler = nullptr;
void messageFilter(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.contains(QStringLiteral("propagateSizeHints"))) return;
    if (g_previousHandler) g_previousHandler(type, context, message);
}

class QtMainWindowHost : public MainWindowHost {
public:
    QtMainWindowHost(CSendraApp& app, int& argc, char** argv) {
        // A program started without any display still runs its job (and says on stderr
        // what it would have shown).
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") &&
            qEnvironmentVariableIsEmpty("DISPLAY") &&
            qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        g_previousHandler = qInstallMessageHandler(messageFilter);
        m_application = std::make_unique<QApplication>(argc, argv);
        QApplication::setApplicationName(QStringLiteral("sendra"));
        QApplication::setApplicationVersion(QString::fromUtf8(kProductVersion.data()));
        QApplication::setQuitOnLastWindowClosed(false);
        m_headless = QGuiApplication::platformName() == QStringLiteral("offscreen");
        m_boxes = std::make_unique<QtMessageBoxHandler>(m_headless);
        SetMessageBoxHandler(m_boxes.get());
        CThreadException::SetReporter(
            [](const std::string& message) { ShowMessageBox(message, MB_OK | MB_ICONSTOP); });
        const bool headless = m_headless;
        app.SetMainWindowRunner([headless](MainWindowStart& start) {
            // Taken before the window opens: a signal during its opening waits in the pipe.
            const int signalFd = platform::terminationFd();
            CSendraDlg window(start);
            window.SetHeadless(headless);
            std::unique_ptr<QSocketNotifier> signalWatch;
            if (signalFd >= 0) {
                signalWatch = std::make_unique<QSocketNotifier>(signalFd, QSocketNotifier::Read);
                QSocketNotifier* notifier = signalWatch.get();
                QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window, notifier] {
                    // The pipe stays readable; one end is enough. A second signal ends a
                    // shut-down that hangs.
                    notifier->setEnabled(false);
                    platform::restoreDefaultTermination();
                    window.EndOnSignal(platform::caughtTerminationSignal());
                });
            }
            const auto automation = AutomationServer::Start(start.app, window);
            // Not exec(): a hidden window (an automation client holds it) must go on
            // running; only the window's end ends the loop.
            QEventLoop loop;
            QObject::connect(&window, &QDialog::finished, &loop, &QEventLoop::quit);
            window.setModal(true);
            window.show();
            loop.exec();
            return window.ExitCode();
        });
        app.SetAutomationRegistrar([](CSendraApp& started, bool byAutomation) {
            if (!byAutomation) {
                WriteServiceFileIfMissing(QString::fromStdString(started.ProgramDirectory()));
            }
        });
    }

    ~QtMainWindowHost() override {
        SetMessageBoxHandler(nullptr);
        CThreadException::SetReporter(nullptr);
    }

private:
    std::unique_ptr<QApplication> m_application;
    std::unique_ptr<QtMessageBoxHandler> m_boxes;
    bool m_headless = false;
};

}  // namespace

std::unique_ptr<MainWindowHost> InstallMainWindow(CSendraApp& app, int& argc, char** argv) {
    return std::make_unique<QtMainWindowHost>(app, argc, argv);
}

}  // namespace sendra
