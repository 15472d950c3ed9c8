/*
 * Queues Show requests under a mutex so another thread can collect them with Take and replay them
 * with ShowAll; Ask is refused.
 */
#include "view/DeferredPrompts.h"

namespace keyvane::view {

void DeferredPrompts::Show(std::string_view textKey, const std::vector<std::string>& args)
{
    std::lock_guard lock(m_lock);
    m_messages.emplace_back(std::string(textKey), args);
}

bool DeferredPrompts::Ask(std::string_view, const std::vector<std::string>&)
{
    return false;
}

DeferredPrompts::Messages DeferredPrompts::Take()
{
    Messages messages;
    std::lock_guard lock(m_lock);
    // Swapping under the lock empties the queue and hands it out whole.
    messages.swap(m_messages);
    return messages;
}

void DeferredPrompts::ShowAll(const Messages& messages, i18n::Prompts& boxes)
{
    for (const auto& [key, args] : messages)
        boxes.Show(key, args);
}

} // namespace keyvane::view
