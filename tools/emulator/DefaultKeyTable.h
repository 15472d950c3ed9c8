#pragma once

#include "emulator/ModelInfo.h"

#include <cstdint>
#include <vector>

namespace keyvane::emulator {

// The key table the keyboard leaves the factory with: key-count actions of three bytes, the rest of the
// table (the 128-key model's table is 512 bytes) zero.
std::vector<uint8_t> FactoryKeyTable(const ModelInfo& model);

} // namespace keyvane::emulator
