#pragma once

// Switching the keyboard's active profile: settles unsent edits (Apply them, or discard them by reloading the
// profile file), tells the keyboard the new profile and redraws the key buttons from the new profile's records.
// The working configuration holds all three profiles, so nothing new is loaded.
//
// Runs on the user-interface thread. A switch may be requested again while the question about unsent edits is
// on screen (the keyboard's own profile key); that second request switches without asking.

#include <filesystem>

namespace keyvane::device {
class CommandLink;
}

namespace keyvane::i18n {
class Prompts;
}

namespace keyvane::model {
class WorkingConfig;
}

namespace keyvane::transfer {

// What a switch needs from the windows.
class ProfileSwitchHost {
public:
    virtual ~ProfileSwitchHost() = default;
    // The key-setting and macro editor is open: switching is refused.
    virtual bool EditorOpen() const = 0;
    // The profile manager is open / its Apply control is enabled (it then has unsent changes of its own).
    virtual bool ManagerOpen() const { return false; }
    virtual bool ManagerApplyEnabled() const { return false; }
    // The main window's Apply: sends the pending changes to the profile still active.
    virtual void ApplyChanges() = 0;
    // With the profile manager open: tick row `profile` and disable its Apply control.
    virtual void ShowManagerProfile(int /*profile*/) {}
    // Redraw the key and G-key buttons from `profile`'s records. Called with the model lock held.
    virtual void RefreshKeyButtons(int profile) = 0;
    // Rebuild the list of profiles that shows which one is active.
    virtual void RefreshProfileList() {}
    // Reload the lighting state from the keyboard and show it (after following a change made on the keyboard).
    virtual void ReloadLighting() {}
};

class ProfileSwitcher {
public:
    // `profileFile` is the per-user profile file: it holds the configuration last applied or read from the
    // keyboard, which discarding edits returns to.
    ProfileSwitcher(model::WorkingConfig& config, i18n::Prompts& prompts, std::filesystem::path profileFile,
                    ProfileSwitchHost& host);

    // Switches to profile n (any n outside 0-2 is taken as 0). Refused, returning 0, while the editor is open
    // (PROFILE_SEELCT_PROMPT2). With unsent edits asks PROFILE_SELECT_PROMPT: Yes applies them first, No
    // reloads the profile file, losing the edits of all three profiles. Returns 1 once switched. When the
    // keyboard does not take the new profile, PROFILE_SWITCH_FAILED is shown, the view is redrawn from the
    // profile the keyboard still reports (or left as it was when it cannot be asked) and 0 is returned.
    int SwitchProfile(int n);

    // The keyboard reported that its profile was changed on the keyboard: reads the device information block and
    // switches to the profile in its byte 10, then reloads the lighting. Returns SwitchProfile's result, or 0
    // (nothing done) when the block cannot be read.
    int FollowKeyboardProfile(device::CommandLink& link);

    // True while PROFILE_SELECT_PROMPT is on screen.
    bool PromptOnScreen() const { return m_promptOnScreen; }

private:
    void discardEdits();

    model::WorkingConfig& m_config;
    i18n::Prompts& m_prompts;
    std::filesystem::path m_profileFile;
    ProfileSwitchHost& m_host;
    bool m_promptOnScreen = false;
};

} // namespace keyvane::transfer
