/*
 * Tests the key catalogue: how key codes map to record slots, KeyIds, HID usage pairs, virtual-key
 * codes and modifier bits, plus key-name and unknown-key formatting, the multimedia and consumer
 * tables and G-key numbering. Names are resolved through TableTexts, a map-backed TextSource, so
 * each test decides exactly which texts exist. Most tests are case tables whose reason string is
 * printed on failure. The exhaustive test feeds every 16-bit value to each lookup and compares the
 * result with maps built from the catalogue itself, so one wrong table entry shows up as a value
 * that does not round-trip.
 */
#include "model/KeyCatalogue.h"

#include "i18n/TextSource.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace keyvane::model {
namespace {

// A language file reduced to a table of section TEXT; missing keys give "#Error" as a real file does.
class TableTexts : public i18n::TextSource {
public:
    // Initialising from a list fills the map directly. For a duplicate key std::map keeps the
    // first text.
    TableTexts(std::initializer_list<std::pair<const std::string, std::string>> texts) : m_texts(texts) {}

    std::string Lookup(i18n::TextSection section, std::string_view key) const override
    {
        // Only section Text is stored, so a lookup in any other section always gives kMissingText.
        if (section != i18n::TextSection::Text)
            return std::string(i18n::kMissingText);
        const auto found = m_texts.find(key);
        return found == m_texts.end() ? std::string(i18n::kMissingText) : found->second;
    }

private:
    // std::less<> makes the comparator transparent, so find accepts the string_view key without
    // building a std::string.
    std::map<std::string, std::string, std::less<>> m_texts;
};

// Formats values in upper-case hex with a 0x prefix for failure messages.
std::string hex(unsigned value)
{
    char text[16];
    // snprintf bounds the write to the buffer; "0x", eight hex digits of a 32-bit unsigned and the
    // terminator need at most 11 bytes.
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

// ---- slots and codes -------------------------------------------------------------------------------------

TEST(KeyCatalogue, SlotOfCode)
{
    struct Case {
        KeyCode code;
        KeySlot slot;
        const char* why;
    };
    // Codes 0x000-0x17F sit on slots 0-255, with extended codes offset by 128 (0x145 - 0x100 + 128
    // = 197). Codes 0x180-0x1FF fall back onto 0-127 (0x1C0 gives 0x40). G-key codes give 256 plus
    // their offset from 0x200 (0x211 gives 273), up to 0x2FF at 511. Anything higher gives 0.
    const Case cases[] = {
        {0x000, 0, "no key"},
        {0x045, 69, "Pause is the plain code"},
        {0x145, 197, "Num Lock is the extended code"},
        {0x100, 128, "first extended code"},
        {0x136, 182, "second Right Shift record"},
        {0x17E, 254, "Calendar"},
        {0x180, 0, "0x180-0x1FF wrap onto slots 0-127"},
        {0x1C0, 0x40, "wrapped code"},
        {0x1FF, 127, "last wrapped code"},
        {0x200, 256, "G1 of bank A"},
        {0x208, 264, "G9 of bank A"},
        {0x211, 273, "G9 of bank B"},
        {0x2FF, 511, "last slot of a profile's 512 records"},
        {0x300, 0, "would lie beyond a profile's records"},
        {0xFFFF, 0, "largest code"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SlotOfCode(c.code), c.slot) << hex(c.code) << ": " << c.why;
}

TEST(KeyCatalogue, CodeOfSlot)
{
    struct Case {
        KeySlot slot;
        KeyCode code;
    };
    // Slots 0x80-0xFF map to the extended codes and never to the wrapped 0x180 range. Every slot
    // above 273 gives code 0, so CodeOfSlot inverts SlotOfCode only on slots below kGKeySlotEnd.
    const Case cases[] = {
        {0, 0x000},   {0x7F, 0x07F}, {0x80, 0x100}, {197, 0x145}, {255, 0x17F},
        {256, 0x200}, {273, 0x211},  {274, 0},      {511, 0},     {0xFFFF, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CodeOfSlot(c.slot), c.code) << "slot " << c.slot;
}

TEST(KeyCatalogue, EverySlotOfTheAssignmentTableRoundTrips)
{
    // Slot 0 is included: code 0 must come back to slot 0.
    for (KeySlot slot = 0; slot < kGKeySlotEnd; ++slot)
        EXPECT_EQ(SlotOfCode(CodeOfSlot(slot)), slot) << "slot " << slot;
}

TEST(KeyCatalogue, KeyIdConversions)
{
    struct Case {
        KeyCode code;
        KeyId id;
    };
    // Both Right Shift codes give KeyId 103. Keys outside the selectable list carry ids from
    // 0x8001 on (0x054 is 0x8012). Unused slots, G-key codes and out-of-range values give
    // kNoKeyId.
    const Case ofCode[] = {
        {0x01E, 0},      {0x036, 103},      {0x136, 103},      {0x162, 110},      {0x054, 0x8012},
        {0x064, 0x802D}, {0x164, kNoKeyId}, {0x000, kNoKeyId}, {0x200, kNoKeyId}, {0xFFFF, kNoKeyId},
    };
    for (const Case& c : ofCode)
        EXPECT_EQ(KeyIdOfCode(c.code), c.id) << hex(c.code);

    // These cases reuse the struct, so the first field is the expected code and the second the
    // KeyId asked for. Ids 111 and 0x802E lie one past each numbered range and give 0.
    const Case ofId[] = {
        {0x036, 103}, // Right Shift: the first of its two slots
        {0x01E, 0},   {0x162, 110},  {0x054, 0x8012}, {0x064, 0x802D}, {0, 111}, // past the selectable keys
        {0, 0x802E},  {0, kNoKeyId},
    };
    for (const Case& c : ofId)
        EXPECT_EQ(CodeOfKeyId(c.id), c.code) << "KeyId " << hex(c.id);
}

TEST(KeyCatalogue, UsageOfCode)
{
    struct Case {
        KeyCode code;
        UsagePair usage;
        const char* why;
    };
    // The page follows the record's device code. 0x81-0x83 go to page 1, 0xF1-0xF8 to page 2, 0
    // and 0xFF to page 0, and every other code to page 7 with the device code as usage. So 0x130
    // reports 0xC0 on page 7, not a consumer usage.
    const Case cases[] = {
        {0x01E, {7, 0x04}, "A"},
        {0x130, {7, 0xC0}, "consumer keys stay on page 7 with their device code"},
        {0x171, {2, 0xF1}, "left button"},
        {0x162, {2, 0xF5}, "wheel down"},
        {0x15E, {1, 0x81}, "Power"},
        {0x163, {1, 0x83}, "Wake"},
        {0x164, {0, 0}, "empty slot between Wake and WWW Search"},
        {0x176, {0, 0}, "Copy has no device code"},
        {0x200, {0, 0}, "G-keys are not catalogued"},
        {0xFFFF, {0, 0}, "out of every range"},
    };
    for (const Case& c : cases) {
        const UsagePair got = UsageOfCode(c.code);
        EXPECT_EQ(got.page, c.usage.page) << hex(c.code) << ": " << c.why;
        EXPECT_EQ(got.usage, c.usage.usage) << hex(c.code) << ": " << c.why;
    }
}

TEST(KeyCatalogue, CodeOfUsage)
{
    struct Case {
        UsagePair usage;
        KeyCode code;
        const char* why;
    };
    // On page 7 the first slot carrying the device code wins, so Pause 0x045 comes before Break
    // 0x146 and slot 54 before 182. Page 12 goes through the consumer table, page 1 accepts only
    // 0x81-0x83, and the pointer page and unknown pages always give 0.
    const Case cases[] = {
        {{7, 0x48}, 0x045, "Pause and Break share 0x48: Pause comes first"},
        {{7, 0xE5}, 0x036, "Right Shift: the first of its two slots"},
        {{7, 0x04}, 0x01E, "A"},
        {{7, 0xC0}, 0x130, "consumer device code on page 7"},
        {{7, 0x00}, 0, "target 0 is the empty slot"},
        {{7, 0x104}, 0, "usage beyond one byte"},
        {{12, 0x0E9}, 0x130, "V+ through the consumer table"},
        {{12, 0x194}, 0x16B, "My PC"},
        {{12, 0x0B5}, 0x119, "last used consumer entry"},
        {{12, 0x123}, 0, "not in the consumer table"},
        {{12, 0x000}, 0, "unused consumer entries name no key"},
        {{1, 0x81}, 0x15E, "Power"},
        {{1, 0x83}, 0x163, "Wake"},
        {{1, 0x84}, 0, "system usages beyond 0x83"},
        {{1, 0x48}, 0, "page 1 takes only system controls"},
        {{2, 0xF1}, 0, "pointer page is not decoded"},
        {{3, 0x04}, 0, "unknown page"},
        {{0, 0}, 0, "none"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CodeOfUsage(c.usage), c.code) << "{" << c.usage.page << ", " << hex(c.usage.usage) << "}: " << c.why;
}

TEST(KeyCatalogue, KeyboardUsagesRoundTripForKeysWithTheirOwnDeviceCode)
{
    // Every key on page 7 comes back from its usage, except the second record of a shared device code.
    std::set<DeviceCode> seen;
    for (KeySlot slot = 0; slot < kCatalogueSlots; ++slot) {
        const KeyCode code = CodeOfSlot(slot);
        const UsagePair usage = UsageOfCode(code);
        if (usage.page != kPageKeyboard)
            continue;
        // Slots are visited in the same order CodeOfUsage prefers, so only the first record seen
        // with a device code can come back from its usage; later ones must resolve elsewhere.
        const bool first = seen.insert(DeviceCode(usage.usage)).second;
        if (first)
            EXPECT_EQ(CodeOfUsage(usage), code) << hex(code);
        else
            EXPECT_NE(CodeOfUsage(usage), code) << hex(code);
    }
}

TEST(KeyCatalogue, ModifierMask)
{
    struct Case {
        std::uint8_t mask;
        KeyCode code;
    };
    // A mask with several bits resolves to its lowest set bit: 0x22 gives Left Shift (0x02), 0x50
    // gives 0x11D (0x10) and 0xFF gives Left Ctrl (0x01). Mask 0 gives no key.
    const Case cases[] = {
        {0x00, 0},     {0x01, 0x01D}, {0x02, 0x02A}, {0x04, 0x038}, {0x08, 0x15B}, {0x10, 0x11D},
        {0x20, 0x036}, {0x40, 0x138}, {0x80, 0x15C}, {0x22, 0x02A}, {0x50, 0x11D}, {0xFF, 0x01D},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CodeOfModifierMask(c.mask), c.code) << "mask " << hex(c.mask);
}

TEST(KeyCatalogue, ModifierBitsAreTheHidModifierUsages)
{
    for (const ModifierKey& modifier : ModifierKeys()) {
        EXPECT_EQ(ModifierBitOfCode(modifier.key), modifier.bit) << hex(modifier.key);
        EXPECT_EQ(CodeOfModifierMask(modifier.bit), modifier.key);
        // Keyboard usages 0xE0-0xE7 are the modifier byte's bits 0-7.
        const DeviceCode usage = RecordOfCode(modifier.key).deviceCode;
        ASSERT_GE(usage, 0xE0) << hex(modifier.key);
        ASSERT_LE(usage, 0xE7) << hex(modifier.key);
        // For example, Right Shift has device code 0xE5, so its bit is 1 << 5 = 0x20, the same
        // pairing as the mask case {0x20, 0x036}.
        EXPECT_EQ(1u << (usage - 0xE0), modifier.bit) << hex(modifier.key);
    }
    EXPECT_EQ(ModifierBitOfCode(0x01E), 0);
    EXPECT_EQ(ModifierBitOfCode(0x000), 0);
}

TEST(KeyCatalogue, CodeOfVirtualKey)
{
    struct Case {
        unsigned vk;
        KeyCode code;
        const char* why;
    };
    // Generic Shift, Ctrl and Alt resolve to the left-hand key. A virtual key held by several
    // records gives the first slot: Enter before Num Enter, slot 54 for Right Shift. Mouse
    // buttons, 0xFF and the listed private codes give 0 even though records carry them.
    const Case cases[] = {
        {0x10, 0x02A, "generic Shift is Left Shift"},
        {0x11, 0x01D, "generic Ctrl is Left Ctrl"},
        {0x12, 0x038, "generic Alt is Left Alt"},
        {0x2C, 0x137, "Print Screen, not Sys Req"},
        {0x41, 0x01E, "A"},
        {0x0D, 0x01C, "Enter comes before Num Enter"},
        {0xA1, 0x036, "Right Shift: the first of its two slots"},
        {0x13, 0x045, "Pause"},
        {0x03, 0x146, "Break"},
        {0x90, 0x145, "Num Lock"},
        {0x5B, 0x15B, "Left Win"},
        {0x7C, 0x064, "F13"},
        {0xE9, 0x071, "KL"},
        {0x01, 0, "left mouse button"},
        {0x02, 0, "right mouse button"},
        {0x04, 0, "middle mouse button"},
        {0x88, 0, "private code of Pan Left"},
        {0x8C, 0, "private code of Zoom+"},
        {0x97, 0, "private code of Copy"},
        {0x9F, 0, "private code of Calendar"},
        {0xFF, 0, "no virtual key (several catalogued keys carry it)"},
        {0x00, 0, "nothing"},
        {0x07, 0, "no catalogued key"},
        {0x141, 0, "beyond a byte"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CodeOfVirtualKey(c.vk), c.code) << hex(c.vk) << ": " << c.why;
}

TEST(KeyCatalogue, OneEdgeKeys)
{
    const std::set<KeyCode> oneEdge{0x054, 0x071, 0x072, 0x137};
    // The unsigned counter lets the loop stop after 0xFFFF; a 16-bit counter would wrap to 0 and
    // never end. Every code other than the four listed must report false.
    for (unsigned code = 0; code <= 0xFFFF; ++code)
        EXPECT_EQ(IsOneEdgeKey(KeyCode(code)), oneEdge.count(KeyCode(code)) == 1) << hex(code);
}

// Every lookup, given every 16-bit value, agrees with the catalogue's tables: what it finds carries the value it
// was asked for and is the first slot that does, and what it does not find is in no slot. A wrong, missing or
// duplicated table entry shows as a value that does not come back.
TEST(KeyCatalogue, LookupsRoundTripOverEverySixteenBitValue)
{
    // emplace does not overwrite, so each map keeps the first slot carrying a value, the same
    // first-slot rule the lookups follow.
    std::map<unsigned, KeySlot> firstOfId, firstOfDevice, firstOfVirtualKey;
    std::set<std::uint16_t> consumerUsagesOfKeys;
    for (KeySlot slot = 0; slot < kCatalogueSlots; ++slot) {
        const KeyRecord& record = Catalogue()[slot];
        if (record.IsEmpty())
            continue;
        firstOfId.emplace(record.keyId, slot);
        firstOfDevice.emplace(record.deviceCode, slot);
        firstOfVirtualKey.emplace(record.virtualKey, slot);
        if (const std::uint16_t usage = ConsumerUsageOfDeviceCode(record.deviceCode); usage != 0)
            consumerUsagesOfKeys.insert(usage);
    }
    // Gives the code of the first slot carrying value, or kNoKey when no filled record carries it.
    const auto firstCode = [](const std::map<unsigned, KeySlot>& first, unsigned value) {
        const auto found = first.find(value);
        return found == first.end() ? kNoKey : CodeOfSlot(found->second);
    };
    // Virtual-key codes that name no key although a slot carries them, and the ones that name another slot.
    const std::set<unsigned> noKey{0x01, 0x02, 0x04, 0x88, 0x89, 0x8A, 0x8B, 0x8C, 0x97,
                                   0x98, 0x99, 0x9A, 0x9B, 0x9C, 0x9D, 0x9E, 0x9F, 0xFF};
    // These four virtual keys name a different key than the first slot carrying them, matching the
    // generic cases of the CodeOfVirtualKey test.
    const std::map<unsigned, KeyCode> generic{{0x10, 0x02A}, {0x11, 0x01D}, {0x12, 0x038}, {0x2C, 0x137}};

    // Only UNKNOWN_KEY is supplied, so named keys come back as kMissingText and unnamed codes as
    // the formatted fallback; either way the name must not be empty.
    const TableTexts texts({{"UNKNOWN_KEY", "Key %04X"}});
    for (unsigned value = 0; value <= 0xFFFF; ++value) {
        // The value is narrowed only after the unsigned loop test, so the loop still ends.
        const auto v = std::uint16_t(value);
        SCOPED_TRACE(hex(value));
        EXPECT_FALSE(KeyNameOfCode(v, 260, texts).empty());
        // Every code, including ones with no record, must land inside a profile's 512 records.
        EXPECT_LT(SlotOfCode(v), 512) << "a profile has 512 records";

        // slot <-> code
        if (v < kGKeySlotEnd)
            EXPECT_EQ(SlotOfCode(CodeOfSlot(v)), v);
        else
            EXPECT_EQ(CodeOfSlot(v), kNoKey);
        // In range, RecordOfSlot must return the catalogue row itself, compared by address; beyond
        // it, an empty record.
        if (v < kCatalogueSlots)
            EXPECT_EQ(&RecordOfSlot(v), &Catalogue()[v]);
        else
            EXPECT_TRUE(RecordOfSlot(v).IsEmpty());

        // key id <-> code
        EXPECT_EQ(CodeOfKeyId(v), firstCode(firstOfId, v));
        if (const KeyId id = KeyIdOfCode(v); id != kNoKeyId) {
            EXPECT_EQ(RecordOfCode(CodeOfKeyId(id)).keyId, id);
        }
        if (const KeyCode code = CodeOfKeyId(v); code != kNoKey) {
            EXPECT_EQ(KeyIdOfCode(code), v);
        }

        // usage <-> code
        const UsagePair usage = UsageOfCode(v);
        const DeviceCode device = RecordOfCode(v).deviceCode;
        // Rebuilds the page rule from the record's device code. Values with no record have device
        // code 0, so UsageOfCode must give page 0 for them.
        if (device == 0x00 || device == 0xFF)
            EXPECT_EQ(usage, (UsagePair{kPageNone, 0}));
        else if (device >= 0x81 && device <= 0x83)
            EXPECT_EQ(usage, (UsagePair{kPageSystem, device}));
        else if (device >= 0xF1 && device <= 0xF8)
            EXPECT_EQ(usage, (UsagePair{kPagePointer, device}));
        else
            EXPECT_EQ(usage, (UsagePair{kPageKeyboard, device}));
        // Pointer and empty pages are skipped because CodeOfUsage decodes neither.
        if (usage.page == kPageKeyboard || usage.page == kPageSystem) {
            EXPECT_EQ(RecordOfCode(CodeOfUsage(usage)).deviceCode, device);
        }
        // Usage 0 on page 7 gives no key, even though Sys Req, F13 and other filled records carry
        // device code 0.
        EXPECT_EQ(CodeOfUsage({kPageKeyboard, v}), v == 0 ? kNoKey : firstCode(firstOfDevice, v));
        EXPECT_EQ(CodeOfUsage({kPageSystem, v}), v >= 0x81 && v <= 0x83 ? firstCode(firstOfDevice, v) : kNoKey);
        // A consumer usage that finds a key must be that key's own usage; one that finds nothing
        // must belong to no key at all.
        if (const KeyCode code = CodeOfUsage({kPageConsumer, v}); code != kNoKey)
            EXPECT_EQ(ConsumerUsageOfDeviceCode(RecordOfCode(code).deviceCode), v);
        else
            EXPECT_EQ(consumerUsagesOfKeys.count(v), 0u) << "a key carries this consumer usage";
        EXPECT_EQ(CodeOfUsage({kPagePointer, v}), kNoKey);

        // virtual key -> code
        const KeyCode fromVirtualKey = CodeOfVirtualKey(v);
        if (const auto other = generic.find(v); other != generic.end())
            EXPECT_EQ(fromVirtualKey, other->second);
        else if (noKey.count(v) != 0)
            EXPECT_EQ(fromVirtualKey, kNoKey);
        else
            EXPECT_EQ(fromVirtualKey, firstCode(firstOfVirtualKey, v));

        // A KeyId has a name only if it maps to a record with a non-empty name key. KeyNameOfKeyId
        // has no fallback text, so every other id gives an empty string.
        const bool named = CodeOfKeyId(v) != kNoKey && !RecordOfCode(CodeOfKeyId(v)).nameKey.empty();
        EXPECT_EQ(KeyNameOfKeyId(v, texts).empty(), !named);
    }
}

// The keyboard usages of the selectable keys whose usages run in order in the HID tables: a wrong or swapped
// device code among them would send another key.
TEST(KeyCatalogue, SelectableKeysCarryTheirHidUsages)
{
    struct Run {
        KeyId firstId;
        std::uint8_t firstUsage;
        unsigned count;
        const char* keys;
    };
    // Each run pairs consecutive KeyIds with consecutive usages. The modifier run 98-105 must
    // carry 0xE0-0xE7, the usages the modifier-bit test ties to mask bits.
    const Run runs[] = {
        {0, 0x04, 26, "A-Z"},
        {26, 0x1E, 10, "1-9, 0"},
        {36, 0x28, 16, "Enter, Esc, Backspace, Tab, Space, - = [ ] backslash"}, // 0x28-0x31 and on, see below
        {52, 0x3A, 12, "F1-F12"},
        {98, 0xE0, 8, "Ctrl, Shift, Alt, Win, Right Ctrl, Right Shift, Right Alt, Right Win"},
    };
    for (const Run& run : runs) {
        for (unsigned i = 0; i < run.count; ++i) {
            // Between backslash (0x31) and ; (0x33) the HID table has the non-US # key, which is not selectable.
            const unsigned skip = run.firstId == 36 && i >= 10 ? 1 : 0;
            // From i = 10 in the third run the expected usage shifts by one, so KeyId 46 (;)
            // expects 0x28 + 10 + 1 = 0x33.
            const UsagePair usage = UsageOfCode(CodeOfKeyId(KeyId(run.firstId + i)));
            EXPECT_EQ(usage, (UsagePair{kPageKeyboard, std::uint16_t(run.firstUsage + i + skip)}))
                << run.keys << ", KeyId " << run.firstId + i;
        }
    }
}

TEST(KeyCatalogue, KeyNameOfCode)
{
    const TableTexts texts({
        {"UNKNOWN_KEY", "Key %04X"},
        {"IDS_KEYBOARD_A", "A"},
        {"IDS_KEYBOARD_UP", "\xE2\x86\x91 Up"},
        {"IDS_KEYBOARD_ESC", ""},
        {"MEDIA_V_ADD_7", "Volume +"},
    });
    struct Case {
        KeyCode code;
        std::size_t capacity;
        std::string name;
        const char* why;
    };
    // Capacity counts UTF-16 units including a terminator, so at most capacity - 1 units are kept.
    // With 7, "Volume +" keeps six, "Volume"; with 2 the one-unit arrow survives whole. Empty
    // texts fall back to UNKNOWN_KEY, but an absent text comes back as the lookup's own result.
    const Case cases[] = {
        {0x01E, 260, "A", "named key"},
        {0x130, 260, "Volume +", "multimedia key"},
        {0x064, 260, "Key 0064", "F13 has no name key"},
        {0x164, 260, "Key 0164", "empty slot"},
        {0x200, 260, "Key 0200", "G-key codes have no catalogue name"},
        {0x001, 260, "Key 0001", "empty text falls back to UNKNOWN_KEY"},
        {0x002, 260, "#Error", "a missing text is shown as the lookup's fallback"},
        {0x130, 7, "Volume", "cut to capacity - 1"},
        {0x064, 5, "Key ", "formatted fallback is cut too"},
        {0x148, 2, "\xE2\x86\x91", "a three-byte character is one unit"},
        {0x130, 1, "", "room for the terminator only"},
        {0x130, 0, "", "no room at all"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KeyNameOfCode(c.code, c.capacity, texts), c.name) << hex(c.code) << ": " << c.why;
}

TEST(KeyCatalogue, KeyNameIsNotCutInsideACharacter)
{
    // U+1F600 is four bytes of UTF-8 and two UTF-16 units.
    const TableTexts texts({{"IDS_KEYBOARD_A", "x\xF0\x9F\x98\x80y"}, {"IDS_KEYBOARD_B", "\xE2\x86"}});
    // Capacities 2 and 3 leave one and two units. The emoji needs two after the x, so it first
    // fits at 4, and y at 5.
    EXPECT_EQ(KeyNameOfCode(0x01E, 2, texts), "x");
    EXPECT_EQ(KeyNameOfCode(0x01E, 3, texts), "x");
    EXPECT_EQ(KeyNameOfCode(0x01E, 4, texts), "x\xF0\x9F\x98\x80");
    EXPECT_EQ(KeyNameOfCode(0x01E, 5, texts), "x\xF0\x9F\x98\x80y");
    // A text broken off inside a character is still cut without reading past its end.
    EXPECT_EQ(KeyNameOfCode(0x030, 2, texts), "\xE2\x86");
    EXPECT_EQ(KeyNameOfCode(0x030, 260, texts), "\xE2\x86");
}

TEST(KeyCatalogue, KeyNameOfKeyId)
{
    const TableTexts texts({{"UNKNOWN_KEY", "Key %d"}, {"IDS_KEYBOARD_A", "A"}, {"IDS_KEYBOARD_RSHIFT", "RShift"}});
    // Unlike KeyNameOfCode, UNKNOWN_KEY is never used here. A named id whose text is absent shows
    // kMissingText, and ids with no name key or no record give an empty string.
    EXPECT_EQ(KeyNameOfKeyId(0, texts), "A");
    EXPECT_EQ(KeyNameOfKeyId(103, texts), "RShift");
    EXPECT_EQ(KeyNameOfKeyId(1, texts), "#Error");
    EXPECT_EQ(KeyNameOfKeyId(0x802D, texts), "") << "F13 has no name key and no fallback";
    EXPECT_EQ(KeyNameOfKeyId(111, texts), "");
    EXPECT_EQ(KeyNameOfKeyId(kNoKeyId, texts), "");
}

TEST(KeyCatalogue, UnknownKeyFormatTakesOnlyOneIntegerConversion)
{
    struct Case {
        const char* format;
        std::string text;
    };
    // Only the first integer conversion (d, i, u, x, X or o with flags, width, precision and h, l
    // or ll length) is filled, and %% becomes %. Later conversions, other letters, a * width, a
    // dangling % and widths or precisions such as 99999 stay as literal text; width 64 is
    // accepted.
    const Case cases[] = {
        {"Key %d", "Key 100"},
        {"%i", "100"},
        {"%u", "100"},
        {"%x", "64"},
        {"%X", "64"},
        {"%o", "144"},
        {"%04X", "0064"},
        {"%#x", "0x64"},
        {"%5d|", "  100|"},
        {"%-5d|", "100  |"},
        {"%+d", "+100"},
        {"%.5d", "00100"},
        {"%hd %lu", "100 %lu"},
        {"%lld", "100"},
        {"%d and %d", "100 and %d"},
        {"100%% of %d", "100% of 100"},
        {"%s", "%s"},
        {"%n", "%n"},
        {"%p", "%p"},
        {"%c", "%c"},
        {"%f", "%f"},
        {"%*d", "%*d"},
        {"%s %d", "%s 100"},
        {"%99999d", "%99999d"},
        {"%.99999d", "%.99999d"},
        {"%64d", std::string(61, ' ') + "100"},
        {"%", "%"},
        {"abc%", "abc%"},
        {"%05", "%05"},
        {"", ""},
        {"no conversion", "no conversion"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatUnknownKeyText(c.format, 100), c.text) << "format \"" << c.format << "\"";
    // 0xFFFF prints as 65535 and not -1.
    EXPECT_EQ(FormatUnknownKeyText("%d", 0xFFFF), "65535") << "the code is an unsigned 16-bit number";
}

// ---- tables ----------------------------------------------------------------------------------------------

TEST(KeyCatalogue, HasTheDocumentedSlots)
{
    // Empty records must carry no device code, name key or label, and every filled record needs a
    // label. The count below pins the number of filled slots at 157.
    std::size_t filled = 0;
    for (const KeyRecord& record : Catalogue()) {
        if (record.IsEmpty()) {
            EXPECT_EQ(record.deviceCode, 0);
            EXPECT_TRUE(record.nameKey.empty());
            EXPECT_TRUE(record.label.empty());
        } else {
            ++filled;
            EXPECT_FALSE(record.label.empty());
        }
    }
    EXPECT_EQ(filled, 157u);
    EXPECT_TRUE(Catalogue()[0].IsEmpty());
    EXPECT_TRUE(Catalogue()[85].IsEmpty());
    EXPECT_TRUE(Catalogue()[228].IsEmpty());
    EXPECT_TRUE(Catalogue()[255].IsEmpty());
}

TEST(KeyCatalogue, SelectableKeysAreListedInTheEditorsOrder)
{
    // The order of the editor's key lists, by English label; the list position is the KeyId.
    std::vector<std::string> expected;
    // Entries are appended in KeyId order so that the vector index is the KeyId; the size assert
    // below catches a miscounted list before any indexing.
    for (char c = 'A'; c <= 'Z'; ++c)
        expected.emplace_back(1, c);
    for (char c = '1'; c <= '9'; ++c)
        expected.emplace_back(1, c);
    expected.emplace_back("0");
    for (const char* label : {"Enter", "Esc", "Backspace", "Tab", "Space", "-", "=", "[", "]", "backslash", ";", "'",
                              "backquote", ",", ".", "/"})
        expected.emplace_back(label);
    for (int f = 1; f <= 12; ++f)
        expected.push_back("F" + std::to_string(f));
    for (const char* label :
         {"Print Screen", "Pause",     "Break",        "Insert",       "Delete",       "Home",         "End",
          "Page Up",      "Page Down", "\xE2\x86\x91", "\xE2\x86\x93", "\xE2\x86\x90", "\xE2\x86\x92", "Scroll Lock",
          "Caps Lock",    "Num Lock",  "Num /",        "Num *",        "Num -",        "Num +",        "Num Enter"})
        expected.emplace_back(label);
    for (int n = 1; n <= 9; ++n)
        expected.push_back("Num " + std::to_string(n));
    for (const char* label :
         {"Num 0", "Num .", "K45", "App", "Ctrl", "Shift", "Alt", "Win", "Right Ctrl", "Right Shift", "Right Alt",
          "Right Win", "Left Button", "Right Button", "Middle Button", "Roll Up", "Roll Down"})
        expected.emplace_back(label);
    ASSERT_EQ(expected.size(), kSelectableKeyCount);

    for (KeyId id = 0; id < kSelectableKeyCount; ++id) {
        const KeyCode code = CodeOfKeyId(id);
        ASSERT_NE(code, 0) << "KeyId " << id;
        EXPECT_EQ(RecordOfCode(code).label, expected[id]) << "KeyId " << id;
        EXPECT_EQ(KeyIdOfCode(code), id);
    }
}

TEST(KeyCatalogue, KeyIdsAreUniqueExceptRightShift)
{
    // 111 selectable keys (Right Shift twice) and 45 others numbered 0x8001-0x802D, each once.
    std::map<KeyId, std::vector<KeySlot>> slotsOfId;
    for (KeySlot slot = 0; slot < kCatalogueSlots; ++slot) {
        if (!Catalogue()[slot].IsEmpty())
            slotsOfId[Catalogue()[slot].keyId].push_back(slot);
    }
    for (const auto& [id, slots] : slotsOfId) {
        // An id must be either selectable or within 0x8001-0x802D, and only 103 may span two
        // slots.
        const bool selectable = id < kSelectableKeyCount;
        EXPECT_TRUE(selectable || (id >= 0x8001 && id <= 0x802D)) << "KeyId " << hex(id);
        if (id == 103)
            EXPECT_EQ(slots, (std::vector<KeySlot>{54, 182}));
        else
            EXPECT_EQ(slots.size(), 1u) << "KeyId " << hex(id);
    }
    // Every id was checked to lie in one of the two ranges, so a distinct count equal to their
    // combined size means every number in both ranges is used.
    EXPECT_EQ(slotsOfId.size(), kSelectableKeyCount + 0x2D);
}

TEST(KeyCatalogue, NameKeysAndDeviceCodes)
{
    std::map<std::string_view, std::vector<KeySlot>> slotsOfName;
    std::map<DeviceCode, std::vector<KeySlot>> slotsOfDevice;
    for (KeySlot slot = 0; slot < kCatalogueSlots; ++slot) {
        const KeyRecord& record = Catalogue()[slot];
        if (record.IsEmpty())
            continue;
        slotsOfName[record.nameKey].push_back(slot);
        slotsOfDevice[record.deviceCode].push_back(slot);
    }
    for (const auto& [name, slots] : slotsOfName) {
        if (name.empty())
            EXPECT_EQ(slots, std::vector<KeySlot>{100}) << "only F13 has no name key";
        else if (name == "IDS_KEYBOARD_RSHIFT")
            EXPECT_EQ(slots, (std::vector<KeySlot>{54, 182}));
        else
            EXPECT_EQ(slots.size(), 1u) << name;
    }
    for (const auto& [device, slots] : slotsOfDevice) {
        if (device == 0x00)
            EXPECT_EQ(slots, (std::vector<KeySlot>{84, 100, 238, 239, 240, 246, 247, 248, 249, 250, 253, 254}))
                << "Sys Req, F13 and the functions without a device code";
        else if (device == 0xE5)
            EXPECT_EQ(slots, (std::vector<KeySlot>{54, 182})) << "Right Shift";
        else if (device == 0x48)
            EXPECT_EQ(slots, (std::vector<KeySlot>{69, 198})) << "Pause and Break";
        else
            EXPECT_EQ(slots.size(), 1u) << "device code " << hex(device);
    }
}

TEST(KeyCatalogue, ConsumerAndMultimediaTablesAgreeWithTheCatalogue)
{
    const auto usages = ConsumerUsages();
    std::set<std::uint16_t> listedUsages;
    // Each multimedia key's device code must fall inside the consumer table at offset 0xC0, and
    // code, usage and entry lookups must all return the same entry.
    for (std::size_t entry = 0; entry < kMultimediaCount; ++entry) {
        const MultimediaEntry& media = MultimediaList()[entry];
        const DeviceCode device = RecordOfCode(media.key).deviceCode;
        // The ASSERTs stop the test before usages is indexed out of range.
        ASSERT_GE(device, 0xC0) << "entry " << entry;
        ASSERT_LT(device, 0xC0 + kConsumerTableSize) << "entry " << entry;
        EXPECT_EQ(usages[device - 0xC0], media.usage) << "entry " << entry;
        EXPECT_EQ(ConsumerUsageOfDeviceCode(device), media.usage);
        EXPECT_EQ(CodeOfUsage({kPageConsumer, media.usage}), media.key) << "entry " << entry;
        EXPECT_EQ(MultimediaEntryOfCode(media.key), int(entry));
        EXPECT_EQ(MultimediaEntryOfUsage(media.usage), int(entry));
        listedUsages.insert(media.usage);
    }
    // Entries 0-17 are the eighteen multimedia usages, the rest are unused.
    for (std::size_t n = 0; n < kConsumerTableSize; ++n) {
        if (n < kMultimediaCount)
            EXPECT_EQ(listedUsages.count(usages[n]), 1u) << "consumer entry " << n;
        else
            EXPECT_EQ(usages[n], 0) << "consumer entry " << n;
    }
    EXPECT_EQ(listedUsages.size(), kMultimediaCount);
}

TEST(KeyCatalogue, MultimediaAndConsumerLookups)
{
    // Entry numbers follow list order, not code order: 0x16D is entry 0 and 0x16C is entry 17. -1
    // means not listed.
    EXPECT_EQ(MultimediaEntryOfCode(0x16D), 0);
    EXPECT_EQ(MultimediaEntryOfCode(0x16C), 17);
    EXPECT_EQ(MultimediaEntryOfCode(0x01E), -1);
    EXPECT_EQ(MultimediaEntryOfCode(0), -1);
    EXPECT_TRUE(IsMultimediaKey(0x130));
    EXPECT_FALSE(IsMultimediaKey(0x15E)) << "Power is not on the multimedia list";
    EXPECT_EQ(MultimediaEntryOfUsage(0x0E9), 6);
    EXPECT_EQ(MultimediaEntryOfUsage(0), -1);
    EXPECT_EQ(MultimediaEntryOfUsage(0x123), -1);
    // Only device codes 0xC0-0xD1 give a usage. 0xD2 and codes above it or below 0xC0 give 0.
    EXPECT_EQ(ConsumerUsageOfDeviceCode(0xC0), 0x0E9);
    EXPECT_EQ(ConsumerUsageOfDeviceCode(0xD1), 0x0B5);
    EXPECT_EQ(ConsumerUsageOfDeviceCode(0xD2), 0);
    EXPECT_EQ(ConsumerUsageOfDeviceCode(0xDF), 0);
    EXPECT_EQ(ConsumerUsageOfDeviceCode(0xBF), 0);
    EXPECT_EQ(ConsumerUsageOfDeviceCode(0xE0), 0);
}

TEST(KeyCatalogue, KeyboardFunctionNames)
{
    const TableTexts texts({{"FUNC_KEY_DESC1", "first"}, {"FUNC_KEY_DESC11", "last"}});
    // The number in the key is the index plus one, computed wide enough that UINT_MAX gives
    // 4294967296 rather than wrapping to 0.
    EXPECT_EQ(KeyboardFunctionNameKey(0), "FUNC_KEY_DESC1");
    EXPECT_EQ(KeyboardFunctionNameKey(10), "FUNC_KEY_DESC11");
    EXPECT_EQ(KeyboardFunctionNameKey(UINT_MAX), "FUNC_KEY_DESC4294967296");
    EXPECT_EQ(KeyboardFunctionName(0, texts), "first");
    EXPECT_EQ(KeyboardFunctionName(10, texts), "last");
    // Index 11 asks for FUNC_KEY_DESC12, which this table lacks.
    EXPECT_EQ(KeyboardFunctionName(11, texts), "#Error");
}

TEST(KeyCatalogue, GKeys)
{
    for (unsigned bank = 0; bank < kGKeyBanks; ++bank) {
        for (unsigned g = 0; g < kGKeysPerBank; ++g) {
            // G-keys are numbered 1-18 across banks as g + 9 * bank + 1. G1 of bank 1 is number
            // 10, with code 0x1FF + 10 = 0x209 and slot 255 + 10 = 265.
            const unsigned number = g + 9 * bank + 1;
            const KeySlot slot = GKeySlot(g, bank);
            EXPECT_EQ(GKeyCode(g, bank), 0x1FF + number);
            EXPECT_EQ(slot, 255 + number);
            EXPECT_EQ(SlotOfCode(GKeyCode(g, bank)), slot);
            EXPECT_EQ(CodeOfSlot(slot), GKeyCode(g, bank));
            EXPECT_TRUE(IsGKeySlot(slot));
            EXPECT_EQ(GKeyTagOfSlot(slot), GKeyTag(g, bank));
            EXPECT_EQ(GKeyIndexOfControl(kGKeyControls[g]), int(g));
        }
    }
    // The tag starts at 0x0301 for g 0 and grows by 1 with g; bank 1 adds 0x1000.
    EXPECT_EQ(GKeyTag(0, 0), 0x0301);
    EXPECT_EQ(GKeyTag(8, 0), 0x0309);
    EXPECT_EQ(GKeyTag(0, 1), 0x1301);
    EXPECT_EQ(GKeyTag(8, 1), 0x1309);
    EXPECT_EQ(GKeySlot(8, 0), 264);
    EXPECT_EQ(GKeySlot(0, 1), 265);
    // An out-of-range g or bank gives 0 from each helper. Slots 255 and 274, just outside 256-273,
    // are not G-key slots and have no tag.
    EXPECT_EQ(GKeySlot(9, 0), 0);
    EXPECT_EQ(GKeyCode(0, 2), 0);
    EXPECT_EQ(GKeyTag(9, 1), 0);
    EXPECT_EQ(GKeyTagOfSlot(255), 0);
    EXPECT_EQ(GKeyTagOfSlot(274), 0);
    EXPECT_FALSE(IsGKeySlot(255));
    EXPECT_FALSE(IsGKeySlot(274));
    // The G-key controls are not contiguous: 1000-1004, then 1140-1143. Controls such as 1005 and
    // Fn's 1174 give index -1.
    EXPECT_EQ(kGKeyControls, (std::array<std::uint16_t, 9>{1000, 1001, 1002, 1003, 1004, 1140, 1141, 1142, 1143}));
    EXPECT_EQ(GKeyIndexOfControl(1005), -1);
    EXPECT_EQ(GKeyIndexOfControl(1174), -1);
    // Captions count from 1, so index 0 is G1.
    EXPECT_EQ(GKeyCaption(0), "G1");
    EXPECT_EQ(GKeyCaption(8), "G9");
}

} // namespace
} // namespace keyvane::model
