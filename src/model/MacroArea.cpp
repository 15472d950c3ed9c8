/*
 * Packs the macro library into the byte area that the keyboard stores and plays, and decodes such
 * an area back into macro records. The size helpers are run first so that BuildMacroArea can
 * reject an area whose size would overflow the 16-bit size and offset fields, and can allocate
 * that area in one piece. Each step passes through EncodeMacroStep, which uses payloadOf to turn
 * the key's usage into a step type and two payload bytes; DecodeMacroStep reverses this by reading
 * the type and payload as a key action. DecodeMacroArea keeps every read within both the buffer
 * and the area's own size word, and records in its notes whatever it had to drop, cut short or
 * rename.
 */
#include "model/MacroArea.h"

#include "model/ByteOrder.h"
#include "model/DeviceKeyAction.h"
#include "model/KeyCatalogue.h"

#include <algorithm>
#include <string>

namespace keyvane::model {

namespace {

constexpr std::uint16_t kPressBit = 0x8000;
constexpr unsigned kTypeShift = 12;
// The area's size word and every macro offset are 16-bit, so no area may exceed this.
constexpr std::uint64_t kMaxAreaSize = 0xFFFF;

struct StepPayload {
    std::uint8_t type = kStepNone;
    std::uint8_t p0 = 0;
    std::uint8_t p1 = 0;
};

StepPayload payloadOf(KeyCode key)
{
    const UsagePair usage = UsageOfCode(key);
    const auto low = static_cast<std::uint8_t>(usage.usage);
    switch (usage.page) {
    case kPageKeyboard:
        // A modifier key is sent as its modifier bit rather than its usage, so the step carries
        // the bit the keyboard sets.
        if (const std::uint8_t bit = ModifierBitOfCode(key); bit != 0)
            return {kStepKeyboard, kKeyboardModifier, bit};
        return {kStepKeyboard, kKeyboardUsage, low};
    case kPageSystem:
        // System usages are 16 bits wide and are split into their low and high bytes.
        return {kStepSystem, low, static_cast<std::uint8_t>(usage.usage >> 8)};
    case kPagePointer:
        // Pointer usages 0xF1 to 0xF3 become button masks 1, 2 and 4, and 0xF4/0xF5 become wheel
        // steps; any other pointer usage keeps the pointer type with zero payload.
        switch (usage.usage) {
        case 0xF1:
            return {kStepPointer, kPointerButton, 1};
        case 0xF2:
            return {kStepPointer, kPointerButton, 2};
        case 0xF3:
            return {kStepPointer, kPointerButton, 4};
        case 0xF4:
            return {kStepPointer, kPointerWheel, kWheelStepUp};
        case 0xF5:
            return {kStepPointer, kPointerWheel, kWheelStepDown};
        default:
            return {kStepPointer, 0, 0};
        }
    default:
        return {};
    }
}

// Widens the ASCII decimal digits of `number` onto `prefix`; prefix u"M" with number 12 gives
// u"M12".
std::u16string defaultName(std::u16string_view prefix, std::size_t number)
{
    std::u16string name(prefix);
    for (char c : std::to_string(number))
        name.push_back(static_cast<char16_t>(c));
    return name;
}

} // namespace

MacroAreaSizes MacroAreaSizesOfShapes(std::span<const MacroShape> library)
{
    MacroAreaSizes sizes;
    // The header plus one 2-byte offset per macro. For example, one macro with 3 steps and a
    // 5-unit name plus one empty macro give a minimum of 16 + 4 + (12 + 4) + (0 + 4) = 40 bytes
    // and a full size of 40 + 10 = 50 bytes.
    sizes.minimum = kMacroAreaHeaderSize + 2 * library.size();
    // The sums are 64-bit, so a large library cannot wrap before BuildMacroArea compares the
    // result with the 16-bit limit.
    std::uint64_t names = 0;
    for (const MacroShape& macro : library) {
        sizes.minimum += kMacroStepSize * macro.steps + kMacroAreaRecordHeaderSize;
        names += 2 * macro.nameLength;
    }
    sizes.full = sizes.minimum + names;
    return sizes;
}

MacroAreaSizes MacroAreaSizesOf(std::span<const model::MacroRecord> library)
{
    std::vector<MacroShape> shapes;
    shapes.reserve(library.size());
    for (const model::MacroRecord& macro : library)
        shapes.push_back({macro.Steps().size(), macro.Name().size()});
    return MacroAreaSizesOfShapes(shapes);
}

std::array<std::uint8_t, kMacroStepSize> EncodeMacroStep(const model::MacroAction& step)
{
    const StepPayload payload = payloadOf(step.key);
    // The delay is stored in tens of milliseconds and the remainder is dropped, so 1234 ms is sent
    // as 123 units and reads back as 1230 ms.
    std::uint16_t word = static_cast<std::uint16_t>((step.delay / 10) & kMaxStepDelayUnits);
    // Step types go up to kStepSystem (4), so a type fits in bits 12 to 14 and stays clear of the
    // press bit.
    word |= static_cast<std::uint16_t>(payload.type << kTypeShift);
    if (step.state == model::kStepPress)
        word |= kPressBit;
    std::array<std::uint8_t, kMacroStepSize> bytes{};
    StoreLe16(bytes.data(), word);
    bytes[2] = payload.p0;
    bytes[3] = payload.p1;
    return bytes;
}

model::MacroAction DecodeMacroStep(std::span<const std::uint8_t, kMacroStepSize> bytes)
{
    const std::uint16_t word = LoadLe16(bytes.data());
    model::MacroAction step;
    step.delay = static_cast<std::uint32_t>(word & kMaxStepDelayUnits) * 10;
    const auto type = static_cast<std::uint8_t>((word >> kTypeShift) & 0x7);
    // Types 5-7 are key-table actions (macro, G-key), which a step cannot carry: the keyboard plays nothing for
    // them, and reading one as its key would name a step that could never be sent back.
    step.key = type <= kStepSystem ? KeyCodeOfAction({type, bytes[2], bytes[3]}) : kNoKey;
    step.state = (word & kPressBit) != 0 ? model::kStepPress : model::kStepRelease;
    return step;
}

std::optional<std::vector<std::uint8_t>> BuildMacroArea(std::span<const model::MacroRecord> library, bool withNames)
{
    const MacroAreaSizes sizes = MacroAreaSizesOf(library);
    const std::uint64_t size = withNames ? sizes.full : sizes.minimum;
    if (size > kMaxAreaSize)
        return std::nullopt;
    // The vector is zero-filled, which leaves header bytes 8 to 15 zero, as the layout requires.
    std::vector<std::uint8_t> area(static_cast<std::size_t>(size));
    StoreLe16(area.data(), kMacroAreaMarker);
    StoreLe16(area.data() + 2, static_cast<std::uint16_t>(size));
    StoreLe16(area.data() + 4, static_cast<std::uint16_t>(library.size()));
    StoreLe16(area.data() + 6, withNames ? 1 : 0);
    // Macro records begin right after the offset table. Every offset stays below `size`, which has
    // already been checked against 0xFFFF, so the 16-bit casts below keep their value.
    std::size_t at = kMacroAreaHeaderSize + 2 * library.size();
    for (std::size_t i = 0; i < library.size(); ++i) {
        const model::MacroRecord& macro = library[i];
        const auto steps = macro.Steps();
        const std::u16string name = withNames ? macro.Name() : std::u16string();
        StoreLe16(area.data() + kMacroAreaHeaderSize + 2 * i, static_cast<std::uint16_t>(at));
        StoreLe16(area.data() + at, static_cast<std::uint16_t>(steps.size()));
        area[at + 2] = macro.loopCount;
        // Without names, `name` is empty and the length byte is 0, which makes the records match
        // the minimum size.
        area[at + 3] = static_cast<std::uint8_t>(name.size());
        at += kMacroAreaRecordHeaderSize;
        for (const model::MacroAction& step : steps) {
            const auto bytes = EncodeMacroStep(step);
            std::copy(bytes.begin(), bytes.end(), area.begin() + static_cast<std::ptrdiff_t>(at));
            at += kMacroStepSize;
        }
        for (char16_t unit : name) {
            StoreLe16(area.data() + at, unit);
            at += 2;
        }
    }
    return area;
}

DecodedMacroArea DecodeMacroArea(std::span<const std::uint8_t> bytes, std::u16string_view namePrefix,
                                 std::size_t maxMacros)
{
    DecodedMacroArea result;
    MacroAreaDecodeNotes& notes = result.notes;
    if (bytes.size() < kMacroAreaHeaderSize || LoadLe16(bytes.data()) != kMacroAreaMarker)
        return result;
    notes.marked = true;
    // The size word can claim more bytes than were read, so the smaller of the two values bounds
    // every later read.
    const std::size_t end = std::min<std::size_t>(LoadLe16(bytes.data() + 2), bytes.size());
    notes.announcedMacros = LoadLe16(bytes.data() + 4);
    // An offset table cannot extend past `end`; with end = 40, at most (40 - 16) / 2 = 12 offsets
    // are considered.
    const std::size_t offsetsInArea = end > kMacroAreaHeaderSize ? (end - kMacroAreaHeaderSize) / 2 : 0;
    const std::size_t candidates = std::min({notes.announcedMacros, offsetsInArea, maxMacros});

    for (std::size_t i = 0; i < candidates; ++i) {
        const std::size_t at = LoadLe16(bytes.data() + kMacroAreaHeaderSize + 2 * i);
        // Offsets are absolute. A record whose 4-byte header would cross `end`, or that points
        // into the header, stops decoding, and the macros after it count as dropped.
        if (at < kMacroAreaHeaderSize || at + kMacroAreaRecordHeaderSize > end)
            break;
        const std::size_t stepCount = LoadLe16(bytes.data() + at);
        const std::size_t nameLength = bytes[at + 3];
        const std::size_t stepsAt = at + kMacroAreaRecordHeaderSize;
        // The check above guarantees stepsAt <= end, so this subtraction cannot wrap.
        const std::size_t stepsThatFit = (end - stepsAt) / kMacroStepSize;
        const std::size_t kept = std::min({stepCount, stepsThatFit, model::kMaxMacroActions});

        model::MacroRecord& macro = result.macros.emplace_back();
        macro.loopCount = bytes[at + 2];
        // Ids follow area order starting at 1, which matches the position + 1 that
        // AssignmentOfAction expects for a macro id.
        macro.id = static_cast<std::uint16_t>(i + 1);
        macro.actionCount = static_cast<std::uint16_t>(kept);
        for (std::size_t s = 0; s < kept; ++s)
            macro.actions[s] = DecodeMacroStep(bytes.subspan(stepsAt + kMacroStepSize * s).first<kMacroStepSize>());
        if (kept < stepCount)
            ++notes.truncatedMacros;

        // The name follows the announced step count and not the kept count, so it is only read
        // when every announced step fits.
        const std::size_t nameAt = stepsAt + kMacroStepSize * stepCount;
        const bool nameFits = stepCount <= stepsThatFit && nameLength > 0 && nameAt + 2 * nameLength <= end;
        if (nameFits) {
            std::u16string name(nameLength, u'\0');
            for (std::size_t c = 0; c < nameLength; ++c)
                name[c] = static_cast<char16_t>(LoadLe16(bytes.data() + nameAt + 2 * c));
            macro.SetName(name);
        }
        // A name that was read but is empty after SetName (for example one whose first unit is 0)
        // also gets the default name, but only a name that did not fit is counted as unnamed.
        if (!nameFits || macro.Name().empty()) {
            if (nameLength > 0 && !nameFits)
                ++notes.unnamedMacros;
            macro.SetName(defaultName(namePrefix, i + 1));
        }
    }
    // The macros decoded never outnumber `candidates`, which never exceeds the announced count, so
    // this difference is never negative.
    notes.droppedMacros = notes.announcedMacros - result.macros.size();
    return result;
}

} // namespace keyvane::model
