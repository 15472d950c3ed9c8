/*
 * Test doubles for the device threads' window events and for user prompts. RecordingEvents turns
 * each DeviceEvents call into a text entry in one mutex-guarded log, and each notification usage
 * into an entry in a second list. Every addition wakes a condition variable, so a test thread can
 * block in WaitFor or WaitForUsage until a monitor thread has produced the expected events. The
 * onLoaded and onTrayIcon hooks run on the calling device thread before the matching entry is
 * logged. RecordingPrompts keeps the text keys of shown messages and questions in one list and
 * answers every question No.
 */
#pragma once

#include "device/DeviceEvents.h"
#include "i18n/Prompts.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace keyvane::device::test {

// Records every window event of the device threads, in order, as text ("loaded", "removed", "open", "lighting",
// "profile", "forget", "tray:141"); notifications go to their own list. Safe from any thread.
class RecordingEvents : public DeviceEvents {
public:
    // Runs inside ConnectionLoaded, on the monitor thread, before it returns.
    std::function<void()> onLoaded;

    void ConnectionLoaded() override
    {
        if (onLoaded) {
            // The hook runs before the lock is taken and before "loaded" is logged. It may
            // therefore call Log or Count itself, and a WaitFor("loaded") returns only after the
            // hook has finished.
            onLoaded();
        }
        add("loaded");
    }
    void Removed() override { add("removed"); }
    void OpenWindow() override { add("open"); }
    void ReloadLighting() override { add("lighting"); }
    void FollowProfileChange() override { add("profile"); }
    // Runs inside SetTrayIcon, before it returns.
    std::function<void(int iconId)> onTrayIcon;

    void SetTrayIcon(int iconId) override
    {
        if (onTrayIcon) {
            onTrayIcon(iconId);
        }
        // The icon id is part of the text, so each icon is counted separately, and a plain "tray"
        // matches none of these entries.
        add("tray:" + std::to_string(iconId));
    }
    void ForgetActiveProfile() override { add("forget"); }
    void NotificationReceived(std::uint16_t usage) override
    {
        std::lock_guard lock(m_mutex);
        m_usages.push_back(usage);
        // Wakes WaitForUsage; event waiters wake too but recheck only the log.
        m_changed.notify_all();
    }

    std::vector<std::string> Log() const
    {
        std::lock_guard lock(m_mutex);
        return m_log;
    }
    std::vector<std::uint16_t> Usages() const
    {
        std::lock_guard lock(m_mutex);
        return m_usages;
    }
    // Counts exact matches only.
    int Count(const std::string& event) const
    {
        std::lock_guard lock(m_mutex);
        int n = 0;
        for (const auto& e : m_log) {
            n += e == event ? 1 : 0;
        }
        return n;
    }
    // Waiters are not woken here, and entries logged before Clear no longer count toward a later
    // WaitFor.
    void Clear()
    {
        std::lock_guard lock(m_mutex);
        m_log.clear();
        m_usages.clear();
    }
    // Waits until `event` has been recorded at least `times` times.
    bool WaitFor(const std::string& event, int times = 1, std::chrono::milliseconds timeout = std::chrono::seconds(5))
    {
        std::unique_lock lock(m_mutex);
        // The predicate recounts the whole log under the lock on each wake, including entries
        // logged before the call. It is checked first, so an event already logged enough times
        // returns true at once; false means the timeout passed while the count was still short of
        // times.
        return m_changed.wait_for(lock, timeout, [&] {
            int n = 0;
            for (const auto& e : m_log) {
                n += e == event ? 1 : 0;
            }
            return n >= times;
        });
    }
    bool WaitForUsage(std::uint16_t usage, std::chrono::milliseconds timeout = std::chrono::seconds(5))
    {
        std::unique_lock lock(m_mutex);
        // True as soon as the usage is anywhere in the list, earlier entries included; false on
        // timeout.
        return m_changed.wait_for(lock, timeout, [&] {
            for (auto u : m_usages) {
                if (u == usage) {
                    return true;
                }
            }
            return false;
        });
    }

private:
    void add(std::string event)
    {
        std::lock_guard lock(m_mutex);
        m_log.push_back(std::move(event));
        m_changed.notify_all();
    }

    // mutable so the const readers can lock it.
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_log;
    std::vector<std::uint16_t> m_usages;
};

// Records the keys of the messages shown; questions are answered No.
class RecordingPrompts : public i18n::Prompts {
public:
    void Show(std::string_view textKey, const std::vector<std::string>&) override
    {
        std::lock_guard lock(m_mutex);
        m_shown.emplace_back(textKey);
    }
    bool Ask(std::string_view textKey, const std::vector<std::string>&) override
    {
        // Questions go into the same list as messages, so Shown cannot tell them apart, and they
        // are always answered false.
        std::lock_guard lock(m_mutex);
        m_shown.emplace_back(textKey);
        return false;
    }
    std::vector<std::string> Shown() const
    {
        std::lock_guard lock(m_mutex);
        return m_shown;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_shown;
};

} // namespace keyvane::device::test
