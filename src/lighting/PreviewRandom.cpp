/*
 * Steps a 32-bit linear congruential state, returning its bits 16-30; Reseed restarts from whole
 * seconds.
 */
#include "lighting/PreviewRandom.h"

#include <ctime>

namespace keyvane::lighting {

void ClockSeededRandom::Reseed()
{
    m_state = static_cast<std::uint32_t>(std::time(nullptr));
}

int ClockSeededRandom::Next()
{
    m_state = m_state * 214013u + 2531011u;
    return static_cast<int>((m_state >> 16) & 0x7FFF);
}

} // namespace keyvane::lighting
