#pragma once
// What a dropped name stands for, and the send dialog.

#include <string>
#include <vector>

class QWidget;

namespace sendra {

struct WindowSettings;
struct HistoryLists;

// A desktop link (a ".desktop" file of type Link pointing at a local file) and a symbolic
// link are replaced by what they point to; a link that cannot be followed keeps the name.
std::string ResolveDroppedPath(const std::string& path);

// Opens the send dialog (several files, "All Files", starting at the last chosen file's
// folder, with the folder history); the chosen files, none when cancelled.
std::vector<std::string> ChooseFilesToSend(QWidget* parent, const WindowSettings& values,
                                           HistoryLists& history);

}  // namespace sendra
