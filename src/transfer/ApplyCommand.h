#pragma once

// The main window's Apply and Default commands over the working configuration.

#include "model/DeviceImageContext.h"

#include <cstdint>
#include <functional>

namespace keyvane::transfer {

// The window's progress picture around an Apply. Both calls come from the thread that runs the Apply.
class ApplyProgress {
public:
    virtual ~ApplyProgress() = default;
    virtual void ApplyStarted() = 0;
    virtual void ApplyFinished() = 0;
};

// Apply: with unsent changes, under the model lock, saves the working configuration to the profile file (only
// when that file exists) and sends the snapshot for the current profile; when both succeed the configuration is
// marked unchanged. Without changes nothing is saved or sent. The progress hooks (optional) frame the whole
// command. True when the configuration was saved and sent.
bool ApplyChanges(model::DeviceImageContext& context, ApplyProgress* progress = nullptr);

// Apply in three steps, for a caller that sends on another thread while the window goes on:
//   PrepareApply (the window's thread) -> SendApplySnapshot (any thread) -> FinishApply (any thread).
// ApplyChanges is the three in a row under the model lock.

// What the first step did, for the last one.
struct ApplyTicket {
    bool pending = false;       // there were unsent changes: the file was written and the snapshot taken
    bool saved = false;         // the profile file was written
    bool snapshot = false;      // the snapshot was taken (nothing is sent without one)
    std::uint64_t revision = 0; // the revision of the working configuration the snapshot holds
    bool allProfiles = false;   // the snapshot holds all three profiles (Restore), not only the current one
};

// Without unsent changes does nothing (pending false). Otherwise, under the model lock, saves the working
// configuration to the profile file (only when that file exists) and takes the snapshot that the send will use,
// noting its revision. With `allProfiles` the snapshot holds the key tables of all three profiles, as Restore sends
// them.
ApplyTicket PrepareApply(model::DeviceImageContext& context, bool allProfiles = false);

// Sends the snapshot for the current profile, or all three (SendImages) under the send lock; needs no model lock. 1
// when everything was written, 0 when the ticket has no snapshot (nothing is sent) or the send failed.
int SendApplySnapshot(model::DeviceImageContext& context, const ApplyTicket& ticket);

// When the file was saved and the send succeeded, marks the configuration unchanged, unless it was edited after
// the snapshot was taken (the edit stays pending). True when the Apply succeeded (saved and sent).
bool FinishApply(model::WorkingConfig& config, const ApplyTicket& ticket, int sendResult);

// Default: asks MAIN_PROMPT_DEFAULT (No preselected). On Yes resets the key buttons and the G-keys of bank A of
// the current profile, marks the configuration changed, runs `afterReset` (the window relabels its buttons,
// restores the lighting defaults when the lighting view is on, resets the report-rate buttons), then Apply.
// False when the user said No.
bool ResetToDefault(model::DeviceImageContext& context, const std::function<void()>& afterReset = {},
                    ApplyProgress* progress = nullptr);
// Default without its Apply, for a window that runs the Apply itself: asks, and on Yes resets, marks changed and
// runs `afterReset`. False when the user said No.
bool ResetProfileToDefault(model::DeviceImageContext& context, const std::function<void()>& afterReset = {});

} // namespace keyvane::transfer
