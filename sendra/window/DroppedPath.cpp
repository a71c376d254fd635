#include "sendra/window/DroppedPath.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>
#include <QUrl>

#include "sendra/PathRules.h"
#include "sendra/SendraSettings.h"

namespace sendra {
namespace {

// The target of a desktop entry of type Link, or "" when it is none or not a local file.
std::string desktopLinkTarget(const QString& path) {
    QSettings entry(path, QSettings::IniFormat);
    entry.beginGroup(QStringLiteral("Desktop Entry"));
    if (entry.value(QStringLiteral("Type")).toString() != QStringLiteral("Link")) return {};
    const QUrl url(entry.value(QStringLiteral("URL")).toString());
    if (url.isLocalFile()) return url.toLocalFile().toStdString();
    if (url.scheme().isEmpty() && !url.path().isEmpty()) return url.path().toStdString();
    return {};
}

}  // namespace

std::string ResolveDroppedPath(const std::string& path) {
    const QString name = QString::fromStdString(path);
    std::string resolved = path;
    if (name.endsWith(QStringLiteral(".desktop"))) {
        const std::string target = desktopLinkTarget(name);
        if (!target.empty()) resolved = target;
    }
    const QFileInfo info(QString::fromStdString(resolved));
    if (info.isSymLink()) {
        const QString target = info.canonicalFilePath();
        if (!target.isEmpty()) resolved = target.toStdString();
    }
    return resolved;
}

std::vector<std::string> ChooseFilesToSend(QWidget* parent, const WindowSettings& values,
                                           HistoryLists& history) {
    QFileDialog dialog(parent, QStringLiteral("Send File"));
    dialog.setObjectName(QStringLiteral("SendFileDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setNameFilter(QStringLiteral("All Files (*)"));
    if (!values.fileName.empty()) {
        const QFileInfo last(QString::fromStdString(values.fileName));
        dialog.setDirectory(last.absolutePath());
        dialog.selectFile(last.fileName());
    }
    QStringList folders;
    for (const std::string& folder : history.pathNames.Entries()) {
        folders << QString::fromStdString(folder);
    }
    dialog.setHistory(folders);
    if (dialog.exec() != QDialog::Accepted) return {};
    std::vector<std::string> chosen;
    for (const QString& file : dialog.selectedFiles()) {
        chosen.push_back(file.toStdString());
        history.pathNames.AddPath(DirectoryOf(file.toStdString()));
    }
    return chosen;
}

}  // namespace sendra
