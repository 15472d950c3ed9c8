/*
 * Moves the lighting fields that profile files carry between the keyboard and LightingSettings.
 * LightingSettingsOf picks the named bytes out of a block. ReadLightingSettings reads each
 * profile's block inside one Begin/End pair and converts it. WriteLightingSettings writes back
 * only the run from mode to blue, the report rate and the palette of each profile that has
 * settings, leaving the other bytes as the keyboard holds them.
 */
#include "transfer/ProfileLighting.h"

#include "device/CommandProtocol.h"

#include <algorithm>

namespace keyvane::transfer {

namespace block = lighting::block;

LightingSettings LightingSettingsOf(const lighting::LightingBlock& b)
{
    LightingSettings s;
    s.mode = b[block::kMode];
    s.brightness = b[block::kBrightness];
    s.speed = b[block::kSpeed];
    s.direction = b[block::kDirection];
    s.colourful = b[block::kColourful];
    s.red = b[block::kRed];
    s.green = b[block::kGreen];
    s.blue = b[block::kBlue];
    s.reportRate = b[block::kReportRate];
    s.palette = b[block::kPalette];
    return s;
}

std::optional<std::array<LightingSettings, lighting::kProfileCount>> ReadLightingSettings(device::CommandLink& link)
{
    std::array<LightingSettings, lighting::kProfileCount> settings;
    link.Begin();
    bool ok = true;
    // The loop stops after the first failed read, but End is still called before nullopt is
    // returned.
    for (int p = 0; p < static_cast<int>(lighting::kProfileCount) && ok; ++p) {
        std::array<std::uint8_t, lighting::kLightingReadSize> bytes{};
        ok = link.ReadLightingBytes(bytes, lighting::kLightingReadSize, lighting::LightingAddress(p, 0)) ==
             device::kResultSuccess;
        lighting::LightingBlock b{};
        // Only the first b.size() bytes of the read form the block.
        std::copy_n(bytes.begin(), b.size(), b.begin());
        settings[static_cast<std::size_t>(p)] = LightingSettingsOf(b);
    }
    link.End();
    if (!ok)
        return std::nullopt;
    return settings;
}

int WriteLightingSettings(device::CommandLink& link, const ProfileLightings& settings)
{
    int first = device::kResultSuccess;
    auto note = [&](int result) {
        if (result != device::kResultSuccess && first == device::kResultSuccess)
            first = result;
    };
    link.Begin();
    for (int p = 0; p < static_cast<int>(lighting::kProfileCount); ++p) {
        const auto& s = settings[static_cast<std::size_t>(p)];
        if (!s)
            continue;
        // These eight bytes go out as one run starting at kMode, so their order must match the
        // block from kMode through kBlue.
        const std::array<std::uint8_t, 8> head{s->mode,      s->brightness, s->speed, s->direction,
                                               s->colourful, s->red,        s->green, s->blue};
        // Every write is made even after a failure; note keeps only the first failing result.
        note(link.WriteLightingBytes(head, lighting::LightingAddress(p, block::kMode)));
        note(link.WriteLightingBytes(std::array<std::uint8_t, 1>{s->reportRate},
                                     lighting::LightingAddress(p, block::kReportRate)));
        note(link.WriteLightingBytes(std::array<std::uint8_t, 1>{s->palette},
                                     lighting::LightingAddress(p, block::kPalette)));
    }
    link.End();
    return first;
}

} // namespace keyvane::transfer
