#pragma once

#include "i18n/Prompts.h"

#include <QObject>
#include <QPointer>

#include <atomic>
#include <memory>

namespace keyvane::app {

// Message boxes asked for by worker threads (the presence monitor's MAIN_DEFAULT_MATRIX_PROMPT) are shown on the
// window's thread: the caller waits, as it would for a modal box, until the user has answered. Close() (the exit
// sequence) releases every waiting worker at once, even while its box is still on screen, and drops the messages
// asked for afterwards (a question answered No), so a thread being stopped at exit never waits for a box.
class GuiThreadPrompts final : public i18n::Prompts {
public:
    GuiThreadPrompts(QObject& guiObject, i18n::Prompts& boxes);

    void Show(std::string_view textKey, const std::vector<std::string>& args = {}) override;
    bool Ask(std::string_view textKey, const std::vector<std::string>& args = {}) override;

    void Close();

private:
    struct Shared;
    bool run(std::string_view textKey, const std::vector<std::string>& args, bool question);

    QPointer<QObject> m_guiObject;
    i18n::Prompts& m_boxes;
    std::shared_ptr<Shared> m_shared;
};

} // namespace keyvane::app
