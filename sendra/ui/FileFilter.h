#pragma once
// File-type filters of sendra's file dialogs: pairs of description and pattern, the
// pattern a ';'-separated list ("*.exe;*.com").

#include <QStringList>
#include <string>
#include <utility>
#include <vector>

namespace sendra {

using FileFilter = std::vector<std::pair<std::string, std::string>>;

// The filter in Qt's form, one "description (patterns)" entry per pair. "*.*" means every
// file, also one without a dot, as users of the filter expect.
QStringList QtNameFilters(const FileFilter& filter);

// The default extension: the first pattern's text after its first "." (up to 3
// characters); none when that holds a wildcard.
std::string DefaultExtension(const FileFilter& filter);

// A filter in the "description|pattern|description|pattern||" form.
FileFilter ParseFilterText(const std::string& text);

}  // namespace sendra
