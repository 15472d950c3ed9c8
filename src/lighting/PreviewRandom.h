#pragma once

#include <cstdint>

namespace keyvane::lighting {

// The random numbers of the lighting preview. The sparkle and ripple effects re-seed it from the clock (whole
// seconds) before they draw on it; tests give a scripted one.
class PreviewRandom {
public:
    virtual ~PreviewRandom() = default;
    virtual void Reseed() = 0;
    // A number 0..32767.
    virtual int Next() = 0;
};

// Linear congruential generator seeded with the wall-clock time in seconds.
class ClockSeededRandom : public PreviewRandom {
public:
    void Reseed() override;
    int Next() override;
    void Seed(std::uint32_t seed) { m_state = seed; }

private:
    std::uint32_t m_state = 1;
};

} // namespace keyvane::lighting
