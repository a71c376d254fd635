#pragma once
// What a dropped name stands for.

#include <string>

namespace sendra {

// A desktop link (a ".desktop" file of type Link pointing at a local file) and a symbolic
// link are replaced by what they point to; a link that cannot be followed keeps the name.
std::string ResolveDroppedPath(const std::string& path);


}  // namespace sendra
