/*
 * Lets through only http and https addresses with a host and local .html or .htm files, then hands
 * them to a replaceable handler or, when none is set, to QDesktopServices.
 */
#include "skin/UrlOpener.h"

#include <QDesktopServices>

#include <mutex>

namespace keyvane::skin {

namespace {
std::mutex g_mutex;
std::function<bool(const QUrl&)> g_handler;
} // namespace

bool UrlOpener::IsAllowed(const QUrl& url)
{
    if (!url.isValid() || url.isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return !url.host().isEmpty();
    if (scheme == QLatin1String("file")) {
        // Lowercased so that an extension such as .HTML also passes.
        const QString path = url.toLocalFile().toLower();
        return path.endsWith(QLatin1String(".html")) || path.endsWith(QLatin1String(".htm"));
    }
    return false;
}

bool UrlOpener::Open(const QUrl& url)
{
    // Copied under the lock and called outside it, so a handler that calls SetHandler does not
    // deadlock.
    std::function<bool(const QUrl&)> handler;
    {
        std::lock_guard lock(g_mutex);
        handler = g_handler;
    }
    if (!IsAllowed(url))
        return false;
    if (handler)
        return handler(url);
    return QDesktopServices::openUrl(url);
}

void UrlOpener::SetHandler(std::function<bool(const QUrl&)> handler)
{
    std::lock_guard lock(g_mutex);
    g_handler = std::move(handler);
}

} // namespace keyvane::skin
