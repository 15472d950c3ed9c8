/*
 * Compacts the keyboard's mode list into dense selector positions and maps between positions and
 * mode numbers.
 */
#include "lighting/ModeTable.h"

namespace keyvane::lighting {

void ModeTable::Build(const std::array<std::uint8_t, kModeListSize>& deviceModes)
{
    // Clearing first drops entries from an earlier list. The count cannot exceed the array, as
    // both hold kModeListSize bytes. The list {0, 5, 0, 17} gives position 0 mode 5 and position 1
    // mode 17.
    Clear();
    for (std::uint8_t mode : deviceModes) {
        if (mode != 0)
            m_modes[static_cast<std::size_t>(m_count++)] = mode;
    }
}

void ModeTable::Clear()
{
    m_modes.fill(0);
    m_count = 0;
}

int ModeTable::ModeAt(int position) const
{
    if (position < 0 || position >= m_count)
        return -1;
    return m_modes[static_cast<std::size_t>(position)];
}

int ModeTable::PositionOf(int mode) const
{
    // Zero marks empty slots, so it and negative numbers never match; a duplicated mode yields its
    // first position.
    if (mode <= 0)
        return -1;
    for (int i = 0; i < m_count; ++i) {
        if (m_modes[static_cast<std::size_t>(i)] == mode)
            return i;
    }
    return -1;
}

} // namespace keyvane::lighting
