/*
 * Adapts the LightingLink calls, which take pointers and lengths, to the CommandLink calls, which
 * take spans. Results pass back unchanged. A negative write length returns 0 and sends nothing.
 */
#pragma once

#include "device/CommandLink.h"
#include "lighting/LightingLink.h"

#include <span>

namespace keyvane::lighting {

// The lighting commands over the keyboard's command set.
class DeviceLightingLink final : public LightingLink {
public:
    explicit DeviceLightingLink(device::CommandLink& link) : m_link(link) {}

    int Begin() override { return m_link.Begin(); }
    int End() override { return m_link.End(); }
    int ReadDeviceInfo(std::array<std::uint8_t, 44>& info) override { return m_link.ReadDeviceInfo(info); }
    // The caller must supply at least 56 writable bytes at out56. The span is always built with a
    // fixed extent of 56.
    int ReadLightingBytes(std::uint8_t* out56, int length, int address) override
    {
        return m_link.ReadLightingBytes(std::span<std::uint8_t, 56>(out56, 56), length, address);
    }
    int WriteLightingBytes(const std::uint8_t* data, int length, int address) override
    {
        // The length check comes before the cast to size_t, so a negative length cannot become a
        // huge span size.
        return length < 0 ? 0 : m_link.WriteLightingBytes({data, static_cast<std::size_t>(length)}, address);
    }
    int WriteKeyColours(const std::uint8_t* data, int length, int keyIndex) override
    {
        return length < 0 ? 0 : m_link.WriteKeyColours({data, static_cast<std::size_t>(length)}, keyIndex);
    }

private:
    device::CommandLink& m_link;
};

} // namespace keyvane::lighting
