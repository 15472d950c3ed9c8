#pragma once

// The fixed catalogue of every key the program can show, assign, record or send, and the conversions
// between its code spaces: KeyCode (program-wide, scan-code form), KeySlot (catalogue index), DeviceCode
// (the firmware's one-byte key code), UsagePair (HID page and usage), KeyId (position in the list of
// selectable keys) and the virtual-key code of the key.
//
// Every function here is a pure lookup over constant tables and accepts any input value: an unknown key
// yields 0 (0xFFFF for a KeyId, the fallback text for a name), never an out-of-range access.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace keyvane::i18n {
class TextSource;
}

namespace keyvane::model {

// 0x001-0x07F plain scan codes, 0x100 + code for E0-prefixed keys, 0x161-0x17E pointer and office functions,
// 0x200-0x211 G-keys (0x1FF + G-key number 1..18). 0 means no key.
using KeyCode = std::uint16_t;
// 0-255 catalogue slots, 256-273 the G-key slots of the assignment table.
using KeySlot = std::uint16_t;
// 0x04-0xE7 keyboard usage, 0x81-0x83 system control, 0xC0-0xDF consumer table entry, 0xF1-0xF8 pointer action,
// 0x00 and 0xFF none.
using DeviceCode = std::uint8_t;
// 0-110 selectable keys, 0x8001-0x802D other catalogued keys, 0xFFFF empty slot.
using KeyId = std::uint16_t;
using VirtualKey = std::uint8_t;

inline constexpr KeyCode kNoKey = 0;
inline constexpr KeyId kNoKeyId = 0xFFFF;
inline constexpr std::size_t kCatalogueSlots = 256;
inline constexpr std::size_t kSelectableKeyCount = 111; // KeyIds 0..110

// HID usage pages as the catalogue uses them.
inline constexpr std::uint16_t kPageNone = 0;
inline constexpr std::uint16_t kPageSystem = 1;   // system control, usages 0x81-0x83
inline constexpr std::uint16_t kPagePointer = 2;  // the program's own page: usage = device code 0xF1-0xF8
inline constexpr std::uint16_t kPageKeyboard = 7; // also carries consumer keys as their device code 0xC0-0xDF
inline constexpr std::uint16_t kPageConsumer = 12;

struct UsagePair {
    std::uint16_t page = 0;
    std::uint16_t usage = 0;
    friend constexpr bool operator==(const UsagePair&, const UsagePair&) = default;
};

// One catalogue slot. An empty slot has KeyId 0xFFFF, device code 0 and empty texts.
struct KeyRecord {
    VirtualKey virtualKey = 0;
    KeyId keyId = kNoKeyId;
    DeviceCode deviceCode = 0;
    std::string_view nameKey; // key of the name in section TEXT of the language file; may be empty
    std::string_view label;   // English label (UTF-8); not shown, names come from the language file
    constexpr bool IsEmpty() const { return keyId == kNoKeyId; }
};

// ---- constant tables -------------------------------------------------------------------------------------

// The 256 catalogue slots (157 of them non-empty).
std::span<const KeyRecord, kCatalogueSlots> Catalogue();

// Consumer usages; device code 0xC0 + n stands for entry n. Entries 18-31 are unused (0).
inline constexpr std::size_t kConsumerTableSize = 32;
inline constexpr DeviceCode kFirstConsumerDeviceCode = 0xC0;
std::span<const std::uint16_t, kConsumerTableSize> ConsumerUsages();

// The multimedia list: the value of a multimedia assignment is the entry number. Each entry pairs the
// catalogued key (for its name) with the consumer usage sent to the keyboard.
struct MultimediaEntry {
    KeyCode key;
    std::uint16_t usage;
};
inline constexpr std::size_t kMultimediaCount = 18;
std::span<const MultimediaEntry, kMultimediaCount> MultimediaList();

// Keyboard functions of the firmware, numbered 0-10, named by FUNC_KEY_DESC1 .. FUNC_KEY_DESC11.
inline constexpr unsigned kKeyboardFunctionCount = 11;

// Bits of the HID modifier byte and the keys they stand for, in bit order 0x01 .. 0x80.
struct ModifierKey {
    std::uint8_t bit;
    KeyCode key;
};
inline constexpr std::size_t kModifierCount = 8;
std::span<const ModifierKey, kModifierCount> ModifierKeys();

// ---- slots and codes -------------------------------------------------------------------------------------

// code < 0x100 -> code; 0x100..0x1FF -> (code - 0x80) mod 256; 0x200..0x2FF -> code - 0x100 (G-key n lands on
// slot 255 + n). Codes from 0x300 on would give slots beyond the 512 records of a profile and yield 0.
KeySlot SlotOfCode(KeyCode code);
// slot < 0x80 -> slot; 0x80..0xFF -> slot + 0x80; the G-key slots 256..273 -> their G-key codes; else 0.
KeyCode CodeOfSlot(KeySlot slot);

// The record of a slot (the empty record for any slot outside 0..255, the G-key slots included).
const KeyRecord& RecordOfSlot(KeySlot slot);
const KeyRecord& RecordOfCode(KeyCode code);

KeyId KeyIdOfCode(KeyCode code);
// The code of the first slot carrying the KeyId; 0 if none.
KeyCode CodeOfKeyId(KeyId id);

// {0,0} none, {1,d} system control, {2,d} pointer action, otherwise {7,d} with the key's device code d.
UsagePair UsageOfCode(KeyCode code);
// The key of the first slot whose device code matches the usage; 0 if none.
KeyCode CodeOfUsage(UsagePair usage);

// The key of the lowest set bit of the HID modifier byte; 0 when no bit is set.
KeyCode CodeOfModifierMask(std::uint8_t mask);
// The HID modifier bit of one of the eight modifier keys, 0 for any other key.
std::uint8_t ModifierBitOfCode(KeyCode code);

// The key of a virtual-key code; the generic Shift/Ctrl/Alt codes give the left keys, 0x2C gives Print Screen,
// the pointer and private codes give 0.
KeyCode CodeOfVirtualKey(unsigned virtualKey);

// Keys that report only one edge (the recorders add a press of their own).
bool IsOneEdgeKey(KeyCode code);

// ---- names -----------------------------------------------------------------------------------------------

// The language text of the key's name; for a key without a name (or with an empty text) the UNKNOWN_KEY text
// formatted with the code. The result holds at most capacity - 1 UTF-16 units (room for a terminator), cut at
// a character boundary.
std::string KeyNameOfCode(KeyCode code, std::size_t capacity, const i18n::TextSource& texts);
std::string KeyNameOfCode(KeyCode code, const i18n::TextSource& texts);
// The language text of the first slot carrying the KeyId; empty when there is none or it has no name key.
std::string KeyNameOfKeyId(KeyId id, const i18n::TextSource& texts);

// Formats the UNKNOWN_KEY text, which comes from a language file, with the language texts' formatter
// (i18n::FormatText): the first integer conversion takes the code; "%%" gives "%"; anything else, text
// conversions and a second integer conversion included, stays literal text.
std::string FormatUnknownKeyText(std::string_view format, KeyCode code);

// ---- multimedia list and keyboard functions --------------------------------------------------------------

// Entry number of a key (or of a consumer usage) in the multimedia list; -1 if it has none.
int MultimediaEntryOfCode(KeyCode code);
int MultimediaEntryOfUsage(std::uint16_t usage);
inline bool IsMultimediaKey(KeyCode code)
{
    return MultimediaEntryOfCode(code) >= 0;
}
// The consumer usage of a consumer device code 0xC0-0xDF; 0 for any other code.
std::uint16_t ConsumerUsageOfDeviceCode(DeviceCode code);

// "FUNC_KEY_DESC" followed by number + 1 (the keys exist for 0..10; others look up as missing).
std::string KeyboardFunctionNameKey(unsigned number);
std::string KeyboardFunctionName(unsigned number, const i18n::TextSource& texts);

// ---- G-keys ----------------------------------------------------------------------------------------------

inline constexpr unsigned kGKeysPerBank = 9;
inline constexpr unsigned kGKeyBanks = 2;
inline constexpr KeySlot kFirstGKeySlot = 256;
inline constexpr KeySlot kGKeySlotEnd = kFirstGKeySlot + kGKeysPerBank * kGKeyBanks; // 274
inline constexpr KeyCode kFirstGKeyCode = 0x200;
// Main-view button controls of G1..G9 (the same in both banks).
inline constexpr std::array<std::uint16_t, kGKeysPerBank> kGKeyControls{1000, 1001, 1002, 1003, 1004,
                                                                        1140, 1141, 1142, 1143};

// G-key g (0..8) of bank b (0 = A, 1 = B); 0 for a g or b out of range.
constexpr KeySlot GKeySlot(unsigned g, unsigned bank)
{
    return (g < kGKeysPerBank && bank < kGKeyBanks) ? KeySlot(kFirstGKeySlot + g + kGKeysPerBank * bank) : 0;
}
constexpr KeyCode GKeyCode(unsigned g, unsigned bank)
{
    return (g < kGKeysPerBank && bank < kGKeyBanks) ? KeyCode(kFirstGKeyCode + g + kGKeysPerBank * bank) : 0;
}
// The tag stored with a G-key's assignment: 0x0301 + g in bank A, 0x1301 + g in bank B.
constexpr std::uint16_t GKeyTag(unsigned g, unsigned bank)
{
    return (g < kGKeysPerBank && bank < kGKeyBanks) ? std::uint16_t((bank == 0 ? 0x0301 : 0x1301) + g) : 0;
}
constexpr bool IsGKeySlot(KeySlot slot)
{
    return slot >= kFirstGKeySlot && slot < kGKeySlotEnd;
}
// The G-key tag of a slot (0 for slots that are not G-key slots).
constexpr std::uint16_t GKeyTagOfSlot(KeySlot slot)
{
    if (!IsGKeySlot(slot))
        return 0;
    const unsigned index = slot - kFirstGKeySlot;
    return GKeyTag(index % kGKeysPerBank, index / kGKeysPerBank);
}
// Index g (0..8) of a G-key button control; -1 for any other control.
int GKeyIndexOfControl(unsigned control);
// "G1" .. "G9" for g = 0..8 (the caption of G-key g in assignment texts).
std::string GKeyCaption(unsigned g);

} // namespace keyvane::model
