/*
 * Moves work onto the thread of a Qt object through Qt's queued invocation. Run and RunAndWait run
 * the work in place when already on that thread or when there is no context. Otherwise they fall
 * back to a queued or blocking-queued call. Post queues unless the context is null.
 */
#include "skin/GuiThread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace keyvane::skin {

namespace {

bool OnThreadOf(const QObject* context)
{
    return context == nullptr || QThread::currentThread() == context->thread();
}

} // namespace

void GuiThread::Post(const QObject* context, std::function<void()> work)
{
    if (context == nullptr) {
        work();
        return;
    }
    QMetaObject::invokeMethod(const_cast<QObject*>(context), std::move(work), Qt::QueuedConnection);
}

void GuiThread::Run(const QObject* context, std::function<void()> work)
{
    if (OnThreadOf(context)) {
        work();
        return;
    }
    Post(context, std::move(work));
}

void GuiThread::RunAndWait(const QObject* context, std::function<void()> work)
{
    if (OnThreadOf(context)) {
        work();
        return;
    }
    // Blocks the caller until the work has run, so the work may capture the caller's locals by
    // reference.
    QMetaObject::invokeMethod(const_cast<QObject*>(context), std::move(work), Qt::BlockingQueuedConnection);
}

const QObject* GuiThread::Application()
{
    return QCoreApplication::instance();
}

} // namespace keyvane::skin
