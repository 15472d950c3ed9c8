#pragma once

#include "device/KeyboardDefaults.h"
#include "model/DeviceImageContext.h"
#include "model/WorkingConfig.h"
#include "transfer/ProfileFile.h"

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <vector>

namespace keyvane::ctl {

class CtlContext;

// The model of one keyboard session: an empty working configuration and the keyboard's factory defaults, read
// as at the keyboard's arrival (the images are built against the factory key table).
struct ModelSession {
    explicit ModelSession(CtlContext& context);

    // Opens the keyboard and reads its defaults; false (with a message) when that fails.
    bool Connect(CtlContext& context);

    model::WorkingConfig config;
    device::KeyboardDefaults defaults;
    model::DeviceImageContext images;
};

// What restore does once a configuration is read and checked: it replaces the session's working configuration,
// is kept as the per-user profile file (when that exists), and all three profiles are sent to the keyboard.
// kExitOk, or the exit status of the failure (after its message; `source` names the file in it).
int RestoreIntoKeyboard(CtlContext& context, ModelSession& session, transfer::ProfileContent content,
                        const std::filesystem::path& source);

// What backup and export do before they write: the target is checked (TargetIsReplaceable), the keyboard opened
// and its key tables and macros read into a profile-file image. kExitOk, or the exit status of the failure (after
// its message).
int ReadKeyboardForFile(CtlContext& context, ModelSession& session, const std::filesystem::path& target,
                        std::vector<std::uint8_t>& image);

// The line a command that moved the keyboard's configuration to or from `file` ends with, or its JSON object.
void PrintFileDone(bool json, std::ostream& out, const char* what, const std::filesystem::path& file,
                   std::size_t macros);

// An existing target of a command that writes a file must be a regular file (or a link to one): a FIFO, a device
// node or a folder under the name is refused, with a message, before the keyboard is read.
bool TargetIsReplaceable(CtlContext& context, const std::filesystem::path& file);

} // namespace keyvane::ctl
