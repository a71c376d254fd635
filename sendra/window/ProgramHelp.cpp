#include "sendra/window/ProgramHelp.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

#include "platform/ProgramPath.h"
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
    LogLine(2, "Help: " + url.toString().toStdString());
    QDesktopServices::openUrl(url);
}

}  // namespace sendra
