/*
 * Converts between a profile's key assignment records and the keyboard's key table, a run of
 * fixed-size device key actions with one per key position. BuildKeyTableImage starts from the
 * factory (default) table and rewrites each position whose default action names a key, using
 * ActionOfAssignment on that key's slot record. ReadKeyTableInto goes the other way: it compares
 * the keyboard's table with the default table and sets a slot record through AssignmentOfAction
 * only where the two differ. Both map a position to a record by looking up the key code of the
 * position's default action, not of its current action.
 */
#include "model/KeyTableImage.h"

#include "model/KeyCatalogue.h"

#include <algorithm>

namespace keyvane::model {

// The span has a fixed extent of kRecordsPerProfile and starts at the profile's first record, so
// `profile` must leave that many records inside block.records.
ProfileRecords RecordsOfProfile(const ConfigBlock& block, std::size_t profile)
{
    return ProfileRecords(block.records.data() + RecordIndex(profile, 0), kRecordsPerProfile);
}

MutableProfileRecords RecordsOfProfile(ConfigBlock& block, std::size_t profile)
{
    return MutableProfileRecords(block.records.data() + RecordIndex(profile, 0), kRecordsPerProfile);
}

DeviceKeyAction ActionOfAssignment(const KeyAssignment& record, DeviceKeyAction defaultAction,
                                   const std::function<std::uint8_t(std::uint32_t)>& macroPosition)
{
    switch (record.kind) {
    case kKindDisabled:
    case kKindTextBlock:
        // Disabled and text-block records both write the empty action, which the keyboard treats
        // as doing nothing.
        return {};
    case kKindSingleKey:
        return ActionOfSingleKey(record.value);
    case kKindPlayMacro:
        // Without a macroPosition callback, every macro record plays position 0.
        return DeviceKeyAction::PlayMacro(macroPosition ? macroPosition(record.value) : std::uint8_t{0});
    case kKindStopMacro:
        return DeviceKeyAction::StopMacro();
    case kKindMultimedia: {
        const auto list = MultimediaList();
        // The record's value indexes the multimedia list, so an index past its end keeps the
        // factory action instead of reading outside the list.
        if (record.value >= list.size())
            return defaultAction;
        return DeviceKeyAction::Consumer(list[record.value].usage);
    }
    case kKindKeyboardFunction:
        // The function number must fit the action's single byte; a larger value keeps the factory
        // action rather than being cut.
        if (record.value > 0xFF)
            return defaultAction;
        return DeviceKeyAction::KeyboardFunction(static_cast<std::uint8_t>(record.value));
    default: // default, launch program, and kinds this program does not know
        return defaultAction;
    }
}

std::vector<std::uint8_t> BuildKeyTableImage(std::span<const std::uint8_t> defaultTable, std::size_t transferLength,
                                             ProfileRecords records,
                                             const std::function<std::uint8_t(std::uint32_t)>& macroPosition)
{
    std::vector<std::uint8_t> image(transferLength, 0);
    // A default table shorter than the transfer length leaves the remaining bytes zero, so those
    // positions decode as no key and are never rewritten.
    std::copy_n(defaultTable.begin(), std::min(transferLength, defaultTable.size()), image.begin());
    // A trailing part shorter than one action is not a position and keeps the default table's
    // bytes; with three-byte actions, 512 bytes give 170 positions and 2 leftover bytes.
    const std::size_t positions = transferLength / DeviceKeyAction::kSize;
    for (std::size_t i = 0; i < positions; ++i) {
        const DeviceKeyAction defaultAction = *ActionAt(image, i);
        const KeyCode key = KeyCodeOfAction(defaultAction);
        if (key == kNoKey)
            continue;
        const KeySlot slot = SlotOfCode(key);
        // Slot 0 and slots past the profile's records have no record to read, so such positions
        // keep their factory action.
        if (slot == 0 || slot >= kRecordsPerProfile)
            continue;
        StoreAction(image, i, ActionOfAssignment(records[slot], defaultAction, macroPosition));
    }
    return image;
}

ReadBackAssignment AssignmentOfAction(DeviceKeyAction action, std::size_t macroCount)
{
    switch (action.type) {
    case kActionMacro:
        // The value is the macro id, which is one more than the macro's position in the area; a
        // position beyond the current macro count is not understood and reads back as disabled.
        if (action.form == kMacroPlay && action.MacroPosition() < macroCount)
            return {kKindPlayMacro, static_cast<std::uint32_t>(action.MacroPosition()) + 1, true};
        if (action.form == kMacroStop)
            return {kKindStopMacro, 0, true};
        if (action.form == kMacroFunction)
            return {kKindKeyboardFunction, action.FunctionNumber(), true};
        break;
    case kActionConsumer:
        if (const int entry = MultimediaEntryOfUsage(action.Usage()); entry >= 0)
            return {kKindMultimedia, static_cast<std::uint32_t>(entry), true};
        break;
    case kActionPointer:
        // A pointer action without a catalogued key still acts as a pointer action; it reads back as a single
        // key without a target.
        return {kKindSingleKey, KeyCodeOfAction(action), true};
    case kActionKeyboard:
        if (action.form == kKeyboardUsage) {
            // A usage that names no catalogued key breaks out of the switch and reads back as an
            // unknown, disabled record.
            if (const KeyCode key = KeyCodeOfAction(action); key != kNoKey)
                return {kKindSingleKey, key, true};
            break;
        }
        if (action.form == kKeyboardModifier)
            return {kKindSingleKey, CodeOfModifierMask(action.ModifierBits()), true};
        break;
    case kActionNone:
        // Only the all-zero action counts as a deliberate disable; any other action of this type
        // is reported as not understood.
        if (action == DeviceKeyAction{})
            return {kKindDisabled, 0, true};
        break;
    default:
        break;
    }
    return {};
}

std::size_t ReadKeyTableInto(std::span<const std::uint8_t> defaultTable, std::span<const std::uint8_t> keyboardTable,
                             std::size_t macroCount, MutableProfileRecords records)
{
    std::size_t unknown = 0;
    // Only positions present in both tables are compared, so the shorter table limits the scan.
    const std::size_t positions = std::min(defaultTable.size(), keyboardTable.size()) / DeviceKeyAction::kSize;
    for (std::size_t i = 0; i < positions; ++i) {
        const DeviceKeyAction defaultAction = *ActionAt(defaultTable, i);
        const DeviceKeyAction action = *ActionAt(keyboardTable, i);
        // Positions still holding their factory action leave the record unchanged, so records the
        // caller filled earlier survive for those keys.
        if (action == defaultAction)
            continue;
        const KeySlot slot = SlotOfCode(KeyCodeOfAction(defaultAction));
        if (slot == 0 || slot >= kRecordsPerProfile)
            continue;
        const ReadBackAssignment read = AssignmentOfAction(action, macroCount);
        // When two positions map to the same slot, the later position's action wins. Only kind and
        // value are written; the record's other fields keep what they held.
        records[slot].kind = read.kind;
        records[slot].value = read.value;
        if (!read.known)
            ++unknown;
    }
    return unknown;
}

} // namespace keyvane::model
