#pragma once

#include <QObject>

#include <functional>

namespace keyvane::skin {

// The one way code on any thread gets work done on the thread of a Qt object (in practice the window's thread).
// Without an object (no application yet, or it has gone) the work runs where it was asked for.
class GuiThread {
public:
    // Queues `work` on the thread of `context`, even when called on that thread: it runs once the caller has
    // returned to the event loop. Dropped if `context` is destroyed first.
    static void Post(const QObject* context, std::function<void()> work);

    // Runs `work` now when called on the thread of `context`, else queues it there and returns.
    static void Run(const QObject* context, std::function<void()> work);

    // Runs `work` on the thread of `context` and returns when it has run. Called on that thread it runs at once,
    // since waiting for its own queue would never return.
    static void RunAndWait(const QObject* context, std::function<void()> work);

    // The application object, the usual context for work that belongs to no window.
    static const QObject* Application();
};

} // namespace keyvane::skin
