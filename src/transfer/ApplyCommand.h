#pragma once

// The main window's Apply and Default commands over the working configuration.

#include "model/DeviceImageContext.h"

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

// Default: asks MAIN_PROMPT_DEFAULT (No preselected). On Yes resets the key buttons and the G-keys of bank A of
// the current profile, marks the configuration changed, runs `afterReset` (the window relabels its buttons,
// restores the lighting defaults when the lighting view is on, resets the report-rate buttons), then Apply.
// False when the user said No.
bool ResetToDefault(model::DeviceImageContext& context, const std::function<void()>& afterReset = {},
                    ApplyProgress* progress = nullptr);

} // namespace keyvane::transfer
