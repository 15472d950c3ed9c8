// Decodes arbitrary bytes as the data a keyboard hands over at connection: a factory key table, the key tables of
// the three profiles and a macro area. Input layout: one byte choosing the key-table size (bit 0: 378 or 512
// bytes), the factory table, the three profile tables, then the macro area (missing table bytes read as zero).
// Nothing may crash or read outside the input; the image built from it must be a profile file that loads
// completely; and a decoded macro area, sent again, must decode to the same library.
#include "device/CommandLink.h"
#include "i18n/Prompts.h"
#include "i18n/TextSource.h"
#include "model/DeviceImageContext.h"
#include "model/KeyTableImage.h"
#include "device/KeyboardDefaults.h"
#include "transfer/KeyboardReadBack.h"
#include "model/MacroArea.h"
#include "model/WorkingConfig.h"
#include "transfer/ProfileFile.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <span>
#include <vector>

namespace {

using namespace keyvane;

constexpr size_t kCapacity = 0xFF * 128;

class ReplayedKeyboard : public device::CommandLink {
public:
    ReplayedKeyboard(int tableSize, std::vector<std::vector<uint8_t>> tables, std::span<const uint8_t> area)
        : m_tableSize(tableSize), m_tables(std::move(tables)), m_area(area)
    {}
    bool IsConnected() const override { return true; }
    int KeyCount() const override { return m_tableSize == 512 ? 128 : 126; }
    int KeyTableSize() const override { return m_tableSize; }
    int Begin() override { return 1; }
    int End() override { return 1; }
    int ReadDeviceInfo(std::array<uint8_t, 44>& block) override
    {
        block.fill(0);
        block[11] = 0xFF;
        return 1;
    }
    int WriteDeviceInfo(const std::array<uint8_t, 44>&) override { return 1; }
    int ReadLightingBytes(std::span<uint8_t, 56>, int, int) override { return 0; }
    int WriteLightingBytes(std::span<const uint8_t>, int) override { return 0; }
    int ReadKeyTable(std::span<uint8_t> out, int profile) override
    {
        if (profile < 0 || profile > 2 || out.size() != m_tables[static_cast<size_t>(profile)].size())
            std::abort();
        std::copy(m_tables[static_cast<size_t>(profile)].begin(), m_tables[static_cast<size_t>(profile)].end(),
                  out.begin());
        return 1;
    }
    int WriteKeyTable(std::span<const uint8_t>, int) override { return 0; }
    // Like the keyboard: the area is as large as the capacity, and a read beyond it is refused.
    int ReadMacroArea(std::span<uint8_t> out) override
    {
        if (out.size() > kCapacity)
            return -103;
        std::fill(out.begin(), out.end(), 0);
        std::copy_n(m_area.begin(), std::min(out.size(), m_area.size()), out.begin());
        return 1;
    }
    int WriteMacroArea(std::span<const uint8_t>) override { return 0; }
    int ReadDefaultKeyTable(std::span<uint8_t>) override { return 0; }
    int WriteKeyColours(std::span<const uint8_t>, int) override { return 0; }

private:
    int m_tableSize;
    std::vector<std::vector<uint8_t>> m_tables;
    std::span<const uint8_t> m_area;
};

class NoPrompts : public i18n::Prompts {
public:
    void Show(std::string_view, const std::vector<std::string>&) override {}
    bool Ask(std::string_view, const std::vector<std::string>&) override { return false; }
};

class PrefixText : public i18n::TextSource {
public:
    std::string Lookup(i18n::TextSection, std::string_view) const override { return "M"; }
};

std::vector<uint8_t> take(std::span<const uint8_t>& input, size_t count)
{
    std::vector<uint8_t> bytes(count, 0);
    const size_t n = std::min(count, input.size());
    std::copy_n(input.begin(), n, bytes.begin());
    input = input.subspan(n);
    return bytes;
}

bool sameLibrary(const std::vector<model::MacroRecord>& a, const std::vector<model::MacroRecord>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].Name() != b[i].Name() || a[i].loopCount != b[i].loopCount || a[i].id != b[i].id ||
            a[i].actionCount != b[i].actionCount)
            return false;
        if (!std::equal(a[i].Steps().begin(), a[i].Steps().end(), b[i].Steps().begin()))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::span<const uint8_t> input(data, size);
    if (input.empty())
        return 0;
    const int tableSize = (input[0] & 1) ? 512 : 378;
    input = input.subspan(1);
    const std::vector<uint8_t> factory = take(input, static_cast<size_t>(tableSize));
    std::vector<std::vector<uint8_t>> tables;
    for (int p = 0; p < 3; ++p)
        tables.push_back(take(input, static_cast<size_t>(tableSize)));
    const std::span<const uint8_t> area = input;

    // The area alone: whatever decodes must survive being sent and read again unchanged, once the keys are the
    // ones a step can carry.
    const model::DecodedMacroArea decoded = model::DecodeMacroArea(area, u"M");
    if (decoded.macros.size() > model::kMaxMacros)
        std::abort();
    if (const auto once = model::BuildMacroArea(decoded.macros, true)) {
        const auto normalised = model::DecodeMacroArea(*once, u"M").macros;
        const auto twice = model::BuildMacroArea(normalised, true);
        if (!twice || !sameLibrary(model::DecodeMacroArea(*twice, u"M").macros, normalised))
            std::abort();
    }

    // The whole read-back.
    ReplayedKeyboard keyboard(tableSize, tables, area);
    model::WorkingConfig config(&keyboard);
    device::KeyboardDefaults defaults;
    defaults.SetDefaultKeyTable(factory);
    defaults.SetMacroCapacity(static_cast<int>(kCapacity));
    NoPrompts prompts;
    PrefixText texts;
    model::DeviceImageContext context{config, keyboard, defaults, prompts, texts, {}, {}, {}};
    const auto image = transfer::ReadKeyboardImage(context);
    if (!image || !transfer::ProfileHeaderIsValid(*image))
        std::abort();
    std::lock_guard lock(config.ModelLock());
    if (!transfer::LoadProfileImage(config, *image))
        std::abort();
    for (const model::KeyAssignment& record : config.Block()->records)
        if (record.kind > model::kKindKeyboardFunction)
            std::abort();

    // And the key tables sent from it stay within their size.
    config.TakeSnapshot();
    std::lock_guard send(config.SendLock());
    for (size_t p = 0; p < 3; ++p) {
        const auto table = model::BuildKeyTableImage(defaults.Table(), static_cast<size_t>(tableSize),
                                                     model::RecordsOfProfile(*config.Snapshot().block, p),
                                                     [](uint32_t) { return uint8_t{0}; });
        if (table.size() != static_cast<size_t>(tableSize))
            std::abort();
    }
    return 0;
}
