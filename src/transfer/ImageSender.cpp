#include "transfer/ImageSender.h"

#include "device/CommandLink.h"
#include "device/CommandProtocol.h"
#include "device/KeyboardDefaults.h"
#include "i18n/Prompts.h"
#include "i18n/TextKeys.h"
#include "model/KeyTableImage.h"
#include "model/MacroArea.h"
#include "model/WorkingConfig.h"

#include <mutex>
#include <new>
#include <optional>
#include <span>
#include <vector>

namespace keyvane::transfer {

// The model vocabulary these operations work in.
using model::BuildKeyTableImage;
using model::BuildMacroArea;
using model::DeviceImageContext;
using model::kMaxKeyTableSize;
using model::kProfileCount;
using model::RecordsOfProfile;

namespace {

constexpr int kSendFailed = 0;

struct KeyTableToSend {
    int profile = 0;
    std::vector<std::uint8_t> bytes;
};

// What one send writes to the keyboard.
struct DeviceImages {
    std::vector<std::uint8_t> macroArea;
    bool namesLeftOut = false;
    std::vector<KeyTableToSend> keyTables; // in profile order
};

// The macro area of the library: with the names when they fit the keyboard's macro capacity, else without.
// nullopt, after EXTRA_MACRO_TOO_LONG, when not even the area without names fits.
std::optional<std::vector<std::uint8_t>> buildMacroArea(DeviceImageContext& context,
                                                        std::span<const model::MacroRecord> library, bool& namesLeftOut)
{
    const auto capacity = static_cast<std::uint64_t>(context.defaults.MacroCapacity());
    const model::MacroAreaSizes sizes = model::MacroAreaSizesOf(library);
    if (sizes.minimum > capacity) {
        context.prompts.Show(i18n::keys::kExtraMacroTooLong);
        return std::nullopt;
    }
    namesLeftOut = sizes.full > capacity;
    auto area = BuildMacroArea(library, !namesLeftOut);
    if (!area)
        context.prompts.Show(i18n::keys::kExtraMacroTooLong);
    return area;
}

// Profiles 0, 1 and 2, or the current profile (which may ask the keyboard); none when the current profile is not
// known.
std::vector<int> profilesToSend(model::WorkingConfig& config, bool allProfiles)
{
    if (allProfiles)
        return {0, 1, 2};
    if (const int current = config.CurrentProfile(); current >= 0 && current < static_cast<int>(kProfileCount))
        return {current};
    return {};
}

// The key tables of the profiles to send, built on the factory key table. None when the keyboard's table size
// cannot be used or no factory key table has been read from the keyboard yet.
std::vector<KeyTableToSend> buildKeyTables(DeviceImageContext& context, const model::SentConfig& snapshot,
                                           bool allProfiles)
{
    const int tableSize = context.link.KeyTableSize();
    if (tableSize <= 0 || static_cast<std::size_t>(tableSize) > kMaxKeyTableSize ||
        !context.defaults.HasKeyboardTable())
        return {};
    // Key actions name macros by their position in the area, which is the order of the snapshot's library.
    const auto macroPosition = [&snapshot](std::uint32_t id) -> std::uint8_t {
        for (std::size_t i = 0; i < snapshot.macros.size(); ++i)
            if (snapshot.macros[i].id == id)
                return static_cast<std::uint8_t>(i);
        return 0;
    };
    const device::DefaultKeyTable factory = context.defaults.Table();
    std::vector<KeyTableToSend> tables;
    for (const int profile : profilesToSend(context.config, allProfiles)) {
        const auto records = RecordsOfProfile(*snapshot.block, static_cast<std::size_t>(profile));
        tables.push_back(
            {profile, BuildKeyTableImage(factory, static_cast<std::size_t>(tableSize), records, macroPosition)});
    }
    return tables;
}

// Begin, the macro area, the key tables, End. 1 when the area and every table were taken; otherwise the code of
// the first write that failed, or 0 when there was no key table to write. Begin and End only frame the writes,
// so their results are not examined.
int writeImages(device::CommandLink& link, const DeviceImages& images)
{
    link.Begin();
    int result = link.WriteMacroArea(images.macroArea);
    for (const KeyTableToSend& table : images.keyTables) {
        const int written = link.WriteKeyTable(table.bytes, table.profile);
        if (result == device::kResultSuccess && written != device::kResultSuccess)
            result = written;
    }
    if (images.keyTables.empty() && result == device::kResultSuccess)
        result = kSendFailed;
    link.End();
    return result;
}

} // namespace

int TakeSnapshotAndSend(DeviceImageContext& context, bool allProfiles)
{
    std::lock_guard modelLock(context.config.ModelLock());
    if (!context.config.TakeSnapshot())
        return kSendFailed;
    std::lock_guard sendLock(context.config.SendLock());
    return SendImages(context, allProfiles) == device::kResultSuccess ? 1 : kSendFailed;
}

int SendImages(DeviceImageContext& context, bool allProfiles)
{
    std::lock_guard sendLock(context.config.SendLock());
    const model::SentConfig& snapshot = context.config.Snapshot();
    if (!snapshot.block)
        return kSendFailed;

    DeviceImages images;
    try {
        auto area = buildMacroArea(context, snapshot.macros, images.namesLeftOut);
        if (!area)
            return kSendFailed;
        images.macroArea = std::move(*area);
        images.keyTables = buildKeyTables(context, snapshot, allProfiles);
    } catch (const std::bad_alloc&) {
        return kSendFailed;
    }

    const int result = writeImages(context.link, images);
    if (images.namesLeftOut)
        context.prompts.Show(i18n::keys::kExtraProfileSpaceTight);
    return result;
}

} // namespace keyvane::transfer
