/*
 * Shows message boxes for callers on any thread. On the GUI object's own thread it calls the
 * wrapped boxes directly. From any other thread it posts the box to that thread, then blocks on a
 * condition variable until the box reports its answer or Close() sets the shared closed flag.
 * Shared and each Box are held by shared_ptr, so the posted call can still finish after the
 * waiting worker has returned.
 */
#include "app/GuiThreadPrompts.h"

#include "skin/GuiThread.h"

#include <QThread>

#include <condition_variable>
#include <mutex>
#include <string>

namespace keyvane::app {

// What a waiting worker and the window's thread share: it outlives both sides of one box.
struct GuiThreadPrompts::Shared {
    std::mutex mutex;
    std::condition_variable changed;
    bool closed = false;
};

GuiThreadPrompts::GuiThreadPrompts(QObject& guiObject, i18n::Prompts& boxes)
    : m_guiObject(&guiObject), m_boxes(boxes), m_shared(std::make_shared<Shared>())
{}

void GuiThreadPrompts::Close()
{
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->closed = true;
    }
    m_shared->changed.notify_all();
}

bool GuiThreadPrompts::run(std::string_view textKey, const std::vector<std::string>& args, bool question)
{
    QObject* gui = m_guiObject.data();
    {
        std::lock_guard lock(m_shared->mutex);
        // A destroyed GUI object (the QPointer is null) or a closed instance answers false, which
        // is No, without showing anything.
        if (gui == nullptr || m_shared->closed) {
            return false;
        }
    }
    // A caller on the GUI thread must not wait: the posted call would only run once this thread
    // returns to its event loop.
    if (QThread::currentThread() == gui->thread()) {
        if (question) {
            return m_boxes.Ask(textKey, args);
        }
        m_boxes.Show(textKey, args);
        return false;
    }

    struct Box {
        bool done = false;
        bool answer = false;
    };
    auto box = std::make_shared<Box>();
    std::shared_ptr<Shared> shared = m_shared;
    i18n::Prompts& boxes = m_boxes;
    // The key is copied because the posted call runs later and the view may no longer be valid by
    // then.
    const std::string key(textKey);
    skin::GuiThread::Post(gui, [shared, box, &boxes, key, args, question] {
        {
            std::lock_guard lock(shared->mutex);
            // A box posted before Close() but reached only after it is skipped; its waiter has
            // already returned false.
            if (shared->closed) {
                return;
            }
        }
        bool answer = false;
        if (question) {
            answer = boxes.Ask(key, args);
        } else {
            boxes.Show(key, args);
        }
        {
            std::lock_guard lock(shared->mutex);
            box->done = true;
            box->answer = answer;
        }
        shared->changed.notify_all();
    });

    std::unique_lock lock(m_shared->mutex);
    // Close() arriving first leaves done false, so the result is false even if the box later
    // finishes.
    m_shared->changed.wait(lock, [&] { return box->done || m_shared->closed; });
    return box->done && box->answer;
}

void GuiThreadPrompts::Show(std::string_view textKey, const std::vector<std::string>& args)
{
    (void)run(textKey, args, false);
}

bool GuiThreadPrompts::Ask(std::string_view textKey, const std::vector<std::string>& args)
{
    return run(textKey, args, true);
}

} // namespace keyvane::app
