#pragma once

// Everything the Apply and read-back operations work with: the working configuration, the keyboard's command
// set, what the keyboard reported at connection, the user-facing messages and texts, the profile file and a few
// hooks into the window.

#include <filesystem>
#include <functional>

namespace keyvane::device {
class CommandLink;
class KeyboardDefaults;
} // namespace keyvane::device
namespace keyvane::i18n {
class Prompts;
class TextSource;
} // namespace keyvane::i18n

namespace keyvane::model {

class WorkingConfig;

struct DeviceImageContext {
    WorkingConfig& config;
    device::CommandLink& link;
    device::KeyboardDefaults& defaults; // what the keyboard reported at connection
    i18n::Prompts& prompts;
    const i18n::TextSource& texts;
    // The per-user profile file that mirrors the keyboard.
    std::filesystem::path profileFile;
    // Makes sure the per-user data folder exists before the profile file is written (optional).
    std::function<bool()> ensureUserDataFolder;
    // Redraws the key and G-key buttons from the working configuration; called with the model lock held
    // (optional).
    std::function<void()> refreshView;
};

} // namespace keyvane::model
