#pragma once

#include <QUrl>

#include <functional>

namespace keyvane::skin {

// Opens web pages and the help page with the desktop's handler. Tests replace the handler so that nothing is
// started; a failure to open is not reported to the user. Addresses come from skin files, so only web pages
// (http, https) and local HTML pages are handed on: anything else could make the desktop run a program.
class UrlOpener {
public:
    static bool IsAllowed(const QUrl& url);
    static bool Open(const QUrl& url);
    // Replaces the desktop's handler; an empty function restores it.
    static void SetHandler(std::function<bool(const QUrl&)> handler);
};

} // namespace keyvane::skin
