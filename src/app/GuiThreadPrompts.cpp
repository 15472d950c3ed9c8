#include "app/GuiThreadPrompts.h"

#include <QMetaObject>
#include <QThread>

#include <string>

namespace keyvane::app {

bool GuiThreadPrompts::run(std::string_view textKey, const std::vector<std::string>& args, bool question)
{
    QObject* gui = m_guiObject.data();
    if (gui == nullptr || m_closed.load()) {
        return false;
    }
    auto box = [this, question](std::string_view key, const std::vector<std::string>& values) {
        if (question) {
            return m_boxes.Ask(key, values);
        }
        m_boxes.Show(key, values);
        return false;
    };
    if (QThread::currentThread() == gui->thread()) {
        return box(textKey, args);
    }
    bool answer = false;
    const std::string key(textKey);
    QMetaObject::invokeMethod(
        gui,
        [this, &answer, &key, &args, &box] {
            if (!m_closed.load()) {
                answer = box(key, args);
            }
        },
        Qt::BlockingQueuedConnection);
    return answer;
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
