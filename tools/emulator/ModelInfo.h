#pragma once

#include "emulator/Emulator.h"

#include <cstdint>

namespace keyvane::emulator {

struct ModelInfo {
    uint16_t vendorId;
    uint16_t productId;
    int keyCount;
    int keyTableSize; // bytes per profile, also the size of the factory table
};

ModelInfo InfoOf(Model model);

} // namespace keyvane::emulator
