/*
 * Maps Linux input key codes to catalogue KeyCodes and back. One constexpr table of pairs is the
 * only source: buildLookup turns it at compile time into a 512-entry array indexed by Linux code
 * for direct forward lookup, and a static_assert proves every entry fits that array. The reverse
 * lookup scans the table in order and returns the first primary match. Native key codes are
 * shifted down by kNativeKeycodeOffset before the forward lookup.
 */
#include "model/EvdevKeyMap.h"

#include <linux/input-event-codes.h>

#include <array>

namespace keyvane::model {
namespace {

// Order matters only to EvdevKeyOfCode, where the first primary entry with a given catalogue code
// wins; a new entry must keep its Linux code below kLookupSize or the build fails.
constexpr EvdevKeyEntry kEvdevKeys[] = {
    // The main block and the keypad: Linux codes 1-83 are the plain scan codes, except Num Lock, which the
    // catalogue keeps as the extended code 0x145 (0x045 is Pause).
    {KEY_ESC, 0x001},
    {KEY_1, 0x002},
    {KEY_2, 0x003},
    {KEY_3, 0x004},
    {KEY_4, 0x005},
    {KEY_5, 0x006},
    {KEY_6, 0x007},
    {KEY_7, 0x008},
    {KEY_8, 0x009},
    {KEY_9, 0x00A},
    {KEY_0, 0x00B},
    {KEY_MINUS, 0x00C},
    {KEY_EQUAL, 0x00D},
    {KEY_BACKSPACE, 0x00E},
    {KEY_TAB, 0x00F},
    {KEY_Q, 0x010},
    {KEY_W, 0x011},
    {KEY_E, 0x012},
    {KEY_R, 0x013},
    {KEY_T, 0x014},
    {KEY_Y, 0x015},
    {KEY_U, 0x016},
    {KEY_I, 0x017},
    {KEY_O, 0x018},
    {KEY_P, 0x019},
    {KEY_LEFTBRACE, 0x01A},
    {KEY_RIGHTBRACE, 0x01B},
    {KEY_ENTER, 0x01C},
    {KEY_LEFTCTRL, 0x01D},
    {KEY_A, 0x01E},
    {KEY_S, 0x01F},
    {KEY_D, 0x020},
    {KEY_F, 0x021},
    {KEY_G, 0x022},
    {KEY_H, 0x023},
    {KEY_J, 0x024},
    {KEY_K, 0x025},
    {KEY_L, 0x026},
    {KEY_SEMICOLON, 0x027},
    {KEY_APOSTROPHE, 0x028},
    {KEY_GRAVE, 0x029},
    {KEY_LEFTSHIFT, 0x02A},
    {KEY_BACKSLASH, 0x02B},
    {KEY_Z, 0x02C},
    {KEY_X, 0x02D},
    {KEY_C, 0x02E},
    {KEY_V, 0x02F},
    {KEY_B, 0x030},
    {KEY_N, 0x031},
    {KEY_M, 0x032},
    {KEY_COMMA, 0x033},
    {KEY_DOT, 0x034},
    {KEY_SLASH, 0x035},
    {KEY_RIGHTSHIFT, 0x036},
    {KEY_KPASTERISK, 0x037},
    {KEY_LEFTALT, 0x038},
    {KEY_SPACE, 0x039},
    {KEY_CAPSLOCK, 0x03A},
    {KEY_F1, 0x03B},
    {KEY_F2, 0x03C},
    {KEY_F3, 0x03D},
    {KEY_F4, 0x03E},
    {KEY_F5, 0x03F},
    {KEY_F6, 0x040},
    {KEY_F7, 0x041},
    {KEY_F8, 0x042},
    {KEY_F9, 0x043},
    {KEY_F10, 0x044},
    {KEY_NUMLOCK, 0x145},
    {KEY_SCROLLLOCK, 0x046},
    {KEY_KP7, 0x047},
    {KEY_KP8, 0x048},
    {KEY_KP9, 0x049},
    {KEY_KPMINUS, 0x04A},
    {KEY_KP4, 0x04B},
    {KEY_KP5, 0x04C},
    {KEY_KP6, 0x04D},
    {KEY_KPPLUS, 0x04E},
    {KEY_KP1, 0x04F},
    {KEY_KP2, 0x050},
    {KEY_KP3, 0x051},
    {KEY_KP0, 0x052},
    {KEY_KPDOT, 0x053},
    {KEY_102ND, 0x056},
    {KEY_F11, 0x057},
    {KEY_F12, 0x058},
    {KEY_F13, 0x064},
    {KEY_PAUSE, 0x045},
    {KEY_BREAK, 0x146},
    // Japanese, Brazilian and Korean keys
    {KEY_KATAKANAHIRAGANA, 0x070},
    {KEY_HANJA, 0x071},
    {KEY_HANGEUL, 0x072},
    {KEY_RO, 0x073},
    {KEY_HENKAN, 0x079},
    {KEY_MUHENKAN, 0x07B},
    {KEY_YEN, 0x07D},
    {KEY_KPCOMMA, 0x07E},
    // extended keys
    {KEY_KPENTER, 0x11C},
    {KEY_RIGHTCTRL, 0x11D},
    {KEY_KPSLASH, 0x135},
    {KEY_SYSRQ, 0x137}, // Print Screen
    {KEY_RIGHTALT, 0x138},
    {KEY_HOME, 0x147},
    {KEY_UP, 0x148},
    {KEY_PAGEUP, 0x149},
    {KEY_LEFT, 0x14B},
    {KEY_RIGHT, 0x14D},
    {KEY_END, 0x14F},
    {KEY_DOWN, 0x150},
    {KEY_PAGEDOWN, 0x151},
    {KEY_INSERT, 0x152},
    {KEY_DELETE, 0x153},
    {KEY_LEFTMETA, 0x15B},
    {KEY_RIGHTMETA, 0x15C},
    {KEY_COMPOSE, 0x15D},
    // system control
    {KEY_POWER, 0x15E},
    {KEY_SLEEP, 0x15F},
    {KEY_WAKEUP, 0x163},
    // multimedia keys
    {KEY_PREVIOUSSONG, 0x110},
    {KEY_NEXTSONG, 0x119},
    {KEY_MUTE, 0x120},
    {KEY_CALC, 0x121},
    {KEY_PLAYPAUSE, 0x122},
    {KEY_STOPCD, 0x124},
    {KEY_VOLUMEDOWN, 0x12E},
    {KEY_VOLUMEUP, 0x130},
    {KEY_HOMEPAGE, 0x132},
    {KEY_SEARCH, 0x165},
    {KEY_BOOKMARKS, 0x166},
    {KEY_REFRESH, 0x167},
    {KEY_STOP, 0x168},
    {KEY_FORWARD, 0x169},
    {KEY_BACK, 0x16A},
    {KEY_FILE, 0x16B},            // consumer usage 0x194 of a USB keyboard
    {KEY_COMPUTER, 0x16B, false}, // the same key on a PS/2 keyboard
    {KEY_MAIL, 0x16C},
    {KEY_CONFIG, 0x16D},       // consumer usage 0x183 of a USB keyboard
    {KEY_MEDIA, 0x16D, false}, // the same key on a PS/2 keyboard
};

// Must exceed every Linux code in the table; raising it only enlarges the lookup array.
constexpr unsigned kLookupSize = 0x200;

constexpr std::array<KeyCode, kLookupSize> buildLookup()
{
    // Zero-filled, so Linux codes absent from the table look up as 0.
    std::array<KeyCode, kLookupSize> codes{};
    for (const EvdevKeyEntry& entry : kEvdevKeys) {
        // Keeps constant evaluation in bounds; with the static_assert below, no entry is ever
        // skipped.
        if (entry.evdev < kLookupSize)
            codes[entry.evdev] = entry.code;
    }
    return codes;
}

constexpr std::array<KeyCode, kLookupSize> kLookup = buildLookup();

constexpr bool allEntriesIndexed()
{
    for (const EvdevKeyEntry& entry : kEvdevKeys) {
        if (entry.evdev >= kLookupSize)
            return false;
    }
    return true;
}
// Turns an entry that buildLookup would drop into a build error instead of a silently missing key.
static_assert(allEntriesIndexed(), "the lookup array must cover every Linux key code of the table");

} // namespace

std::span<const EvdevKeyEntry> EvdevKeyTable()
{
    // The span views a static constexpr array, so it stays valid for the whole run.
    return kEvdevKeys;
}

KeyCode CodeOfEvdevKey(unsigned evdevCode)
{
    // Codes at or above 0x200 return kNoKey without indexing the array.
    return evdevCode < kLookupSize ? kLookup[evdevCode] : kNoKey;
}

KeyCode CodeOfNativeScanCode(unsigned nativeKeycode)
{
    // Keeps the subtraction below from wrapping; for example, native code 9 becomes Linux code 1
    // (KEY_ESC), which maps to 0x001.
    if (nativeKeycode < kNativeKeycodeOffset)
        return kNoKey;
    return CodeOfEvdevKey(nativeKeycode - kNativeKeycodeOffset);
}

unsigned EvdevKeyOfCode(KeyCode code)
{
    // kNoKey returns 0 at once, without scanning the table.
    if (code == kNoKey)
        return 0;
    for (const EvdevKeyEntry& entry : kEvdevKeys) {
        // Non-primary entries are skipped, so 0x16B gives KEY_FILE, not KEY_COMPUTER.
        if (entry.primary && entry.code == code)
            return entry.evdev;
    }
    return 0;
}

} // namespace keyvane::model
