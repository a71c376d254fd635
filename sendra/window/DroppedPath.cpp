/*
 * Turns a dropped path into the file it stands for. A ".desktop" entry of type Link is replaced by
 * its local target, and a symbolic link is then replaced by its canonical path. In every other
 * case the path comes back unchanged.
 */
#include "sendra/window/DroppedPath.h"

#include <QFileInfo>
#include <QSettings>
#include <QUrl>


namespace sendra {
namespace {

// The target of a desktop entry of type Link, or "" when it is none or not a local file.
std::string desktopLinkTarget(const QString& path) {
    // The desktop entry is read as an INI file, and its keys are looked up inside the "Desktop
    // Entry" group.
    QSettings entry(path, QSettings::IniFormat);
    entry.beginGroup(QStringLiteral("Desktop Entry"));
    if (entry.value(QStringLiteral("Type")).toString() != QStringLiteral("Link")) return {};
    const QUrl url(entry.value(QStringLiteral("URL")).toString());
    if (url.isLocalFile()) return url.toLocalFile().toStdString();
    // A URL with no scheme, such as "/home/u/a.txt", is taken as a plain path.
    if (url.scheme().isEmpty() && !url.path().isEmpty()) return url.path().toStdString();
    return {};
}

}  // namespace

std::string ResolveDroppedPath(const std::string& path) {
    const QString name = QString::fromStdString(path);
    std::string resolved = path;
    // The suffix test is case-sensitive, so "X.DESKTOP" is left as it is.
    if (name.endsWith(QStringLiteral(".desktop"))) {
        const std::string target = desktopLinkTarget(name);
        if (!target.empty()) resolved = target;
    }
    const QFileInfo info(QString::fromStdString(resolved));
    // The check also applies to a link target taken from a desktop entry. A dangling link gives an
    // empty canonical path and stays unresolved.
    if (info.isSymLink()) {
        const QString target = info.canonicalFilePath();
        if (!target.isEmpty()) resolved = target.toStdString();
    }
    return resolved;
}

}  // namespace sendra
