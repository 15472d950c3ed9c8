#include "transfer/ProfileSwitcher.h"

#include "device/CommandLink.h"
#include "i18n/Prompts.h"
#include "i18n/TextKeys.h"
#include "model/WorkingConfig.h"
#include "transfer/ProfileFile.h"

#include <array>
#include <mutex>
#include <string>
#include <utility>

namespace keyvane::transfer {

ProfileSwitcher::ProfileSwitcher(model::WorkingConfig& config, i18n::Prompts& prompts,
                                 std::filesystem::path profileFile, ProfileSwitchHost& host)
    : m_config(config), m_prompts(prompts), m_profileFile(std::move(profileFile)), m_host(host)
{}

int ProfileSwitcher::SwitchProfile(int n)
{
    if (n < 0 || n >= model::WorkingConfig::ProfileCount()) {
        n = 0;
    }
    if (m_host.EditorOpen()) {
        m_prompts.Show(i18n::keys::kProfileSeelctPrompt2);
        return 0;
    }
    const int before = m_config.CachedProfile();
    const bool unsent = m_config.IsChanged() || m_host.ManagerApplyEnabled();
    int result = 0;
    if (unsent && !m_promptOnScreen) {
        m_promptOnScreen = true;
        const bool apply = m_prompts.Ask(i18n::keys::kProfileSelectPrompt);
        m_promptOnScreen = false;
        if (apply) {
            m_host.ApplyChanges();
        } else {
            discardEdits();
        }
        result = m_config.SetCurrentProfile(n);
    } else {
        result = m_config.SetCurrentProfile(n);
        if (result == 1 && m_host.ManagerOpen()) {
            m_host.ShowManagerProfile(n);
        }
    }
    if (result != 1) {
        // The keyboard stays on the profile it had: say so, and show the profile it reports rather than the one
        // asked for. When it cannot even be asked, the view stays where it was.
        m_prompts.Show(i18n::keys::kProfileSwitchFailed, {std::to_string(n + 1)});
        const int reported = m_config.CurrentProfile();
        const int shown = reported != model::kNoProfile ? reported : before;
        if (shown != model::kNoProfile) {
            std::lock_guard lock(m_config.ModelLock());
            m_host.RefreshKeyButtons(shown);
        }
        m_host.RefreshProfileList();
        return 0;
    }
    {
        std::lock_guard lock(m_config.ModelLock());
        m_host.RefreshKeyButtons(n);
    }
    m_host.RefreshProfileList();
    return 1;
}

void ProfileSwitcher::discardEdits()
{
    m_config.MarkUnchanged();
    std::lock_guard lock(m_config.ModelLock());
    m_config.ReleaseTexts();
    m_config.ReleaseMacros();
    m_config.ReleaseBlock();
    LoadProfileFile(m_config, m_profileFile);
    if (!m_config.HasBlock()) {
        // Without a readable profile file there is nothing to return to; an empty configuration keeps the
        // editor and Apply working instead of leaving no assignment table at all.
        m_config.InstallEmptyConfig();
    }
}

int ProfileSwitcher::FollowKeyboardProfile(device::CommandLink& link)
{
    device::DeviceInfoBlock info{};
    if (link.ReadDeviceInfo(info) != 1) {
        return 0;
    }
    // The raw byte: SwitchProfile itself turns a number that names no profile into profile 0.
    const int switched = SwitchProfile(info[device::kActiveProfileByte]);
    m_host.ReloadLighting();
    return switched;
}

} // namespace keyvane::transfer
