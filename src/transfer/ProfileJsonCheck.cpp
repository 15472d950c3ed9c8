/*
 * Checks a profile document held as nlohmann ordered JSON, reports each problem with the JSON path
 * of its place, and builds a ConfigBlock with its macros only when no problem was found.
 * ProfileDocumentFromJson reads the top-level members first. It then calls readMacros, so that key
 * assignments can refer to macros by name or id. After that it reads each profile's lighting
 * through readLighting and each key through readAssignment. A single Checker gathers the problems
 * of the whole run. ParseProfileDocument and ReadProfileDocument put parse problems ahead of
 * document problems, and CheckAgainstKeyboard is a separate pass against one keyboard model.
 */
#include "transfer/ProfileJsonCheck.h"

#include "lighting/ModeCatalogue.h"
#include "model/ConfigBlock.h"
#include "model/DeviceKeyAction.h"
#include "model/KeyCatalogue.h"
#include "model/KeyTableImage.h"
#include "model/MacroArea.h"
#include "model/MacroRecord.h"
#include "storage/TextEncoding.h"
#include "transfer/ProfileKeyNames.h"
#include "transfer/ProfileValueNames.h"

#include <algorithm>
#include <charconv>
#include <initializer_list>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace keyvane::transfer {

namespace {

using Json = nlohmann::ordered_json;
using model::KeyAssignment;

// The position in this array is the palette number stored, so "red" is 0 and "blue" is 3.
constexpr const char* kPaletteNames[] = {"red", "yellow", "green", "blue"};
// The members that count as a key's action: readAssignment needs exactly one of them, and "loops"
// is left out so it never counts as an action.
constexpr std::string_view kActions[] = {"key",     "macro", "multimedia", "function",
                                         "program", "text",  "disabled",   "stopMacro"};

// " (did you mean "X"?)" when a near name is known.
std::string didYouMean(const std::string& suggestion)
{
    // An empty suggestion gives an empty string, so callers can append the result without testing
    // it.
    return suggestion.empty() ? std::string() : "; did you mean " + JsonQuote(suggestion) + "?";
}

// "a, b or c" of the names of `names`, quoted.
std::string nameList(std::span<const ValueName> names)
{
    // For the names a, b and c this gives "a", "b" or "c" with the quotes; one name gives just
    // that name quoted, and no names give an empty string.
    std::string list;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0)
            list += i + 1 == names.size() ? " or " : ", ";
        list += "\"" + std::string(names[i].name) + "\"";
    }
    return list;
}

// A key can be sent as a key's action when the keyboard's action for it reads back as the same key.
bool keyboardSendsAsAction(model::KeyCode code)
{
    // Encodes the key as a single-key action and reads it back; the key is accepted only if the
    // read-back is known, of the single-key kind and the same code.
    const model::ReadBackAssignment read = model::AssignmentOfAction(model::ActionOfSingleKey(code), 0);
    return read.known && read.kind == model::kKindSingleKey && read.value == code;
}

// Integers are tested before other numbers, so 3 is called an integer and 3.5 is called a number
// that is not an integer; any type not listed is called null.
std::string typeName(const Json& j)
{
    if (j.is_number_integer())
        return "an integer";
    if (j.is_number())
        return "a number that is not an integer";
    if (j.is_string())
        return "a string";
    if (j.is_boolean())
        return "true or false";
    if (j.is_object())
        return "an object";
    if (j.is_array())
        return "an array";
    return "null";
}

// Collects the problems of one document.
class Checker {
public:
    // Keeps `names` by reference, so the KeyNameBook must outlive the Checker.
    explicit Checker(const KeyNameBook& names) : names(names) {}

    const KeyNameBook& names;
    // Problems in the order they were found; ProfileDocumentFromJson treats any entry here as
    // failure.
    std::vector<JsonProblem> problems;

    // "Did you mean" for the first hundred names only: a file of many thousand unknown names is read in time.
    std::string Suggest(std::string_view name, bool multimediaOnly = false)
    {
        // The count rises on every call, so after the hundredth call every suggestion comes back
        // empty.
        return ++m_suggested <= 100 ? names.Suggest(name, multimediaOnly) : std::string();
    }

    void Report(const std::string& path, std::string message) { problems.push_back({path, std::move(message)}); }

    bool IsObject(const Json& j, const std::string& path)
    {
        if (j.is_object())
            return true;
        Report(path, "expected an object, found " + typeName(j));
        return false;
    }

    bool IsArray(const Json& j, const std::string& path)
    {
        if (j.is_array())
            return true;
        Report(path, "expected an array, found " + typeName(j));
        return false;
    }

    // Reports the members of an object that are not among `known`.
    void OnlyMembers(const Json& j, const std::string& path, std::initializer_list<std::string_view> known)
    {
        // ordered_json keeps the document's member order, so unknown members are reported in the
        // order they were written.
        for (auto it = j.begin(); it != j.end(); ++it) {
            if (std::find(known.begin(), known.end(), it.key()) == known.end())
                Report(JsonPathAppend(path, it.key()), "unknown member " + JsonQuote(it.key()));
        }
    }

    // A required member; reported when missing.
    const Json* Member(const Json& j, const std::string& path, std::string_view name)
    {
        // The returned pointer points into `j` and stays valid only while `j` lives.
        const auto it = j.find(name);
        if (it == j.end()) {
            Report(path, "the member \"" + std::string(name) + "\" is missing");
            return nullptr;
        }
        return &*it;
    }

    std::optional<std::int64_t> Integer(const Json& j, const std::string& path, std::int64_t low, std::int64_t high)
    {
        // A non-negative value kept as unsigned is compared to `high` as uint64, so a value too
        // large for int64 is rejected instead of wrapping to a negative number.
        const bool inRange = j.is_number_integer() &&
                             (j.is_number_unsigned() ? j.get<std::uint64_t>() <= static_cast<std::uint64_t>(high)
                                                     : j.get<std::int64_t>() <= high) &&
                             (j.is_number_unsigned() || j.get<std::int64_t>() >= low);
        if (inRange)
            return j.get<std::int64_t>();
        const std::string range = std::to_string(low) + " to " + std::to_string(high);
        // An integer outside the range is reported with its own text, for example "300 is out of
        // range (1 to 255)"; any other type is reported as the wrong type.
        if (j.is_number_integer())
            Report(path, j.dump() + " is out of range (" + range + ")");
        else
            Report(path, "expected an integer from " + range + ", found " + typeName(j));
        return std::nullopt;
    }

    std::optional<std::string> String(const Json& j, const std::string& path)
    {
        if (j.is_string())
            return j.get<std::string>();
        Report(path, "expected a string, found " + typeName(j));
        return std::nullopt;
    }

    // A text for the keyboard's records and names: no NUL, at most `maxUnits` UTF-16 units.
    std::optional<std::u16string> Text(const Json& j, const std::string& path, std::size_t maxUnits)
    {
        const auto utf8 = String(j, path);
        if (!utf8)
            return std::nullopt;
        // The limit counts UTF-16 units, so a character outside the Basic Multilingual Plane uses
        // two of `maxUnits`.
        std::u16string text = storage::Utf8ToUtf16(*utf8);
        if (text.find(u'\0') != std::u16string::npos) {
            Report(path, "the text contains a NUL character");
            return std::nullopt;
        }
        if (text.size() > maxUnits) {
            Report(path, "the text is " + std::to_string(text.size()) + " UTF-16 units long; at most " +
                             std::to_string(maxUnits) + " fit");
            return std::nullopt;
        }
        return text;
    }

    std::optional<model::KeyCode> KeyName(const Json& j, const std::string& path, bool multimediaOnly = false)
    {
        const auto name = String(j, path);
        if (!name)
            return std::nullopt;
        // A name found as kNoKey is treated the same as a name not found at all.
        const auto code = names.Find(*name);
        if (!code || *code == model::kNoKey)
            Report(path, "unknown key name " + JsonQuote(*name) + didYouMean(Suggest(*name, multimediaOnly)));
        return code && *code != model::kNoKey ? code : std::nullopt;
    }

    // A value by one of its names or by its number (from low to high).
    std::optional<std::int64_t> Named(const Json& j, const std::string& path, std::span<const ValueName> valueNames,
                                      std::int64_t low, std::int64_t high, std::string_view what)
    {
        // A value that is not a string is read as a plain number in the given range.
        if (!j.is_string())
            return Integer(j, path, low, high);
        const auto name = j.get<std::string>();
        if (const auto value = ValueOfName(valueNames, name))
            return *value;
        std::vector<std::string> candidates;
        for (const ValueName& n : valueNames)
            candidates.emplace_back(n.name);
        std::string message = "unknown " + std::string(what) + " " + JsonQuote(name);
        // The nearest name is sought among these value names only; when none is near, the message
        // lists every name and the numeric range instead.
        const std::string suggestion = NearestName(name, candidates);
        message += suggestion.empty() ? "; " + std::string(what) + "s are " + nameList(valueNames) + ", or " +
                                            std::to_string(low) + " to " + std::to_string(high)
                                      : didYouMean(suggestion);
        Report(path, message);
        return std::nullopt;
    }

private:
    // Counts Suggest calls across the whole document, not per member.
    int m_suggested = 0;
};

// The macros of the document, with the ids given or the lowest free ones.
struct MacroIndex {
    // Macros in document order, one for each array entry that is an object, up to kMaxMacros.
    std::vector<model::MacroRecord> macros;
    // UTF-8 name to the ids that carry it; more than one id means the name is repeated, and a key
    // that refers to that name is reported as ambiguous.
    std::map<std::string, std::vector<std::uint16_t>> idsByName;
    // Every id in use, both those given and those assigned.
    std::set<std::uint16_t> ids;
};

MacroIndex readMacros(Checker& check, const Json& doc)
{
    MacroIndex index;
    // A document without "macros" is valid and gives an empty index.
    const auto it = doc.find("macros");
    if (it == doc.end() || !check.IsArray(*it, "/macros"))
        return index;
    const Json& list = *it;
    // Too many macros are reported, but only the first kMaxMacros are read.
    if (list.size() > model::kMaxMacros)
        check.Report("/macros", std::to_string(list.size()) + " macros; the keyboard holds at most " +
                                    std::to_string(model::kMaxMacros));
    // Runs parallel to index.macros: an entry is pushed only after the object test passes, so the
    // indices of both vectors stay aligned.
    std::vector<bool> needsId;
    for (std::size_t i = 0; i < list.size() && i < model::kMaxMacros; ++i) {
        const std::string path = JsonPathAppend("/macros", i);
        const Json& m = list[i];
        if (!check.IsObject(m, path))
            continue;
        check.OnlyMembers(m, path, {"id", "name", "loops", "steps"});
        auto record = std::make_unique<model::MacroRecord>();
        // One loop is the default when "loops" is absent.
        record->loopCount = 1;
        if (const Json* name = check.Member(m, path, "name")) {
            if (const auto text = check.Text(*name, JsonPathAppend(path, "name"), model::kMaxMacroNameLength)) {
                // An empty name is reported but still stored.
                if (text->empty())
                    check.Report(JsonPathAppend(path, "name"), "a macro needs a name (the keyboard would give it one)");
                record->SetName(*text);
            }
        }
        // The flag is cleared only when a valid id is read; a macro whose id is missing or invalid
        // gets a free id below.
        needsId.push_back(true);
        if (const auto id = m.find("id"); id != m.end()) {
            if (const auto value = check.Integer(*id, JsonPathAppend(path, "id"), 1, model::kMaxMacroId)) {
                record->id = static_cast<std::uint16_t>(*value);
                needsId.back() = false;
                // A duplicate id is reported, but the record keeps the id anyway.
                if (!index.ids.insert(record->id).second)
                    check.Report(JsonPathAppend(path, "id"), "another macro already has id " + std::to_string(*value));
            }
        }
        if (const auto loops = m.find("loops"); loops != m.end()) {
            if (const auto value = check.Integer(*loops, JsonPathAppend(path, "loops"), 1, 255))
                record->loopCount = static_cast<std::uint8_t>(*value);
        }
        // "steps" is required; a missing or non-array value leaves the macro with no actions.
        const Json* steps = check.Member(m, path, "steps");
        const std::string stepsPath = JsonPathAppend(path, "steps");
        if (steps && check.IsArray(*steps, stepsPath)) {
            if (steps->size() > model::kMaxMacroActions)
                check.Report(stepsPath, std::to_string(steps->size()) + " steps; a macro holds at most " +
                                            std::to_string(model::kMaxMacroActions));
            // Only the first kMaxMacroActions steps are stored, which keeps actionCount within
            // that count.
            for (std::size_t s = 0; s < steps->size() && s < model::kMaxMacroActions; ++s) {
                const std::string stepPath = JsonPathAppend(stepsPath, s);
                const Json& step = (*steps)[s];
                if (!check.IsObject(step, stepPath))
                    continue;
                check.OnlyMembers(step, stepPath, {"press", "release", "delay"});
                model::MacroAction action;
                const bool press = step.contains("press");
                const bool release = step.contains("release");
                // Both or neither of "press" and "release" is a problem; the action keeps its
                // default key and state.
                if (press == release) {
                    check.Report(stepPath, "a step has exactly one of \"press\" and \"release\"");
                } else {
                    const char* edge = press ? "press" : "release";
                    if (const auto key = check.KeyName(step[edge], JsonPathAppend(stepPath, edge)))
                        action.key = *key;
                    action.state = press ? model::kStepPress : model::kStepRelease;
                }
                const auto delay = step.find("delay");
                if (delay != step.end()) {
                    if (const auto value = check.Integer(*delay, JsonPathAppend(stepPath, "delay"), 0, kMaxStepDelayMs))
                        action.delay = static_cast<std::uint32_t>(*value);
                }
                // What the keyboard plays back must be what was written.
                const model::MacroAction played = model::DecodeMacroStep(model::EncodeMacroStep(action));
                // The step is sent through the keyboard's encoding and back; a key that comes back
                // different cannot be carried by a macro step.
                if (action.key != model::kNoKey && played.key != action.key)
                    check.Report(JsonPathAppend(stepPath, press ? "press" : "release"),
                                 "the keyboard cannot play " + JsonQuote(KeyFileName(action.key)) + " in a macro");
                // The delay is compared after the same round trip, so a delay the encoding cannot
                // hold exactly is reported with the value it would become.
                if (played.delay != action.delay)
                    check.Report(JsonPathAppend(stepPath, "delay"),
                                 "the keyboard keeps delays in tens of milliseconds: " + std::to_string(action.delay) +
                                     " would become " + std::to_string(played.delay));
                // The step is stored even when it had a problem, since any problem stops the whole
                // document from being built.
                record->actions[record->actionCount++] = action;
            }
        }
        index.macros.push_back(std::move(*record));
    }
    // Macros without an id take the lowest ids nobody has, in order.
    std::uint16_t next = 1;
    // Worked example: with the given ids {1, 3}, two macros without an id get 2 and then 4; `next`
    // never goes back because ids are only ever added.
    for (std::size_t i = 0; i < index.macros.size(); ++i) {
        if (!needsId[i])
            continue;
        while (index.ids.count(next))
            ++next;
        index.macros[i].id = next;
        index.ids.insert(next);
    }
    // The name map is built after all ids are final, so macros that were given an id here can also
    // be found by name.
    for (const model::MacroRecord& macro : index.macros)
        index.idsByName[storage::Utf16ToUtf8(macro.Name())].push_back(macro.id);
    return index;
}

std::optional<LightingSettings> readLighting(Checker& check, const Json& j, const std::string& path)
{
    if (!check.IsObject(j, path))
        return std::nullopt;
    check.OnlyMembers(j, path,
                      {"mode", "brightness", "speed", "direction", "colourful", "colour", "reportRate", "palette"});
    // Problems counted before this object, so the result can be dropped if this object added any.
    const std::size_t before = check.problems.size();
    LightingSettings s;
    // Reads a required member that must be an integer from `low` to `high` into `out`; returns
    // false on any problem.
    auto byte = [&](std::string_view name, std::int64_t low, std::int64_t high, std::uint8_t& out) {
        if (const Json* v = check.Member(j, path, name)) {
            if (const auto value = check.Integer(*v, JsonPathAppend(path, name), low, high)) {
                out = static_cast<std::uint8_t>(*value);
                return true;
            }
        }
        return false;
    };
    // A member by name or number.
    auto named = [&](std::string_view name, std::span<const ValueName> names, std::int64_t low, std::int64_t high,
                     std::string_view what, std::uint8_t& out) {
        if (const Json* v = check.Member(j, path, name)) {
            if (const auto value = check.Named(*v, JsonPathAppend(path, name), names, low, high, what)) {
                out = static_cast<std::uint8_t>(*value);
                return true;
            }
        }
        return false;
    };
    // The mode may be a name or 1 to 255, and it must also be a mode the catalogue knows.
    if (named("mode", LightingModeNames(), 1, 255, "lighting mode", s.mode) && !lighting::IsKnownMode(s.mode))
        check.Report(JsonPathAppend(path, "mode"), "lighting mode " + std::to_string(s.mode) + " is not a known mode");
    byte("brightness", 0, 4, s.brightness);
    byte("speed", 0, 4, s.speed);
    // The direction is read as a name or 0 to 255, but only 0 and 255 are accepted.
    if (named("direction", AllDirectionNames(), 0, 255, "direction", s.direction) && s.direction != 0 &&
        s.direction != 255)
        check.Report(JsonPathAppend(path, "direction"), "the direction is 0 or 255");
    // "colourful" takes true or false, or an integer from 0 to 255; either form is stored as 0 or
    // 1.
    if (const Json* v = check.Member(j, path, "colourful")) {
        if (v->is_boolean())
            s.colourful = v->get<bool>() ? 1 : 0;
        else if (const auto value = check.Integer(*v, JsonPathAppend(path, "colourful"), 0, 255))
            s.colourful = *value != 0 ? 1 : 0; // the keyboard takes any value but 0 as multicolour
    }
    if (const Json* v = check.Member(j, path, "colour")) {
        const std::string colourPath = JsonPathAppend(path, "colour");
        if (const auto text = check.String(*v, colourPath)) {
            // One leading '#' is allowed; after it, exactly six hex digits must be consumed in
            // full.
            std::string_view hex = *text;
            if (hex.starts_with('#'))
                hex.remove_prefix(1);
            unsigned rgb = 0;
            const auto [end, ec] = std::from_chars(hex.data(), hex.data() + hex.size(), rgb, 16);
            if (hex.size() != 6 || ec != std::errc() || end != hex.data() + hex.size()) {
                check.Report(colourPath, "expected a colour as RRGGBB in hexadecimal, found " + JsonQuote(*text));
            } else {
                // Example: "#FF8000" gives red 0xFF, green 0x80 and blue 0x00, each taken from the
                // low byte after the shift.
                s.red = static_cast<std::uint8_t>(rgb >> 16);
                s.green = static_cast<std::uint8_t>(rgb >> 8);
                s.blue = static_cast<std::uint8_t>(rgb);
            }
        }
    }
    named("reportRate", ReportRateNames(), 0, 3, "report rate", s.reportRate);
    if (const Json* v = check.Member(j, path, "palette")) {
        const std::string palettePath = JsonPathAppend(path, "palette");
        if (v->is_string()) {
            const auto name = v->get<std::string>();
            // A palette name is stored as its index in kPaletteNames.
            const auto found = std::find(std::begin(kPaletteNames), std::end(kPaletteNames), name);
            if (found == std::end(kPaletteNames))
                check.Report(palettePath, "the palette is red, yellow, green or blue, not " + JsonQuote(name));
            else
                s.palette = static_cast<std::uint8_t>(found - std::begin(kPaletteNames));
        } else if (const auto value = check.Integer(*v, palettePath, 0, 3)) {
            s.palette = static_cast<std::uint8_t>(*value);
        }
    }
    // Any problem in this object, including a missing member, drops the whole settings.
    if (check.problems.size() != before)
        return std::nullopt;
    return s;
}

// One key's assignment into its record (and text).
void readAssignment(Checker& check, const Json& j, const std::string& path, model::KeySlot slot,
                    const MacroIndex& macros, KeyAssignment& record)
{
    if (!check.IsObject(j, path))
        return;
    check.OnlyMembers(j, path,
                      {"key", "macro", "multimedia", "function", "program", "text", "disabled", "stopMacro", "loops"});
    // Collects which action members are present, in the order of kActions.
    std::vector<std::string_view> given;
    for (const std::string_view action : kActions) {
        if (j.contains(action))
            given.push_back(action);
    }
    // Exactly one action is required; with none or several, nothing else in the object is checked.
    if (given.size() != 1) {
        check.Report(path, given.empty() ? "no action: give one of key, macro, multimedia, function, program, text, "
                                           "disabled, stopMacro"
                                         : "more than one action: give only one of key, macro, multimedia, function, "
                                           "program, text, disabled, stopMacro");
        return;
    }
    const std::string_view action = given.front();
    const Json& value = j[std::string(action)];
    const std::string valuePath = JsonPathAppend(path, action);
    // "loops" is always a problem: here when the action is not a macro, and further down when it
    // is.
    if (j.contains("loops") && action != "macro")
        check.Report(JsonPathAppend(path, "loops"), "\"loops\" goes only with \"macro\"");
    // Only the literal true sets `kind`; false and every other type are reported.
    auto flag = [&](std::uint16_t kind) {
        if (value == Json(true))
            record.kind = kind;
        else
            check.Report(valuePath,
                         "expected true, found " + (value.is_boolean() ? std::string("false") : typeName(value)));
    };
    if (action == "disabled") {
        flag(model::kKindDisabled);
    } else if (action == "stopMacro") {
        flag(model::kKindStopMacro);
    } else if (action == "key") {
        if (const auto code = check.KeyName(value, valuePath)) {
            // A key is stored only if the keyboard's action for it reads back as the same key.
            if (!keyboardSendsAsAction(*code)) {
                check.Report(valuePath, "the keyboard cannot send " + JsonQuote(KeyFileName(*code)) + " as a key's action");
            } else {
                record.kind = model::kKindSingleKey;
                record.value = *code;
            }
        }
    } else if (action == "program" || action == "text") {
        // The keyboard keeps key actions only: a program to start or a text to type would be lost on the way.
        check.Report(valuePath, "the keyboard cannot keep " +
                                    std::string(action == "program" ? "a program to start" : "a text to type") +
                                    " on a key; give the key another action or leave it out");
    } else if (action == "function") {
        // A keyboard function is given by name or as a number from 0 to kKeyboardFunctionCount -
        // 1.
        if (const auto number = check.Named(value, valuePath, KeyboardFunctionNames(), 0,
                                            model::kKeyboardFunctionCount - 1, "keyboard function")) {
            record.kind = model::kKindKeyboardFunction;
            record.value = static_cast<std::uint32_t>(*number);
        }
    } else if (action == "multimedia") {
        // -1 means no multimedia entry was resolved; `record` is left unchanged in that case.
        std::int64_t entry = -1;
        if (value.is_string()) {
            // A key name must both be known and map to a multimedia entry; suggestions are limited
            // to multimedia names.
            if (const auto code = check.KeyName(value, valuePath, true)) {
                entry = model::MultimediaEntryOfCode(*code);
                if (entry < 0)
                    check.Report(valuePath, JsonQuote(value.get<std::string>()) + " is not a multimedia key" +
                                                didYouMean(check.Suggest(value.get<std::string>(), true)));
            }
        } else {
            // A number is taken directly as the multimedia entry.
            entry = check.Integer(value, valuePath, 0, model::kMultimediaCount - 1).value_or(-1);
        }
        if (entry >= 0) {
            record.kind = model::kKindMultimedia;
            record.value = static_cast<std::uint32_t>(entry);
        }
    } else if (action == "macro") {
        std::optional<std::uint16_t> id;
        // A name must belong to exactly one macro, because names may repeat.
        if (value.is_string()) {
            const auto name = value.get<std::string>();
            const auto found = macros.idsByName.find(name);
            if (found == macros.idsByName.end() || found->second.empty())
                check.Report(valuePath, "no macro is named " + JsonQuote(name));
            else if (found->second.size() > 1)
                check.Report(valuePath, "several macros are named " + JsonQuote(name) + "; name the macro by its id");
            else
                id = found->second.front();
        } else if (const auto number = check.Integer(value, valuePath, 1, model::kMaxMacroId)) {
            // A number must be the id of a macro in the document, whether that id was given or
            // assigned.
            if (macros.ids.count(static_cast<std::uint16_t>(*number)))
                id = static_cast<std::uint16_t>(*number);
            else
                check.Report(valuePath, "no macro has id " + std::to_string(*number));
        }
        // The keyboard plays a key's macro as often as the macro's own "loops" says; it keeps no count per key.
        if (j.contains("loops"))
            check.Report(JsonPathAppend(path, "loops"), "the keyboard keeps no loop count on a key; the macro's own "
                                                        "\"loops\" says how often it plays");
        (void)slot;
        // The record changes only when an id was resolved.
        if (id) {
            record.kind = model::kKindPlayMacro;
            record.value = *id;
        }
    }
}

} // namespace

ProfileDocumentCheck ProfileDocumentFromJson(const Json& doc, const KeyNameBook& names)
{
    Checker check(names);
    ProfileDocumentCheck result;
    // A top level that is not an object ends the check with that single problem.
    if (!check.IsObject(doc, "")) {
        result.problems = std::move(check.problems);
        return result;
    }
    check.OnlyMembers(doc, "", {"format", "version", "profiles", "macros"});
    // "format" must equal kProfileJsonFormat exactly.
    if (const Json* format = check.Member(doc, "", "format"); format && *format != Json(kProfileJsonFormat))
        check.Report("/format", "expected \"" + std::string(kProfileJsonFormat) + "\", found " + format->dump());
    // "version" is checked through Integer against kProfileJsonVersion; only the problem it may
    // report is used.
    if (const Json* version = check.Member(doc, "", "version"))
        check.Integer(*version, "/version", kProfileJsonVersion, kProfileJsonVersion);

    // Macros are read before the keys, so that assignments can refer to them.
    MacroIndex macros = readMacros(check, doc);

    // Every record starts from the block's defaults; each G-key slot in every profile gets its tag
    // before any assignment, so keys that are not listed keep those values.
    auto block = std::make_unique<model::ConfigBlock>();
    block->tableHeader = model::MakeTableHeader();
    for (std::size_t p = 0; p < model::kProfileCount; ++p) {
        for (model::KeySlot slot = model::kFirstGKeySlot; slot < model::kGKeySlotEnd; ++slot)
            block->records[model::RecordIndex(p, slot)].aux = model::GKeyTagOfSlot(slot);
    }
    ProfileDocument document;
    const Json* profiles = check.Member(doc, "", "profiles");
    if (profiles && check.IsArray(*profiles, "/profiles")) {
        // A wrong number of profiles is reported, but up to kProfileCount of them are still
        // checked.
        if (profiles->size() != model::kProfileCount)
            check.Report("/profiles", "expected " + std::to_string(model::kProfileCount) + " profiles, found " +
                                          std::to_string(profiles->size()));
        for (std::size_t p = 0; p < profiles->size() && p < model::kProfileCount; ++p) {
            const std::string path = JsonPathAppend("/profiles", p);
            const Json& profile = (*profiles)[p];
            if (!check.IsObject(profile, path))
                continue;
            check.OnlyMembers(profile, path, {"profile", "keys", "lighting"});
            // "profile" is optional; when present, it must equal the profile's position plus one.
            if (const auto number = profile.find("profile");
                number != profile.end() && *number != Json(static_cast<std::int64_t>(p + 1)))
                check.Report(JsonPathAppend(path, "profile"), "this is profile " + std::to_string(p + 1) +
                                                                  " (its place in the list), not " + number->dump());
            // "lighting" is optional; a missing or faulty value leaves the profile's setting
            // empty.
            if (const auto light = profile.find("lighting"); light != profile.end())
                document.lighting[p] = readLighting(check, *light, JsonPathAppend(path, "lighting"));
            const auto keys = profile.find("keys");
            const std::string keysPath = JsonPathAppend(path, "keys");
            if (keys == profile.end() || !check.IsObject(*keys, keysPath))
                continue;
            // Maps each slot to the first name used for it, so two names of the same key in one
            // profile are caught.
            std::map<model::KeySlot, std::string> named;
            for (auto it = keys->begin(); it != keys->end(); ++it) {
                const std::string keyPath = JsonPathAppend(keysPath, it.key());
                // A name counts as a key only if it maps to a code, that code's slot lies below
                // kGKeySlotEnd, and the slot maps back to the same code; a name whose code has no
                // slot of its own is therefore rejected.
                const auto code = names.Find(it.key());
                const model::KeySlot slot = code ? model::SlotOfCode(*code) : 0;
                if (!code || *code == model::kNoKey || slot >= model::kGKeySlotEnd ||
                    model::CodeOfSlot(slot) != *code) {
                    check.Report(keyPath, "unknown key name " + JsonQuote(it.key()) + didYouMean(check.Suggest(it.key())));
                    continue;
                }
                if (const auto [first, inserted] = named.emplace(slot, it.key()); !inserted) {
                    check.Report(keyPath, "the key is already assigned as " + JsonQuote(first->second));
                    continue;
                }
                KeyAssignment& record = block->records[model::RecordIndex(p, slot)];
                readAssignment(check, it.value(), keyPath, slot, macros, record);
                // Records the JSON path of each assigned record, so CheckAgainstKeyboard can
                // report problems at the key's place.
                document.places.emplace(model::RecordIndex(p, slot), keyPath);
            }
        }
    }
    // Any problem means no document is returned, only the problems.
    if (!check.problems.empty()) {
        result.problems = std::move(check.problems);
        return result;
    }
    // Fills in the file header for the number of macros; a failure here becomes the only problem.
    if (!block->RewriteFileHeader(macros.macros.size(), 0)) {
        result.problems.push_back({"", "the macros are too large for a profile file"});
        return result;
    }
    document.content.block = std::move(block);
    document.content.macros = std::move(macros.macros);
    result.document = std::move(document);
    return result;
}

namespace {

// The problems of the text (repeated members) come first, then those of the document.
ProfileDocumentCheck checkRead(JsonRead read, const KeyNameBook& names)
{
    // Without a parsed document, only the read problems are returned.
    if (!read.document)
        return {std::nullopt, std::move(read.problems)};
    ProfileDocumentCheck check = ProfileDocumentFromJson(*read.document, names);
    // Read problems, such as repeated members, come first and also drop the document, even if its
    // own check passed.
    if (!read.problems.empty()) {
        check.document.reset();
        check.problems.insert(check.problems.begin(), read.problems.begin(), read.problems.end());
    }
    return check;
}

} // namespace

ProfileDocumentCheck ParseProfileDocument(std::string_view text, const KeyNameBook& names)
{
    // The text is parsed under the size and nesting limits for profile files.
    return checkRead(ParseJsonStrictly(text, {kMaxProfileJsonBytes, kMaxProfileJsonDepth}), names);
}

ProfileDocumentCheck ReadProfileDocument(const std::filesystem::path& path, const KeyNameBook& names)
{
    return checkRead(ReadJsonFile(path, {kMaxProfileJsonBytes, kMaxProfileJsonDepth}), names);
}

std::vector<JsonProblem> CheckAgainstKeyboard(const ProfileDocument& document, int macroCapacity,
                                              std::span<const std::uint8_t> offeredModes,
                                              std::span<const std::uint8_t> defaultKeyTable)
{
    std::vector<JsonProblem> problems;
    // The keys this model has: those its key table has a place for.
    std::set<model::KeySlot> present;
    // Walks the default key table in whole DeviceKeyAction entries, so a partial entry at the end
    // is skipped; an entry with no action or no key adds no slot.
    for (std::size_t i = 0; i < defaultKeyTable.size() / model::DeviceKeyAction::kSize; ++i) {
        if (const auto action = model::ActionAt(defaultKeyTable, i)) {
            if (const model::KeyCode key = model::KeyCodeOfAction(*action); key != model::kNoKey)
                present.insert(model::SlotOfCode(key));
        }
    }
    for (const auto& [index, place] : document.places) {
        // The slot is the remainder of the record index by kRecordsPerProfile, so the same key
        // maps to the same slot in every profile.
        const model::KeySlot slot = static_cast<model::KeySlot>(index % model::kRecordsPerProfile);
        if (present.count(slot) == 0)
            problems.push_back({place, "this keyboard has no key \"" + KeyFileName(model::CodeOfSlot(slot)) + "\""});
    }
    const model::MacroAreaSizes sizes = model::MacroAreaSizesOf(document.content.macros);
    // A negative capacity is treated as zero.
    const auto capacity = static_cast<std::uint64_t>(std::max(macroCapacity, 0));
    // The size without names is tested first; only if that fits is the size with names tested, so
    // at most one macro problem is reported.
    if (sizes.minimum > capacity)
        problems.push_back({"/macros", "the macros need " + std::to_string(sizes.minimum) +
                                           " bytes of the keyboard's macro memory, which holds " +
                                           std::to_string(capacity)});
    else if (sizes.full > capacity)
        problems.push_back({"/macros", "the macros with their names need " + std::to_string(sizes.full) +
                                           " bytes of the keyboard's macro memory, which holds " +
                                           std::to_string(capacity) + "; shorter names would fit"});
    for (std::size_t p = 0; p < document.lighting.size(); ++p) {
        const auto& settings = document.lighting[p];
        // Profiles without lighting are skipped; any other mode must be in `offeredModes`.
        if (settings && std::find(offeredModes.begin(), offeredModes.end(), settings->mode) == offeredModes.end())
            problems.push_back({JsonPathAppend(JsonPathAppend(JsonPathAppend("/profiles", p), "lighting"), "mode"),
                                "the keyboard does not offer lighting mode " + std::to_string(settings->mode)});
    }
    return problems;
}

} // namespace keyvane::transfer
