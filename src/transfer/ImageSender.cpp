#include "transfer/ImageSender.h"

#include "device/CommandLink.h"
#include "i18n/Prompts.h"
#include "i18n/TextKeys.h"
#include "model/KeyTableImage.h"
#include "device/KeyboardDefaults.h"
#include "model/MacroArea.h"
#include "model/WorkingConfig.h"

#include <mutex>
#include <new>
#include <optional>

namespace keyvane::transfer {

using model::BuildKeyTableImage;
using model::BuildMacroArea;
using model::RecordsOfProfile;
using model::kMaxKeyTableSize;
using model::kProfileCount;

using model::DeviceImageContext;

namespace {

constexpr int kSendFailed = 0;

} // namespace

int TakeSnapshotAndSend(DeviceImageContext& context, bool allProfiles)
{
    std::lock_guard modelLock(context.config.ModelLock());
    if (!context.config.TakeSnapshot())
        return kSendFailed;
    std::lock_guard sendLock(context.config.SendLock());
    return SendImages(context, allProfiles) == 1 ? 1 : kSendFailed;
}

int SendImages(DeviceImageContext& context, bool allProfiles)
{
    std::lock_guard sendLock(context.config.SendLock());
    const model::SentConfig& snapshot = context.config.Snapshot();
    if (!snapshot.block)
        return kSendFailed;

    const std::uint64_t capacity = static_cast<std::uint64_t>(context.defaults.MacroCapacity());
    const model::MacroAreaSizes sizes = model::MacroAreaSizesOf(snapshot.macros);
    if (sizes.minimum > capacity) {
        context.prompts.Show(i18n::keys::kExtraMacroTooLong);
        return kSendFailed;
    }
    const bool withNames = sizes.full <= capacity;

    std::optional<std::vector<std::uint8_t>> area;
    std::vector<std::pair<int, std::vector<std::uint8_t>>> tables;
    try {
        area = BuildMacroArea(snapshot.macros, withNames);
        if (!area) {
            context.prompts.Show(i18n::keys::kExtraMacroTooLong);
            return kSendFailed;
        }

        std::vector<int> profiles;
        if (allProfiles) {
            profiles = {0, 1, 2};
        } else if (const int current = context.config.CurrentProfile();
                   current >= 0 && current < static_cast<int>(kProfileCount)) {
            profiles = {current};
        }

        // Key actions name macros by their position in the area, which is the order of the snapshot's library.
        const auto macroPosition = [&snapshot](std::uint32_t id) -> std::uint8_t {
            for (std::size_t i = 0; i < snapshot.macros.size(); ++i)
                if (snapshot.macros[i].id == id)
                    return static_cast<std::uint8_t>(i);
            return 0;
        };
        const int tableSize = context.link.KeyTableSize();
        if (tableSize > 0 && static_cast<std::size_t>(tableSize) <= kMaxKeyTableSize &&
            context.defaults.HasKeyboardTable()) {
            const device::DefaultKeyTable defaults = context.defaults.Table();
            for (int profile : profiles)
                tables.emplace_back(
                    profile, BuildKeyTableImage(defaults, static_cast<std::size_t>(tableSize),
                                                RecordsOfProfile(*snapshot.block, static_cast<std::size_t>(profile)),
                                                macroPosition));
        }
    } catch (const std::bad_alloc&) {
        return kSendFailed;
    }

    // Begin and End only frame the writes; what counts is whether the area and the tables were taken.
    context.link.Begin();
    int result = context.link.WriteMacroArea(*area);
    for (const auto& [profile, table] : tables) {
        const int written = context.link.WriteKeyTable(table, profile);
        if (result == 1 && written != 1)
            result = written;
    }
    if (tables.empty() && result == 1)
        result = kSendFailed;
    context.link.End();

    if (!withNames)
        context.prompts.Show(i18n::keys::kExtraProfileSpaceTight);
    return result;
}

} // namespace keyvane::transfer
