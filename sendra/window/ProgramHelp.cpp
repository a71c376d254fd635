/*
 * Finds the installed HTML manual and opens it, optionally at an anchor, with an external viewer
 * program. A missing manual gets an information box. A viewer that cannot be started or that exits
 * with a non-zero code gets a box naming the file's path.
 */
#include "sendra/window/ProgramHelp.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QUrl>

#include "platform/ProgramPath.h"
#include "platform/Spawn.h"
#include "sendra/log/CLogSystem.h"
#include "sendra/xfer/MessageBox.h"

namespace sendra {

std::string FindHelpFile(const std::string& programDirectory) {
    const std::string data = platform::dataDirectory(programDirectory).string();
    for (const std::string& candidate :
         {programDirectory + "help/index.html", data + "/help/index.html"}) {
        if (QFileInfo::exists(QString::fromStdString(candidate))) {
            return QFileInfo(QString::fromStdString(candidate)).canonicalFilePath().toStdString();
        }
    }
    return {};
}

void OpenProgramHelp(int context) {
    // Context 0 opens the manual at its start; context 42, for example, gives the anchor
    // context-42.
    OpenProgramHelpAt(context != 0 ? "context-" + std::to_string(context) : std::string());
}

void OpenProgramHelpAt(const std::string& anchor) {
    const std::string file =
        FindHelpFile(QCoreApplication::applicationDirPath().toStdString() + "/");
    if (file.empty()) {
        ShowMessageBox(
            "The help manual of Sendra is not installed.\n"
            "Run \"sendra --help\" in a terminal for the command line.",
            MB_ICONINFORMATION);
        return;
    }
    QUrl url = QUrl::fromLocalFile(QString::fromStdString(file));
    if (!anchor.empty()) url.setFragment(QString::fromStdString(anchor));
    const std::string target = url.toString(QUrl::FullyEncoded).toStdString();
    LogLine(2, "Help: " + target);
    // The desktop's opener is watched to its end: it fails (no browser, no desktop) after
    // it has started, and the user would otherwise see nothing at all.
    const auto noViewer = [file](const std::string& why) {
        LogLine(1, "Help not shown: " + std::string(kHelpViewer) + " " + why);
        ShowMessageBox("The help cannot be shown: " + std::string(kHelpViewer) + " " + why +
                           ".\nOpen the help file in a browser:\n" + file,
                       MB_ICONINFORMATION);
    };
    const platform::SpawnResult started =
        platform::spawnProgram({kHelpViewer, target}, [noViewer](int exitCode) {
            if (exitCode == 0) return;
            QCoreApplication* app = QCoreApplication::instance();
            if (!app) return;
            QMetaObject::invokeMethod(
                app,
                [noViewer, exitCode] {
                    // Codes of 128 and up are read as 128 plus a signal number, so 137 reports
                    // signal 9.
                    noViewer(exitCode >= 128
                                 ? "was ended by signal " + std::to_string(exitCode - 128)
                                 : "found no program to open it (exit code " +
                                       std::to_string(exitCode) + ")");
                },
                Qt::QueuedConnection);
        });
    // A failed start is reported at once; FileNotFound is worded as the viewer not being
    // installed.
    if (started.error != platform::err::Success) {
        noViewer(started.error == platform::err::FileNotFound ? "is not installed"
                                                              : "could not be started");
    }
}

}  // namespace sendra
