/*
 * Converts a macro record to and from its fixed-size binary form: the name as UTF-16 units, then
 * loop count, fresh flag, id and action count at fixed offsets, then a fixed array of action
 * slots, all little-endian. WriteMacroRecord and ReadMacroRecord use the same offsets, and both
 * carry the reserved fields, so a record that is read and written again keeps those bytes. SetName
 * is the single place where names are cut to the field's length.
 */
#include "model/MacroRecord.h"

#include "model/ByteOrder.h"

namespace keyvane::model {

using model::LoadLe16;
using model::LoadLe32;
using model::StoreLe16;
using model::StoreLe32;

namespace {

// These byte offsets sit between the name units and the action array, and the reserved fields
// between them are carried through unchanged.
constexpr std::size_t kLoopCountOffset = 500;
constexpr std::size_t kFreshOffset = 502;
constexpr std::size_t kReserved504Offset = 504;
constexpr std::size_t kIdOffset = 506;
constexpr std::size_t kActionCountOffset = 508;
constexpr std::size_t kReserved510Offset = 510;

bool IsHighSurrogate(char16_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

} // namespace

void MacroRecord::SetName(std::u16string_view text)
{
    // Only the text before the first NUL counts as the name.
    const std::size_t end = text.find(u'\0');
    if (end != std::u16string_view::npos)
        text = text.substr(0, end);
    std::size_t length = std::min(text.size(), kMaxMacroNameLength);
    // When a cut would keep a high surrogate without its low half, that unit is dropped as well,
    // so a stored name never ends in half a pair.
    if (length < text.size() && length > 0 && IsHighSurrogate(text[length - 1]))
        --length;
    // Clearing the field first means a shorter name leaves no units from the previous one behind
    // it.
    name.fill(u'\0');
    std::copy_n(text.begin(), length, name.begin());
}

MacroRecord NewMacroRecord(std::u16string_view name, std::uint16_t id)
{
    MacroRecord record;
    record.SetName(name);
    record.loopCount = 1;
    record.fresh = 1;
    record.id = id;
    return record;
}

void WriteMacroRecord(const MacroRecord& record, std::span<std::uint8_t, kMacroRecordSize> out)
{
    std::uint8_t* p = out.data();
    for (std::size_t i = 0; i < kMacroNameUnits; ++i)
        StoreLe16(p + 2 * i, record.name[i]);
    // Every action slot is written, including those past actionCount, so the unused slots go out
    // exactly as the record holds them.
    p[kLoopCountOffset] = record.loopCount;
    p[kLoopCountOffset + 1] = record.reserved501;
    StoreLe16(p + kFreshOffset, record.fresh);
    StoreLe16(p + kReserved504Offset, record.reserved504);
    StoreLe16(p + kIdOffset, record.id);
    StoreLe16(p + kActionCountOffset, record.actionCount);
    p[kReserved510Offset] = record.reserved510[0];
    p[kReserved510Offset + 1] = record.reserved510[1];
    for (std::size_t i = 0; i < kMaxMacroActions; ++i) {
        std::uint8_t* a = p + kMacroActionsOffset + i * kMacroActionSize;
        // Each action slot holds a 32-bit delay at offset 0, a 16-bit key at offset 4 and a 16-bit
        // state at offset 6.
        StoreLe32(a, record.actions[i].delay);
        StoreLe16(a + 4, record.actions[i].key);
        StoreLe16(a + 6, record.actions[i].state);
    }
}

bool ReadMacroRecord(std::span<const std::uint8_t> bytes, MacroRecord& out)
{
    // Resetting `out` first means a short buffer leaves a default record rather than one partly
    // filled.
    out = MacroRecord{};
    if (bytes.size() < kMacroRecordSize)
        return false;
    const std::uint8_t* p = bytes.data();
    for (std::size_t i = 0; i < kMacroNameUnits; ++i)
        out.name[i] = static_cast<char16_t>(LoadLe16(p + 2 * i));
    // A name that fills the whole field loses its last unit to the terminator; units after an earlier
    // terminator are kept as they are.
    if (std::find(out.name.begin(), out.name.end(), u'\0') == out.name.end())
        out.name[kMaxMacroNameLength] = u'\0';
    out.loopCount = p[kLoopCountOffset];
    out.reserved501 = p[kLoopCountOffset + 1];
    out.fresh = LoadLe16(p + kFreshOffset);
    out.reserved504 = LoadLe16(p + kReserved504Offset);
    out.id = LoadLe16(p + kIdOffset);
    const std::uint16_t count = LoadLe16(p + kActionCountOffset);
    // The action count is clamped to the array size, and all slots are still read; the return
    // value then reports a count that had to be clamped as false.
    out.actionCount = static_cast<std::uint16_t>(std::min<std::size_t>(count, kMaxMacroActions));
    out.reserved510 = {p[kReserved510Offset], p[kReserved510Offset + 1]};
    for (std::size_t i = 0; i < kMaxMacroActions; ++i) {
        const std::uint8_t* a = p + kMacroActionsOffset + i * kMacroActionSize;
        out.actions[i] = {LoadLe32(a), LoadLe16(a + 4), LoadLe16(a + 6)};
    }
    return count <= kMaxMacroActions;
}

} // namespace keyvane::model
