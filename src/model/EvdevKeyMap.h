#pragma once

// Linux key codes (linux/input-event-codes.h, KEY_*) of the keys a PC keyboard can send, mapped to the
// catalogue's KeyCode. Native scan codes of X11 and Wayland key events are these codes + 8.

#include "model/KeyCatalogue.h"

#include <span>

namespace keyvane::model {

struct EvdevKeyEntry {
    unsigned evdev;
    KeyCode code;
    // False for a second Linux code of the same key (the code a PS/2 keyboard sends where a USB keyboard sends
    // another); the inverse mapping uses the primary one.
    bool primary = true;
};

std::span<const EvdevKeyEntry> EvdevKeyTable();

// 0 for a Linux key code without a catalogued key.
KeyCode CodeOfEvdevKey(unsigned evdevCode);
// 0 for a native key code below 8 or without a catalogued key.
KeyCode CodeOfNativeScanCode(unsigned nativeKeycode);
// The primary Linux key code of a key; 0 when the key has none (pointer and office functions, G-keys ...).
unsigned EvdevKeyOfCode(KeyCode code);

inline constexpr unsigned kNativeKeycodeOffset = 8;

} // namespace keyvane::model
