#pragma once

#include <array>
#include <cstdint>

#include "lighting/LightingBlock.h"

namespace keyvane::lighting {

// The modes the keyboard offers, in selector order. Empty (zero) entries of the keyboard's list are skipped,
// so selector positions are dense.
class ModeTable {
public:
    ModeTable() = default;

    // Rebuilds the table from the 32 mode bytes of the device information block.
    void Build(const std::array<std::uint8_t, kModeListSize>& deviceModes);
    void Clear();

    int Count() const { return m_count; }
    // Mode number at a selector position, or -1 for a position with no entry.
    int ModeAt(int position) const;
    // First selector position showing `mode`, or -1 when the keyboard does not offer it.
    int PositionOf(int mode) const;
    bool Offers(int mode) const { return PositionOf(mode) >= 0; }

private:
    std::array<std::uint8_t, kModeListSize> m_modes{};
    int m_count = 0;
};

} // namespace keyvane::lighting
