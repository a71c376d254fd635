/*
 * Computes where a form is centred and formats the build label; the version comes from the
 * DOCKTUNE_VERSION_* macros, which are all 0 when the build defines none.
 */
#include "docktune/core/FormLayout.h"

#include <cstdio>

#ifndef DOCKTUNE_VERSION_MAJOR
#define DOCKTUNE_VERSION_MAJOR 0
#define DOCKTUNE_VERSION_MINOR 0
#define DOCKTUNE_VERSION_PATCH 0
#endif

namespace docktune {

Point CentredPosition(int screenWidth, int screenHeight, int formWidth, int formHeight) {
    // Integer division truncates: a 1920 by 1080 screen and a 421 by 360 form give (749, 360), and
    // a form wider than the screen gets a negative x.
    return {(screenWidth - formWidth) / 2, (screenHeight - formHeight) / 2};
}

std::string BuildLabel(int major, int minor, int revision) {
    char text[64];
    std::snprintf(text, sizeof text, "Build %02d.%03d.%03d", major, minor, revision);
    return text;
}

std::string ProgramBuildLabel() {
    return BuildLabel(DOCKTUNE_VERSION_MAJOR, DOCKTUNE_VERSION_MINOR, DOCKTUNE_VERSION_PATCH);
}

}  // namespace docktune
