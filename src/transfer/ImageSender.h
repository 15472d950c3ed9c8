#pragma once

// Sending the configuration to the keyboard: the snapshot of the working configuration is turned into the macro
// area and the key tables of the profiles to send, and written as Begin, WriteMacroArea, WriteKeyTable (profile
// order), End.

#include "model/DeviceImageContext.h"

#include <cstdint>
#include <vector>

namespace keyvane::transfer {

// Takes the model lock, copies the working configuration into the snapshot (under the send lock) and sends it
// with SendImages. 1 when everything was written; 0 when the snapshot could not be taken (nothing is sent) or the
// send failed.
int TakeSnapshotAndSend(model::DeviceImageContext& context, bool allProfiles);

// Under the send lock, sends the snapshot: the key tables of profiles 0, 1 and 2 with allProfiles, else of the
// current profile only, and the macro area of the whole library.
// - When even the area without names exceeds the keyboard's macro capacity, EXTRA_MACRO_TOO_LONG is shown and
//   nothing is sent (result 0).
// - When the names do not fit, the area is sent without them and EXTRA_PROFILE_SPACE_TIGHT is shown after the send.
// - When the current profile cannot be read (or is not 0-2), or no factory key table has been read from the
//   keyboard yet, Begin, the macro area and End are still sent, but no key table; the result is 0.
// The result is 1 only when the macro area and every key table were written; otherwise the code of the first
// write that failed. The results of Begin and End are not examined (they only frame the writes).
int SendImages(model::DeviceImageContext& context, bool allProfiles);

} // namespace keyvane::transfer
