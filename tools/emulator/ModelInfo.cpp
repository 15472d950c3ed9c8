/*
 * Maps each model to its vendor id, product id, key count and key-table size; any other value gets
 * the 0C45/7672 entry.
 */
#include "emulator/ModelInfo.h"

namespace keyvane::emulator {

ModelInfo InfoOf(Model model)
{
    switch (model) {
    case Model::Kx7_320F_5063:
        return {0x320F, 0x5063, 128, 512};
    case Model::Kx7_0C45_7672:
        break;
    }
    return {0x0C45, 0x7672, 126, 378};
}

} // namespace keyvane::emulator
