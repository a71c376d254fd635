/*
 * Converts a "description|pattern|...||" text into description-pattern pairs, and those pairs into
 * Qt's name-filter strings. It also picks a default extension from the first pattern.
 */
#include "sendra/ui/FileFilter.h"

#include <QString>

namespace sendra {

QStringList QtNameFilters(const FileFilter& filter) {
    QStringList out;
    for (const auto& [description, pattern] : filter) {
        QStringList patterns;
        for (const QString& one :
             QString::fromStdString(pattern).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QString trimmed = one.trimmed();
            // Example: " *.exe ; *.*" gives "*.exe *", so the entry reads "Programs (*.exe *)".
            patterns << (trimmed == QLatin1String("*.*") ? QStringLiteral("*") : trimmed);
        }
        out << QStringLiteral("%1 (%2)").arg(QString::fromStdString(description),
                                             patterns.join(QLatin1Char(' ')));
    }
    return out;
}

std::string DefaultExtension(const FileFilter& filter) {
    if (filter.empty()) return {};
    const std::string& pattern = filter.front().second;
    const std::size_t dot = pattern.find('.');
    if (dot == std::string::npos) return {};
    // Example: "*.html" gives "htm". For "*.c;*.h" the three characters "c;*" are cut at ';' to
    // "c". "*.*" leaves "*", and so no extension.
    std::string extension = pattern.substr(dot + 1, 3);
    extension = extension.substr(0, extension.find(';'));
    if (extension.find_first_of("*?") != std::string::npos) return {};
    return extension;
}

FileFilter ParseFilterText(const std::string& text) {
    FileFilter out;
    std::vector<std::string> parts;
    std::size_t start = 0;
    // The <= lets a trailing '|' add one last empty part: "a|b||" splits into "a", "b", "", "".
    while (start <= text.size()) {
        const std::size_t bar = text.find('|', start);
        const std::size_t end = bar == std::string::npos ? text.size() : bar;
        parts.push_back(text.substr(start, end - start));
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    // Parts are taken two at a time, so an odd last part is dropped. An empty description stops
    // the loop: "a|b||c|d" yields only (a, b).
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].empty()) break;  // "||" ends the list
        out.emplace_back(parts[i], parts[i + 1]);
    }
    return out;
}

}  // namespace sendra
