/*
 * Implements the catalogue conversions as arithmetic or linear scans over the constant tables,
 * plus key naming through a TextSource. SlotOfCode turns a KeyCode into a catalogue slot, and the
 * record, KeyId, usage and name lookups all read that slot's record. Reverse lookups scan the 256
 * slots in order and convert the first match back with CodeOfSlot, so when several slots share a
 * value the lowest slot wins. Names are cut to a UTF-16 unit budget by a small UTF-8 walker.
 */
#include "model/KeyCatalogue.h"

#include "i18n/TextFormat.h"
#include "i18n/TextSource.h"

#include <algorithm>

namespace keyvane::model {
namespace {

// Returned by reference for slots without a catalogue row, so it needs static storage; its member
// defaults make IsEmpty true.
constexpr KeyRecord kEmptyRecord{};

constexpr std::string_view kUnknownKeyTextKey = "UNKNOWN_KEY";

// Length in bytes of the UTF-8 sequence that starts at `lead`, and how many UTF-16 units it stands for.
// Bytes that cannot start a sequence count as one unit each, so a malformed text still gets cut somewhere.
struct Utf8Step {
    std::size_t bytes;
    std::size_t units;
};

// Lead bytes 0x80-0xBF and 0xF8-0xFF fall through as one byte and one unit. A 4-byte lead counts
// two units (a surrogate pair) even when its sequence is later cut short.
Utf8Step utf8StepAt(std::string_view text, std::size_t at)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t bytes = 1;
    std::size_t units = 1;
    if (lead >= 0xF0 && lead <= 0xF7) {
        bytes = 4;
        units = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        bytes = 3;
    } else if (lead >= 0xC0 && lead <= 0xDF) {
        bytes = 2;
    }
    // `at` is always below the size here, so at least one byte remains, and the clamp keeps a lead
    // byte near the end from reaching past the text.
    const std::size_t left = text.size() - at;
    if (bytes > left)
        bytes = left;
    for (std::size_t i = 1; i < bytes; ++i) {
        if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) {
            // Example: the bytes E2 41 give a step of one byte and one unit, so the 'A' is walked
            // as a character of its own on the next step.
            bytes = i; // broken sequence: stop before the byte that does not continue it
            break;
        }
    }
    return {bytes, units};
}

// Keeps at most `maxUnits` UTF-16 units of a UTF-8 text, never splitting a character.
std::string cutToUnits(std::string text, std::size_t maxUnits)
{
    std::size_t at = 0;
    std::size_t units = 0;
    while (at < text.size()) {
        const Utf8Step step = utf8StepAt(text, at);
        // Stops before any character that would exceed the budget, so a two-unit character is
        // never split: with maxUnits 1, a text that starts with a 4-byte character comes back
        // empty.
        if (units + step.units > maxUnits)
            break;
        units += step.units;
        // Each step is at least one byte, so the loop always ends.
        at += step.bytes;
    }
    text.resize(at);
    return text;
}

} // namespace

KeySlot SlotOfCode(KeyCode code)
{
    if (code < 0x100)
        return code;
    // Example: 0x14D gives (0x14D - 0x80) % 256 = 0xCD, which is slot 205.
    if (code < 0x200)
        return KeySlot((code - 0x80) % 256);
    // G-key codes land past the catalogue: 0x200 gives slot 256 and 0x211 gives slot 273.
    if (code < 0x300)
        return KeySlot(code - 0x100);
    // Codes from 0x300 on map to slot 0, which holds the empty record.
    return 0;
}

KeyCode CodeOfSlot(KeySlot slot)
{
    if (slot < 0x80)
        return slot;
    if (slot < kCatalogueSlots)
        return KeyCode(slot + 0x80);
    if (IsGKeySlot(slot))
        return KeyCode(kFirstGKeyCode + (slot - kFirstGKeySlot));
    return kNoKey;
}

const KeyRecord& RecordOfSlot(KeySlot slot)
{
    // G-key slots and anything larger have no catalogue row, so they get the empty record instead
    // of an index past the 256 entries.
    if (slot >= kCatalogueSlots)
        return kEmptyRecord;
    return Catalogue()[slot];
}

const KeyRecord& RecordOfCode(KeyCode code)
{
    return RecordOfSlot(SlotOfCode(code));
}

KeyId KeyIdOfCode(KeyCode code)
{
    return RecordOfCode(code).keyId;
}

KeyCode CodeOfKeyId(KeyId id)
{
    const auto records = Catalogue();
    for (std::size_t slot = 0; slot < records.size(); ++slot) {
        // The first slot wins: KeyId 103 sits on slots 54 and 182, so it gives code 0x036.
        if (records[slot].keyId == id)
            return CodeOfSlot(KeySlot(slot));
    }
    return kNoKey;
}

UsagePair UsageOfCode(KeyCode code)
{
    const DeviceCode d = RecordOfCode(code).deviceCode;
    // Consumer device codes 0xC0-0xDF are not split out and come back on page 7. For example, Mute
    // (code 0x120, slot 160, device code 0xCD) gives {7, 0xCD}.
    if (d == 0x00 || d == 0xFF)
        return {kPageNone, 0};
    if (d >= 0x81 && d <= 0x83)
        return {kPageSystem, d};
    if (d >= 0xF1 && d <= 0xF8)
        return {kPagePointer, d};
    return {kPageKeyboard, d};
}

KeyCode CodeOfUsage(UsagePair usage)
{
    unsigned target = 0;
    switch (usage.page) {
    case kPageKeyboard:
        target = usage.usage;
        break;
    case kPageSystem:
        // A usage outside 0x81-0x83 leaves target 0.
        target = (usage.usage >= 0x81 && usage.usage <= 0x83) ? usage.usage : 0;
        break;
    case kPageConsumer: {
        // The unused entries of the consumer table hold 0; usage 0 names no key rather than entry 18.
        if (usage.usage == 0)
            return kNoKey;
        const auto usages = ConsumerUsages();
        for (std::size_t n = 0; n < usages.size(); ++n) {
            if (usages[n] == usage.usage) {
                // Example: usage 0x0E2 is entry 13, so the target is 0xCD, which matches slot 160
                // and gives code 0x120.
                target = kFirstConsumerDeviceCode + n;
                break;
            }
        }
        break;
    }
    // Any other page, pointer page 2 included, leaves target 0 and so gives no key.
    default:
        break;
    }
    // A target of 0 (or a usage beyond one byte) matches no key: slot 0 is empty.
    if (target == 0 || target > 0xFF)
        return kNoKey;
    const auto records = Catalogue();
    for (std::size_t slot = 0; slot < records.size(); ++slot) {
        // The lowest slot wins for shared device codes: 0x48 is on slots 69 and 198, so it gives
        // 0x045.
        if (records[slot].deviceCode == target)
            return CodeOfSlot(KeySlot(slot));
    }
    return kNoKey;
}

KeyCode CodeOfModifierMask(std::uint8_t mask)
{
    for (const ModifierKey& modifier : ModifierKeys()) {
        // The table is in bit order, so the first hit is the lowest set bit: mask 0x22 gives
        // 0x02A.
        if (mask & modifier.bit)
            return modifier.key;
    }
    return kNoKey;
}

std::uint8_t ModifierBitOfCode(KeyCode code)
{
    for (const ModifierKey& modifier : ModifierKeys()) {
        if (modifier.key == code)
            return modifier.bit;
    }
    return 0;
}

KeyCode CodeOfVirtualKey(unsigned virtualKey)
{
    // The catalogue stores only the side-specific virtual keys for Shift, Ctrl and Alt
    // (0xA0-0xA5), so the generic codes are mapped here. 0x2C is on slots 84 and 183, and this
    // case picks slot 183's code 0x137 over the scan's first match.
    switch (virtualKey) {
    case 0x10: // Shift
        return 0x02A;
    case 0x11: // Ctrl
        return 0x01D;
    case 0x12: // Alt
        return 0x038;
    case 0x2C: // shared by Sys Req and Print Screen
        return 0x137;
    // 0x00 is the virtual key of every empty record, 0x01, 0x02 and 0x04 sit on the pointer-button
    // slots 241-243, and 0xFF is shared by several slots; all of these are refused before the
    // scan.
    case 0x00:
    case 0x01: // pointer buttons
    case 0x02:
    case 0x04:
    case 0xFF:
        return kNoKey;
    default:
        break;
    }
    if (virtualKey > 0xFF)
        return kNoKey;
    // The program's private codes of its pointer and office functions are no keys a keyboard sends.
    if ((virtualKey >= 0x88 && virtualKey <= 0x8C) || (virtualKey >= 0x97 && virtualKey <= 0x9F))
        return kNoKey;
    const auto records = Catalogue();
    for (std::size_t slot = 0; slot < records.size(); ++slot) {
        // The IsEmpty test keeps empty slots from matching, and duplicates give the lowest slot:
        // 0x0D gives Enter (0x01C), not Num Enter.
        if (!records[slot].IsEmpty() && records[slot].virtualKey == virtualKey)
            return CodeOfSlot(KeySlot(slot));
    }
    return kNoKey;
}

bool IsOneEdgeKey(KeyCode code)
{
    // These are the codes of catalogue slots 84, 113, 114 and 183.
    return code == 0x054 || code == 0x071 || code == 0x072 || code == 0x137;
}

std::string FormatUnknownKeyText(std::string_view format, KeyCode code)
{
    return i18n::FormatText(format, {int(code)}, i18n::Conversions::IntegersOnly);
}

std::string KeyNameOfCode(KeyCode code, std::size_t capacity, const i18n::TextSource& texts)
{
    // Capacity includes a terminator, so capacity 0 leaves no room and capacity 3 keeps two units:
    // "Num 7" becomes "Nu".
    if (capacity == 0)
        return {};
    return cutToUnits(KeyNameOfCode(code, texts), capacity - 1);
}

std::string KeyNameOfCode(KeyCode code, const i18n::TextSource& texts)
{
    const KeyRecord& record = RecordOfCode(code);
    std::string name;
    if (!record.nameKey.empty())
        name = texts.Text(record.nameKey);
    // Covers a slot without a name key (slot 100), a name key whose language text is empty, and
    // every code off the catalogue, such as the G-key codes, whose record is the empty one.
    if (name.empty())
        name = FormatUnknownKeyText(texts.Text(kUnknownKeyTextKey), code);
    return name;
}

std::string KeyNameOfKeyId(KeyId id, const i18n::TextSource& texts)
{
    for (const KeyRecord& record : Catalogue()) {
        // KeyId 0xFFFF matches empty slot 0 first, which gives an empty string.
        if (record.keyId == id)
            return record.nameKey.empty() ? std::string() : texts.Text(record.nameKey);
    }
    return {};
}

int MultimediaEntryOfCode(KeyCode code)
{
    const auto list = MultimediaList();
    for (std::size_t entry = 0; entry < list.size(); ++entry) {
        if (list[entry].key == code)
            return int(entry);
    }
    return -1;
}

int MultimediaEntryOfUsage(std::uint16_t usage)
{
    const auto list = MultimediaList();
    for (std::size_t entry = 0; entry < list.size(); ++entry) {
        if (list[entry].usage == usage)
            return int(entry);
    }
    return -1;
}

std::uint16_t ConsumerUsageOfDeviceCode(DeviceCode code)
{
    // Entries 18-31 hold 0, so device codes 0xD2-0xDF also give 0.
    if (code < kFirstConsumerDeviceCode || code >= kFirstConsumerDeviceCode + kConsumerTableSize)
        return 0;
    return ConsumerUsages()[code - kFirstConsumerDeviceCode];
}

std::string KeyboardFunctionNameKey(unsigned number)
{
    // Widening before adding 1 keeps the largest unsigned from wrapping to 0; number 0 gives
    // FUNC_KEY_DESC1.
    return "FUNC_KEY_DESC" + std::to_string(static_cast<unsigned long long>(number) + 1);
}

std::string KeyboardFunctionName(unsigned number, const i18n::TextSource& texts)
{
    return texts.Text(KeyboardFunctionNameKey(number));
}

int GKeyIndexOfControl(unsigned control)
{
    // Both banks share the nine controls, so the index carries no bank.
    for (std::size_t g = 0; g < kGKeyControls.size(); ++g) {
        if (kGKeyControls[g] == control)
            return int(g);
    }
    return -1;
}

std::string GKeyCaption(unsigned g)
{
    // Widened like KeyboardFunctionNameKey; g = 8 gives "G9".
    return "G" + std::to_string(static_cast<unsigned long long>(g) + 1);
}

} // namespace keyvane::model
