/*
 * Turns parsed profile content and per-profile lighting into the ordered JSON document of the
 * readable profile format. ProfileDocumentToJson indexes the texts by record index and builds one
 * MacroNames table. It then walks each profile's slots, asks assignmentJson for each record and
 * keeps only the non-null results, under the key's file name. Lighting is added only for profiles
 * that have it, and the macros follow in library order. Throughout, a value without a name is
 * written as its number.
 */
#include "transfer/ProfileJson.h"

#include "model/ConfigBlock.h"
#include "model/KeyCatalogue.h"
#include "storage/TextEncoding.h"
#include "transfer/ProfileKeyNames.h"
#include "transfer/ProfileValueNames.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

namespace keyvane::transfer {

namespace {

using Json = nlohmann::ordered_json;
using model::KeyAssignment;

// Indexed by palette values 0-3; lightingJson writes any larger palette as a number.
constexpr const char* kPaletteNames[] = {"red", "yellow", "green", "blue"};

// How a kind-4 record names its macro: by name when exactly one macro has it, else by id.
class MacroNames {
public:
    explicit MacroNames(const std::vector<model::MacroRecord>& macros)
    {
        // Every name is counted before any is kept, so two macros both named "Build" are both
        // referenced by id, not by a name that would be ambiguous on reading.
        std::map<std::u16string, int> uses;
        for (const auto& m : macros)
            ++uses[m.Name()];
        for (const auto& m : macros) {
            if (uses[m.Name()] == 1)
                m_names.emplace(m.id, storage::Utf16ToUtf8(m.Name()));
        }
    }
    Json Reference(std::uint32_t id) const
    {
        // An id with no uniquely named macro, including an id matching no macro in the library, is
        // written as a plain number.
        const auto it = m_names.find(id);
        return it != m_names.end() ? Json(it->second) : Json(id);
    }

private:
    std::map<std::uint32_t, std::string> m_names;
};

std::string colourText(const LightingSettings& s)
{
    char text[8];
    // snprintf keeps the output within the buffer; red, green and blue come out in that order, as
    // in "FF8000".
    std::snprintf(text, sizeof text, "%02X%02X%02X", s.red, s.green, s.blue);
    return text;
}

// A value by its name, or by its number when it has none.
Json named(std::span<const ValueName> names, int value)
{
    const std::string_view name = NameOfValue(names, value);
    // An empty name means the value has no entry in the list.
    return name.empty() ? Json(value) : Json(std::string(name));
}

Json lightingJson(const LightingSettings& s)
{
    Json j;
    j["mode"] = named(LightingModeNames(), s.mode);
    j["brightness"] = s.brightness;
    j["speed"] = s.speed;
    // Direction names depend on the lighting mode, so the list for the current mode is used.
    j["direction"] = named(DirectionNames(s.mode), s.direction);
    j["colourful"] = s.colourful != 0; // the keyboard takes any value but 0 as multicolour
    j["colour"] = colourText(s);
    j["reportRate"] = named(ReportRateNames(), s.reportRate);
    j["palette"] = s.palette < 4 ? Json(kPaletteNames[s.palette]) : Json(s.palette);
    return j;
}

// The assignment of one record; null for the default and for kinds the format does not know.
Json assignmentJson(const KeyAssignment& r, model::KeySlot slot, const std::u16string* text, const MacroNames& macros)
{
    // A record with no entry in content.texts gives an empty program or text string.
    const std::string textUtf8 = text ? storage::Utf16ToUtf8(*text) : std::string();
    switch (r.kind) {
    case model::kKindDisabled:
        return {{"disabled", true}};
    case model::kKindSingleKey:
        // Values above 0xFFFF cannot be a KeyCode, so they are written as "?".
        return {{"key", r.value <= 0xFFFF ? KeyFileName(static_cast<model::KeyCode>(r.value)) : std::string("?")}};
    case model::kKindLaunchProgram:
        return {{"program", textUtf8}};
    case model::kKindPlayMacro: {
        Json j{{"macro", macros.Reference(r.value)}};
        // A loop count is written only for slots that are not G-key slots and only when it is
        // nonzero.
        if (!model::IsGKeySlot(slot) && r.aux != 0)
            j["loops"] = r.aux;
        return j;
    }
    case model::kKindStopMacro:
        return {{"stopMacro", true}};
    case model::kKindTextBlock:
        return {{"text", textUtf8}};
    case model::kKindMultimedia:
        // Entries inside the multimedia list are named by their key; any other value is written as
        // its entry number.
        if (r.value < model::kMultimediaCount)
            return {{"multimedia", KeyFileName(model::MultimediaList()[r.value].key)}};
        return {{"multimedia", r.value}};
    case model::kKindKeyboardFunction:
        // Only values up to 0xFF are looked up by name; larger ones are written unchanged.
        return {{"function", r.value <= 0xFF ? named(KeyboardFunctionNames(), static_cast<int>(r.value)) : Json(r.value)}};
    default:
        return nullptr;
    }
}

} // namespace

Json ProfileDocumentToJson(const ProfileContent& content, const ProfileLightings& lighting)
{
    const MacroNames macroNames(content.macros);
    std::map<std::size_t, const std::u16string*> texts;
    for (const auto& [record, text] : content.texts)
        texts.emplace(record, &text);

    Json doc;
    doc["format"] = kProfileJsonFormat;
    doc["version"] = kProfileJsonVersion;
    doc["profiles"] = Json::array();
    for (std::size_t p = 0; p < model::kProfileCount; ++p) {
        Json profile;
        profile["profile"] = p + 1;
        Json keys = Json::object();
        // Without a block, every profile gets an empty "keys" object but still gets its lighting.
        if (content.block) {
            // Slot 0 is skipped.
            for (model::KeySlot slot = 1; slot < model::kGKeySlotEnd; ++slot) {
                const std::size_t index = model::RecordIndex(p, slot);
                const auto text = texts.find(index);
                Json assignment = assignmentJson(content.block->records[index], slot,
                                                 text == texts.end() ? nullptr : text->second, macroNames);
                // Null assignments are left out, so those keys keep the keyboard's own function.
                if (!assignment.is_null())
                    keys[KeyFileName(model::CodeOfSlot(slot))] = std::move(assignment);
            }
        }
        profile["keys"] = std::move(keys);
        if (lighting[p])
            profile["lighting"] = lightingJson(*lighting[p]);
        doc["profiles"].push_back(std::move(profile));
    }
    doc["macros"] = Json::array();
    for (const model::MacroRecord& macro : content.macros) {
        Json m;
        m["id"] = macro.id;
        m["name"] = storage::Utf16ToUtf8(macro.Name());
        m["loops"] = macro.loopCount;
        Json steps = Json::array();
        for (const model::MacroAction& step : macro.Steps())
            steps.push_back({{step.state == model::kStepRelease ? "release" : "press", KeyFileName(step.key)},
                             {"delay", step.delay}});
        m["steps"] = std::move(steps);
        doc["macros"].push_back(std::move(m));
    }
    return doc;
}

} // namespace keyvane::transfer
