#pragma once

#include "i18n/Prompts.h"

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace keyvane::view {

// Messages asked for by a worker thread, kept until the window's thread takes and shows them or the program
// drops them (at exit). The worker never waits for a box. A question cannot wait either: it is answered
// No at once and not kept.
class DeferredPrompts final : public i18n::Prompts {
public:
    void Show(std::string_view textKey, const std::vector<std::string>& args = {}) override;
    bool Ask(std::string_view textKey, const std::vector<std::string>& args = {}) override;

    using Messages = std::vector<std::pair<std::string, std::vector<std::string>>>;
    // The kept messages, in the order they were asked for; they are forgotten here.
    Messages Take();
    // Shows `messages` through `boxes`, one after the other.
    static void ShowAll(const Messages& messages, i18n::Prompts& boxes);

private:
    std::mutex m_lock;
    Messages m_messages;
};

} // namespace keyvane::view
