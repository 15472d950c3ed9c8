// Decodes arbitrary bytes as macros, in memory: as a macro area read from the keyboard and as a 32 512-byte macro
// record read from a profile file. Byte 0 (low four bits) is the most macros the area decoder may keep (a small
// limit keeps the run fast: macros may share their bytes, and each costs a 32 KiB record); the rest is the data,
// used for both (the record gets it at its start, zero-filled to its size, so the name, counts and id and the
// first steps are all reachable with small inputs).
//
// The area decoder must keep what it promises (ids 1, 2, ... in order, at most 4000 steps, a name, the notes
// adding up) and what it decoded must survive being built and decoded again, with and without names.
// The record reader must change only what it documents (a name without terminator loses its last unit, an
// action count above 4000 becomes 4000) and must read back its own output unchanged.
#include "model/MacroRecord.h"
#include "model/MacroArea.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

namespace {

using namespace keyvane;

constexpr std::u16string_view kPrefix = u"M";

void check(bool condition)
{
    if (!condition)
        std::abort();
}

bool sameMacros(const std::vector<model::MacroRecord>& a, const std::vector<model::MacroRecord>& b, bool names)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].loopCount != b[i].loopCount || a[i].id != b[i].id || a[i].actionCount != b[i].actionCount)
            return false;
        if (names && a[i].Name() != b[i].Name())
            return false;
        if (!std::equal(a[i].Steps().begin(), a[i].Steps().end(), b[i].Steps().begin()))
            return false;
    }
    return true;
}

void decodeArea(std::span<const std::uint8_t> bytes, std::size_t maxMacros)
{
    const model::DecodedMacroArea decoded = model::DecodeMacroArea(bytes, kPrefix, maxMacros);
    const auto& macros = decoded.macros;
    const auto& notes = decoded.notes;
    check(notes.marked || macros.empty());
    check(macros.size() <= std::min(maxMacros, notes.announcedMacros));
    check(notes.droppedMacros == notes.announcedMacros - macros.size());
    check(notes.truncatedMacros <= macros.size() && notes.unnamedMacros <= macros.size());
    for (std::size_t i = 0; i < macros.size(); ++i) {
        const model::MacroRecord& macro = macros[i];
        check(macro.id == i + 1 && macro.fresh == 0);
        check(macro.actionCount <= model::kMaxMacroActions);
        const std::u16string name = macro.Name();
        check(!name.empty() && name.size() <= model::kMaxMacroNameLength);
        // A step read back is a step the encoder can send again as it is.
        for (const model::MacroAction& step : macro.Steps()) {
            const auto sent = model::EncodeMacroStep(step);
            check(model::DecodeMacroStep(std::span<const std::uint8_t, model::kMacroStepSize>(sent)) == step);
        }
    }

    for (const bool withNames : {true, false}) {
        const auto area = model::BuildMacroArea(macros, withNames);
        if (!area) {
            // Macros may share their bytes in the area read, so the area built from them can outgrow 16 bits.
            const model::MacroAreaSizes sizes = model::MacroAreaSizesOf(macros);
            check((withNames ? sizes.full : sizes.minimum) > 0xFFFF);
            continue;
        }
        const model::DecodedMacroArea again = model::DecodeMacroArea(*area, kPrefix, maxMacros);
        check(again.notes.droppedMacros == 0 && again.notes.truncatedMacros == 0 && again.notes.unnamedMacros == 0);
        check(sameMacros(again.macros, macros, withNames));
    }
}

void readRecord(std::span<const std::uint8_t> data)
{
    model::MacroRecord record;
    if (data.size() < model::kMacroRecordSize) {
        check(!model::ReadMacroRecord(data, record));
        check(record.Name().empty() && record.actionCount == 0 && record.id == 0);
    }

    std::vector<std::uint8_t> bytes(model::kMacroRecordSize, 0);
    std::copy_n(data.begin(), std::min(data.size(), bytes.size()), bytes.begin());
    const std::uint16_t count = static_cast<std::uint16_t>(bytes[508] | bytes[509] << 8);
    check(model::ReadMacroRecord(bytes, record) == (count <= model::kMaxMacroActions));
    check(record.actionCount <= model::kMaxMacroActions && record.Name().size() <= model::kMaxMacroNameLength);

    std::vector<std::uint8_t> expected = bytes;
    bool terminated = false;
    for (std::size_t unit = 0; unit < model::kMacroNameUnits; ++unit)
        terminated = terminated || (expected[2 * unit] == 0 && expected[2 * unit + 1] == 0);
    if (!terminated)
        expected[498] = expected[499] = 0;
    if (count > model::kMaxMacroActions) {
        expected[508] = static_cast<std::uint8_t>(model::kMaxMacroActions & 0xFF);
        expected[509] = static_cast<std::uint8_t>(model::kMaxMacroActions >> 8);
    }
    std::vector<std::uint8_t> written(model::kMacroRecordSize);
    model::WriteMacroRecord(record, std::span<std::uint8_t, model::kMacroRecordSize>(written));
    check(written == expected);

    model::MacroRecord again;
    check(model::ReadMacroRecord(written, again));
    std::vector<std::uint8_t> rewritten(model::kMacroRecordSize);
    model::WriteMacroRecord(again, std::span<std::uint8_t, model::kMacroRecordSize>(rewritten));
    check(rewritten == written);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const std::span<const std::uint8_t> rest(data + 1, size - 1);
    decodeArea(rest, data[0] & 0x0F);
    readRecord(rest);
    return 0;
}
