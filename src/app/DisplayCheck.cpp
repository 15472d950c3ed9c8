#include "app/DisplayCheck.h"

#include <cstdlib>

namespace keyvane::app {

namespace {

std::string_view variable(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::string_view(value) : std::string_view();
}

// The platforms that need a display server: X11 and Wayland (with any of its shells' suffixes).
bool needsDisplayServer(std::string_view platform)
{
    return platform.starts_with("xcb") || platform.starts_with("wayland");
}

} // namespace

DisplayEnvironment DisplayEnvironment::FromProcess()
{
    return {variable("QT_QPA_PLATFORM"), variable("DISPLAY"), variable("WAYLAND_DISPLAY")};
}

std::string MissingDisplay(const DisplayEnvironment& environment)
{
    if (!environment.x11Display.empty() || !environment.waylandDisplay.empty())
        return {};
    // A platform list is tried in order: one entry that needs no display server is enough.
    std::string_view rest = environment.platform;
    bool serverOnly = true;
    while (!rest.empty()) {
        const std::size_t end = rest.find(';');
        const std::string_view entry = rest.substr(0, end);
        if (!entry.empty() && !needsDisplayServer(entry))
            serverOnly = false;
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    if (!serverOnly)
        return {};
    return "no display to show the window on: neither DISPLAY nor WAYLAND_DISPLAY is set";
}

} // namespace keyvane::app
