#pragma once

#include <array>
#include <cstdint>

namespace keyvane::lighting {

// The commands the lighting code sends to the keyboard. Every call returns the protocol's result code:
// 1 success, 0 no keyboard (or no answer), -1 write timed out, -102 / -103 the keyboard reported an error.
// The adapter over the device channel implements it; tests record the calls.
class LightingLink {
public:
    virtual ~LightingLink() = default;

    virtual int Begin() = 0;
    virtual int End() = 0;
    virtual int ReadDeviceInfo(std::array<std::uint8_t, 44>& info) = 0;
    // Always fills 56 bytes of `out56` on success, whatever `length` asks for.
    virtual int ReadLightingBytes(std::uint8_t* out56, int length, int address) = 0;
    // At most 56 bytes at `address` of the lighting area.
    virtual int WriteLightingBytes(const std::uint8_t* data, int length, int address) = 0;
    // At most 56 bytes at byte offset keyIndex * 3 of the per-key colour area.
    virtual int WriteKeyColours(const std::uint8_t* data, int length, int keyIndex) = 0;
};

inline constexpr int kResultOk = 1;

} // namespace keyvane::lighting
