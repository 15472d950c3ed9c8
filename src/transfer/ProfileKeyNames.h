#pragma once

// The names of keys in readable profile files: each catalogued key by its English label (the arrow keys as Up,
// Down, Left and Right, the second Right Shift as "Right Shift (E0)"), the G-keys as G1 .. G18, and any other
// key code as "0x" and three or more hexadecimal digits. Names are unique and are matched without regard to the
// case of ASCII letters.

#include "model/KeyCatalogue.h"

#include <optional>
#include <string>
#include <string_view>

namespace keyvane::transfer {

// The file name of a key code; never empty.
std::string KeyFileName(model::KeyCode code);

// The key code a file name stands for: a name KeyFileName gives, or a hexadecimal code "0x..." of at most 0xFFFF.
std::optional<model::KeyCode> KeyCodeOfFileName(std::string_view name);

} // namespace keyvane::transfer
