#pragma once

#include <string>
#include <string_view>

namespace keyvane::app {

// What decides whether the desktop program has a display to show its window on: Qt's platform choice and the
// display variables of the session.
struct DisplayEnvironment {
    std::string_view platform;       // QT_QPA_PLATFORM ("" when unset); may list fall-backs, separated by ';'
    std::string_view x11Display;     // DISPLAY
    std::string_view waylandDisplay; // WAYLAND_DISPLAY

    static DisplayEnvironment FromProcess();
};

// Empty when a display is there (or a platform that needs none was chosen, such as offscreen); else one line that
// says why there is none. Qt's platform plugins abort the process without a display; this is asked first.
std::string MissingDisplay(const DisplayEnvironment& environment);

} // namespace keyvane::app
