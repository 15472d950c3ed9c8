#pragma once

// The 105 key buttons of the main keyboard view: position (the order in which the view, the profile reset and
// the per-key light flags walk them), dialog control, the key the button stands for and its colour slot in the
// per-key colour table. Also the colour slots of the G-key buttons and of the Fn button.

#include "model/KeyCatalogue.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace keyvane::model {

struct KeyButton {
    std::uint8_t position;
    std::uint16_t control;
    KeyCode key;
    std::uint8_t colourSlot; // 0..126; 255 (Right Win) lies outside the colour table
};

inline constexpr std::size_t kKeyButtonCount = 105;
inline constexpr std::uint16_t kFnButtonControl = 1174; // not an assignable key
inline constexpr std::uint8_t kFnColourSlot = 85;
inline constexpr std::uint8_t kGKeyColourSlot = 125; // shared by all nine G-key buttons (and the Right key)
inline constexpr std::uint8_t kOutsideColourTable = 255;

// The rows in position order (row i has position i).
std::span<const KeyButton, kKeyButtonCount> KeyButtonTable();

// nullptr when there is no such button.
const KeyButton* KeyButtonAtPosition(std::size_t position);
const KeyButton* KeyButtonOfControl(unsigned control); // the last row with the control
const KeyButton* KeyButtonOfCode(KeyCode code);        // the first row with the key

// Colour slot of a main-view button: a key button's slot (the last row with the control wins), 125 for the
// G-key buttons, 85 for the Fn button, 0 for any other control.
std::uint8_t ColourSlotOfButton(unsigned control);

} // namespace keyvane::model
