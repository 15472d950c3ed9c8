/*
 * Builds a profile-file image from what the keyboard holds. Each profile's key table and the macro
 * area are read over the command link, and the macro area is decoded with the localized name
 * prefix. Each table is compared with the default table to fill that profile's records.
 * ReadKeyboardToFile only stores the image. LoadFromKeyboard also mirrors it into the profile file
 * and installs it as the working configuration under the model lock, falling back to an empty
 * configuration.
 */
#include "transfer/KeyboardReadBack.h"

#include "device/CommandLink.h"
#include "i18n/TextKeys.h"
#include "i18n/TextSource.h"
#include "model/MacroRecord.h"
#include "model/ByteOrder.h"
#include "model/ConfigBlock.h"
#include "model/KeyCatalogue.h"
#include "model/KeyTableImage.h"
#include "device/KeyboardDefaults.h"
#include "model/WorkingConfig.h"
#include "storage/AtomicFile.h"
#include "transfer/ProfileFile.h"
#include "storage/TextEncoding.h"

#include <array>
#include <memory>
#include <mutex>
#include <new>

namespace keyvane::transfer {

// The model vocabulary these operations work in.
using model::ConfigBlock;
using model::DecodedMacroArea;
using model::DecodeMacroArea;
using model::DeviceImageContext;
using model::GKeyTagOfSlot;
using model::kConfigBlockSize;
using model::KeySlot;
using model::kFirstGKeySlot;
using model::kGKeySlotEnd;
using model::kMacroAreaHeaderSize;
using model::kMacroAreaMarker;
using model::kMaxKeyTableSize;
using model::kProfileCount;
using model::LoadLe16;
using model::MakeTableHeader;
using model::ReadKeyTableInto;
using model::RecordIndex;
using model::RecordsOfProfile;

namespace {

constexpr int kHighestReadableProfile = 3;

// The first read fetches only the head: its first word must be the marker and its second is the
// area size. Example: a size word of 3000 with a capacity of 2048 gives a second read into a
// 2048-byte buffer. A head without the marker, or a size at or below the head size, returns the
// head alone for the decoder.
std::optional<std::vector<std::uint8_t>> readMacroArea(device::CommandLink& link, int capacity)
{
    std::vector<std::uint8_t> area(kMacroAreaHeaderSize);
    if (link.ReadMacroArea(area) != 1)
        return std::nullopt;
    if (LoadLe16(area.data()) != kMacroAreaMarker)
        return area;
    std::size_t size = LoadLe16(area.data() + 2);
    // The keyboard cannot hold more than its capacity; a larger size word is damage, and what lies within the
    // capacity is still worth decoding.
    if (capacity > 0)
        size = std::min(size, static_cast<std::size_t>(capacity));
    if (size <= kMacroAreaHeaderSize)
        return area;
    area.assign(size, 0);
    if (link.ReadMacroArea(area) != 1)
        return std::nullopt;
    return area;
}

} // namespace

std::optional<std::vector<std::uint8_t>> ReadKeyboardImage(DeviceImageContext& context, ReadBackNotes* notes)
{
    // Nothing is read from the keyboard unless the current profile is 0-3 and the reported table
    // size is positive and at most kMaxKeyTableSize.
    const int current = context.config.CurrentProfile();
    if (current < 0 || current > kHighestReadableProfile)
        return std::nullopt;
    const int tableSize = context.link.KeyTableSize();
    if (tableSize <= 0 || static_cast<std::size_t>(tableSize) > kMaxKeyTableSize)
        return std::nullopt;

    try {
        // Every profile's table is read before the macro area, and one failed read ends the whole
        // read-back with nullopt.
        std::array<std::vector<std::uint8_t>, kProfileCount> tables;
        for (std::size_t p = 0; p < kProfileCount; ++p) {
            tables[p].assign(static_cast<std::size_t>(tableSize), 0);
            if (context.link.ReadKeyTable(tables[p], static_cast<int>(p)) != 1)
                return std::nullopt;
        }
        const auto area = readMacroArea(context.link, context.defaults.MacroCapacity());
        if (!area)
            return std::nullopt;

        const std::u16string prefix = storage::Utf8ToUtf16(context.texts.Text(i18n::keys::kMacroNewPrefix));
        DecodedMacroArea decoded = DecodeMacroArea(*area, prefix);

        auto block = std::make_unique<ConfigBlock>();
        block->tableHeader = MakeTableHeader();
        const device::DefaultKeyTable defaults = context.defaults.Table();
        // Only the first tableSize bytes of the default table are used, the same length as the
        // tables just read.
        const std::span<const std::uint8_t> defaultTable(defaults.data(), static_cast<std::size_t>(tableSize));
        std::size_t unknown = 0;
        for (std::size_t p = 0; p < kProfileCount; ++p) {
            for (KeySlot slot = kFirstGKeySlot; slot < kGKeySlotEnd; ++slot)
                block->records[RecordIndex(p, slot)].aux = GKeyTagOfSlot(slot);
            // ReadKeyTableInto's result counts the positions it did not understand; the counts of
            // all profiles are summed into one number.
            unknown += ReadKeyTableInto(defaultTable, tables[p], decoded.macros.size(), RecordsOfProfile(*block, p));
        }
        // The header is rewritten for the decoded macro count and a text size of 0, because the
        // read-back carries no texts. If that fails, no image is produced.
        if (!block->RewriteFileHeader(decoded.macros.size(), 0))
            return std::nullopt;
        // Notes are filled only when an image is produced, so after a failure the caller's notes
        // are left as they were.
        if (notes) {
            notes->macroArea = decoded.notes;
            notes->unknownKeyActions = unknown;
        }
        return SerializeProfile(*block, decoded.macros, {});
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

int ReadKeyboardToFile(DeviceImageContext& context, const std::filesystem::path& path)
{
    const auto image = ReadKeyboardImage(context);
    return image && storage::WriteFileAtomically(path, *image) ? 1 : 0;
}

bool LoadFromKeyboard(DeviceImageContext& context, bool keepApplyState)
{
    if (context.ensureUserDataFolder)
        context.ensureUserDataFolder();
    std::optional<std::vector<std::uint8_t>> image;
    // A negative current profile skips the read altogether, which leads below to the empty
    // configuration.
    if (context.config.CurrentProfile() >= 0)
        image = ReadKeyboardImage(context);
    if (image && !context.profileFile.empty()) {
        // The file only mirrors the keyboard; a failed write must not cost the configuration just read.
        storage::WriteFileAtomically(context.profileFile, *image);
    }

    // Release, install and view refresh happen under one hold of the model lock. LoadProfileImage
    // takes the same lock again, which works because it is a std::recursive_mutex (as
    // WriteProfileFile's lock type shows).
    std::lock_guard lock(context.config.ModelLock());
    context.config.ReleaseTexts();
    context.config.ReleaseMacros();
    context.config.ReleaseBlock();
    // LoadProfileImage installs whatever it parsed even when the image has a fault, and then
    // returns false; the empty configuration installed below replaces such a partial install.
    const bool loaded = image && transfer::LoadProfileImage(context.config, *image);
    if (!loaded)
        context.config.InstallEmptyConfig();
    if (context.refreshView)
        context.refreshView();
    if (!keepApplyState)
        context.config.MarkUnchanged();
    return loaded;
}

} // namespace keyvane::transfer
