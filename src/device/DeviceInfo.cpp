/*
 * Gathers the lighting modes from byte 12 onward in byte order, skipping the empty (0) slots.
 */
#include "device/DeviceInfo.h"

namespace keyvane::device {

std::vector<std::uint8_t> ModeListOf(const DeviceInfoBlock& block)
{
    std::vector<std::uint8_t> modes;
    for (std::size_t i = kModeListOffset; i < block.size(); ++i) {
        if (block[i] != 0) {
            modes.push_back(block[i]);
        }
    }
    return modes;
}

} // namespace keyvane::device
