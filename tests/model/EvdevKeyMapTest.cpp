/*
 * Tests the two-way mapping between Linux evdev key codes and catalogue key codes. Evdev codes and
 * native key codes, which are evdev codes shifted by kNativeKeycodeOffset, are looked up through
 * CodeOfEvdevKey and CodeOfNativeScanCode. The reverse lookup, EvdevKeyOfCode, is checked against
 * each entry of EvdevKeyTable. The last two tests check that every key the program lets a user
 * pick has a Linux code, and that the program's own functions have none.
 */
#include "model/EvdevKeyMap.h"

#include "model/KeyButtons.h"

#include <linux/input-event-codes.h>

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace keyvane::model {
namespace {

TEST(EvdevKeyMap, MapsLinuxKeysToCatalogueCodes)
{
    // One expected lookup: the Linux code, the catalogue code it should give (0 for no key), and a
    // label for failure messages.
    struct Case {
        unsigned evdev;
        KeyCode code;
        const char* name;
    };
    // Several Linux codes can share one catalogue code, as KEY_FILE and KEY_COMPUTER both give
    // 0x16B. Codes without a catalogued key must give 0.
    const Case cases[] = {
        {KEY_ESC, 0x001, "KEY_ESC"},
        {KEY_A, 0x01E, "KEY_A"},
        {KEY_KPDOT, 0x053, "KEY_KPDOT"},
        {KEY_LEFTCTRL, 0x01D, "KEY_LEFTCTRL"},
        {KEY_RIGHTSHIFT, 0x036, "KEY_RIGHTSHIFT"},
        {KEY_KPASTERISK, 0x037, "KEY_KPASTERISK"},
        {KEY_RIGHTCTRL, 0x11D, "KEY_RIGHTCTRL"},
        {KEY_RIGHTALT, 0x138, "KEY_RIGHTALT"},
        {KEY_KPENTER, 0x11C, "KEY_KPENTER"},
        {KEY_KPSLASH, 0x135, "KEY_KPSLASH"},
        {KEY_UP, 0x148, "KEY_UP"},
        {KEY_DELETE, 0x153, "KEY_DELETE"},
        {KEY_NUMLOCK, 0x145, "KEY_NUMLOCK"},
        {KEY_PAUSE, 0x045, "KEY_PAUSE"},
        {KEY_SYSRQ, 0x137, "KEY_SYSRQ (Print Screen)"},
        {KEY_102ND, 0x056, "KEY_102ND"},
        {KEY_COMPOSE, 0x15D, "KEY_COMPOSE"},
        {KEY_LEFTMETA, 0x15B, "KEY_LEFTMETA"},
        {KEY_RIGHTMETA, 0x15C, "KEY_RIGHTMETA"},
        {KEY_RO, 0x073, "KEY_RO"},
        {KEY_YEN, 0x07D, "KEY_YEN"},
        {KEY_HENKAN, 0x079, "KEY_HENKAN"},
        {KEY_MUHENKAN, 0x07B, "KEY_MUHENKAN"},
        {KEY_KATAKANAHIRAGANA, 0x070, "KEY_KATAKANAHIRAGANA"},
        {KEY_HANGEUL, 0x072, "KEY_HANGEUL"},
        {KEY_HANJA, 0x071, "KEY_HANJA"},
        {KEY_VOLUMEUP, 0x130, "KEY_VOLUMEUP"},
        {KEY_MUTE, 0x120, "KEY_MUTE"},
        {KEY_PLAYPAUSE, 0x122, "KEY_PLAYPAUSE"},
        {KEY_CALC, 0x121, "KEY_CALC"},
        {KEY_MAIL, 0x16C, "KEY_MAIL"},
        {KEY_HOMEPAGE, 0x132, "KEY_HOMEPAGE"},
        {KEY_BACK, 0x16A, "KEY_BACK"},
        {KEY_FILE, 0x16B, "KEY_FILE"},
        {KEY_COMPUTER, 0x16B, "KEY_COMPUTER"},
        {KEY_CONFIG, 0x16D, "KEY_CONFIG"},
        {KEY_MEDIA, 0x16D, "KEY_MEDIA"},
        {KEY_POWER, 0x15E, "KEY_POWER"},
        {KEY_SLEEP, 0x15F, "KEY_SLEEP"},
        {KEY_WAKEUP, 0x163, "KEY_WAKEUP"},
        {KEY_F13, 0x064, "KEY_F13"},
        {KEY_RESERVED, 0, "KEY_RESERVED"},
        {KEY_KPEQUAL, 0, "no catalogued key"},
        {KEY_F14, 0, "no catalogued key"},
        {BTN_LEFT, 0, "pointer buttons are not keyboard keys"},
        {0xFFFFFFFFu, 0, "out of range"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CodeOfEvdevKey(c.evdev), c.code) << c.name;
        // Adding the offset to 0xFFFFFFFF wraps the unsigned sum to kNativeKeycodeOffset - 1. That
        // value lies below the offset, so it must give 0 rather than the evdev case's expected
        // code.
        EXPECT_EQ(CodeOfNativeScanCode(c.evdev + kNativeKeycodeOffset), c.evdev == 0xFFFFFFFFu ? 0 : c.code)
            << c.name << " as a native key code";
    }
    // Native codes below the offset have no evdev counterpart and must all map to 0.
    for (unsigned native = 0; native < kNativeKeycodeOffset; ++native)
        EXPECT_EQ(CodeOfNativeScanCode(native), 0) << native;
}

TEST(EvdevKeyMap, EveryEntryIsACataloguedKeyAndRoundTrips)
{
    std::set<unsigned> evdevCodes;
    std::map<KeyCode, unsigned> primaries;
    for (const EvdevKeyEntry& entry : EvdevKeyTable()) {
        // Each Linux code may appear in the table at most once.
        EXPECT_TRUE(evdevCodes.insert(entry.evdev).second) << "Linux code " << entry.evdev << " listed twice";
        EXPECT_FALSE(RecordOfCode(entry.code).IsEmpty()) << "Linux code " << entry.evdev;
        // The catalogue code must survive a trip through its slot and back.
        EXPECT_EQ(CodeOfSlot(SlotOfCode(entry.code)), entry.code) << "Linux code " << entry.evdev;
        EXPECT_EQ(CodeOfEvdevKey(entry.evdev), entry.code) << "Linux code " << entry.evdev;
        // Where several Linux codes share a catalogue code, exactly one is marked primary. The
        // reverse lookup returns that one.
        if (entry.primary) {
            EXPECT_TRUE(primaries.emplace(entry.code, entry.evdev).second) << "two primary codes for " << entry.code;
        }
    }
    for (const EvdevKeyEntry& entry : EvdevKeyTable()) {
        // ASSERT stops here if a code has no primary, since primaries[] would otherwise insert a
        // zero and hide the failure.
        ASSERT_EQ(primaries.count(entry.code), 1u) << "no primary Linux code for " << entry.code;
        EXPECT_EQ(EvdevKeyOfCode(entry.code), primaries[entry.code]);
        EXPECT_EQ(CodeOfEvdevKey(EvdevKeyOfCode(entry.code)), entry.code);
    }
}

TEST(EvdevKeyMap, EveryKeyboardKeyCanBeCaptured)
{
    for (const KeyButton& button : KeyButtonTable())
        EXPECT_NE(EvdevKeyOfCode(button.key), 0u) << "key button " << button.control;
    for (KeyId id = 0; id <= 105; ++id) // the selectable keys before the pointer actions
        EXPECT_NE(EvdevKeyOfCode(CodeOfKeyId(id)), 0u) << "KeyId " << id;
    for (const MultimediaEntry& media : MultimediaList())
        EXPECT_NE(EvdevKeyOfCode(media.key), 0u) << "multimedia key " << media.key;
}

TEST(EvdevKeyMap, FunctionsOfTheProgramHaveNoLinuxKey)
{
    // KeyCode(0) is included so that an empty code also gives no Linux key.
    for (KeyCode code : {KeyCode(0x161), KeyCode(0x171), KeyCode(0x16E), KeyCode(0x174), KeyCode(0x176), KeyCode(0x17E),
                         KeyCode(0x200), KeyCode(0x054), KeyCode(0)})
        EXPECT_EQ(EvdevKeyOfCode(code), 0u) << code;
}

} // namespace
} // namespace keyvane::model
