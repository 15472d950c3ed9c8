#pragma once

// Reading the keyboard's configuration back: the key tables of the three profiles and the macro area become a
// profile-file image (assignment block and macro records, no texts), which is written to the profile file and
// installed as the working configuration.

#include "model/DeviceImageContext.h"
#include "model/MacroArea.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace keyvane::transfer {

// What the read-back could not take over from the keyboard's data.
struct ReadBackNotes {
    model::MacroAreaDecodeNotes macroArea;
    std::size_t unknownKeyActions = 0; // key-table positions whose action was not understood (read as disabled)
};

// Reads the three key tables and the macro area (first its 16-byte head; the whole area only when the head carries
// the marker, and never more than the keyboard's macro capacity when that is known) and builds the file image:
// each profile starts with all records zero and the 18 G-key tags, then every position whose action differs from
// the default action sets the record of the default action's key; the decoded macros follow (at most 100).
// nullopt when the current profile cannot be read or is not 0-3, or any read fails.
std::optional<std::vector<std::uint8_t>> ReadKeyboardImage(model::DeviceImageContext& context, ReadBackNotes* notes = nullptr);

// ReadKeyboardImage, written (atomically) to `path`. 1 when the file was written, else 0 (an existing file is
// then left as it was).
int ReadKeyboardToFile(model::DeviceImageContext& context, const std::filesystem::path& path);

// Replaces the working configuration with the keyboard's: reads the image, stores it in the profile file, and
// installs it under the model lock; when the keyboard cannot be read, installs a new empty configuration instead.
// The working configuration follows the keyboard even when the profile file cannot be written. Then the view is
// refreshed (under the lock) and, unless keepApplyState is set, the configuration is marked unchanged.
// True when the keyboard's configuration was installed.
bool LoadFromKeyboard(model::DeviceImageContext& context, bool keepApplyState);

} // namespace keyvane::transfer
