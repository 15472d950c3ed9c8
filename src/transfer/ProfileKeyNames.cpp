/*
 * Converts between key codes and the names that readable profile files use, and maps the names the
 * window shows back to codes. catalogueName gives each code its file name from the override table,
 * the G-key range or the catalogue record. namesInLowerCase builds, on first use, the lower-case
 * lookup that KeyCodeOfFileName searches. KeyNameBook adds the shown names that a TextSource
 * supplies, dropping any that are ambiguous or collide with a file name. NearestName ranks names
 * by case-blind edit distance to offer a likely intended name for a misspelt one.
 */
#include "transfer/ProfileKeyNames.h"

#include "i18n/TextSource.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <unordered_map>

namespace keyvane::transfer {

namespace {

using model::KeyCode;

// Labels that are awkward to type, and the second catalogue entry of Right Shift, get names of their own.
struct NameOverride {
    KeyCode code;
    std::string_view name;
};
// These are checked before the G-key range and the catalogue, so a listed code gets this name even
// when its catalogue record has a label.
constexpr std::array kOverrides{
    NameOverride{0x136, "Right Shift (E0)"},
    NameOverride{0x148, "Up"},
    NameOverride{0x150, "Down"},
    NameOverride{0x14B, "Left"},
    NameOverride{0x14D, "Right"},
};

// The name of a catalogued key or G-key; empty for any other code.
std::string catalogueName(KeyCode code)
{
    for (const NameOverride& o : kOverrides) {
        if (o.code == code)
            return std::string(o.name);
    }
    // G-keys are numbered from 1: kFirstGKeyCode is G1, and kFirstGKeyCode + 4 gives "G5".
    if (code >= model::kFirstGKeyCode && code < model::kFirstGKeyCode + model::kGKeysPerBank * model::kGKeyBanks)
        return "G" + std::to_string(code - model::kFirstGKeyCode + 1);
    const model::KeySlot slot = model::SlotOfCode(code);
    // A code whose slot lies outside the catalogue, or whose slot maps back to a different code,
    // has no name; the round trip keeps only the code the slot stands for.
    if (slot >= model::kCatalogueSlots || model::CodeOfSlot(slot) != code)
        return {};
    return std::string(model::RecordOfSlot(slot).label);
}

// The catalogued keys and G-keys, in catalogue order.
std::vector<KeyCode> namedCodes()
{
    std::vector<KeyCode> codes;
    // Slot 0 and empty records are skipped; the G-keys are appended after every catalogued key.
    for (unsigned slot = 1; slot < model::kCatalogueSlots; ++slot) {
        if (!model::RecordOfSlot(static_cast<model::KeySlot>(slot)).IsEmpty())
            codes.push_back(model::CodeOfSlot(static_cast<model::KeySlot>(slot)));
    }
    for (unsigned g = 0; g < model::kGKeysPerBank * model::kGKeyBanks; ++g)
        codes.push_back(static_cast<KeyCode>(model::kFirstGKeyCode + g));
    return codes;
}

// Edit distance of two texts, ASCII case ignored.
std::size_t editDistance(std::string_view a, std::string_view b)
{
    // A single-row Levenshtein table: diagonal carries the previous row's value at j-1. For
    // example, "uo" against "up" ends at 1, one substitution.
    const std::string x = LowerAscii(a), y = LowerAscii(b);
    std::vector<std::size_t> row(y.size() + 1);
    for (std::size_t j = 0; j <= y.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= x.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= y.size(); ++j) {
            const std::size_t above = row[j];
            // The three terms are deletion, insertion and substitution, where substitution is free
            // when the letters match.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (x[i - 1] == y[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[y.size()];
}

// Every name, in lower case, with its key.
const std::unordered_map<std::string, KeyCode>& namesInLowerCase()
{
    // Built once, on the first call. If two codes lower-case to the same name, emplace keeps the
    // first code in catalogue order.
    static const auto names = [] {
        std::unordered_map<std::string, KeyCode> map;
        for (const KeyCode code : namedCodes())
            map.emplace(LowerAscii(catalogueName(code)), code);
        return map;
    }();
    return names;
}

} // namespace

std::string LowerAscii(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::string NearestName(std::string_view written, const std::vector<std::string>& candidates)
{
    // Near enough: a third of the name may be wrong, at least one and at most three edits.
    const std::size_t allowed = std::clamp<std::size_t>(written.size() / 3, 1, 3);
    std::string best;
    // Starting at allowed+1 admits only distances up to allowed, and the strict < keeps the
    // earliest candidate on a tie. "Escpe" has 5 letters, so allowed is 1 and "Escape" at distance
    // 1 is taken.
    std::size_t bestDistance = allowed + 1;
    for (const std::string& candidate : candidates) {
        const std::size_t distance = editDistance(written, candidate);
        if (distance < bestDistance) {
            best = candidate;
            bestDistance = distance;
        }
    }
    return best;
}

// There are two passes: the first counts each lower-case shown name, and the second keeps only the
// names counted once. Names equal to the key's own file name are skipped, because Find already
// reaches them.
KeyNameBook::KeyNameBook(const i18n::TextSource& texts)
{
    std::unordered_map<std::string, int> uses;
    std::vector<std::pair<KeyCode, std::string>> shown;
    for (const KeyCode code : namedCodes()) {
        const model::KeySlot slot = model::SlotOfCode(code);
        if (slot >= model::kCatalogueSlots)
            continue;
        const std::string_view nameKey = model::RecordOfSlot(slot).nameKey;
        if (nameKey.empty())
            continue;
        std::string name = texts.Text(nameKey);
        if (name.empty() || name == i18n::kMissingText || LowerAscii(name) == LowerAscii(catalogueName(code)))
            continue;
        ++uses[LowerAscii(name)];
        shown.emplace_back(code, std::move(name));
    }
    const auto& fileNames = namesInLowerCase();
    for (auto& [code, name] : shown) {
        const std::string lower = LowerAscii(name);
        // Names that would parse as a hexadecimal code, such as "0x1A", are rejected so that a
        // shown name never hides a code.
        if (uses[lower] != 1 || fileNames.count(lower) != 0 || KeyCodeOfFileName(name))
            continue;
        m_shown.emplace(lower, code);
        m_shownOf.emplace(code, std::move(name));
    }
}

std::optional<KeyCode> KeyNameBook::Find(std::string_view name) const
{
    // File names and codes are tried first; the constructor keeps every shown name distinct from
    // them.
    if (const auto code = KeyCodeOfFileName(name))
        return code;
    const auto it = m_shown.find(LowerAscii(name));
    if (it == m_shown.end())
        return std::nullopt;
    return it->second;
}

std::string KeyNameBook::Suggest(std::string_view written, bool multimediaOnly) const
{
    std::vector<std::string> candidates;
    for (const Entry& entry : Entries()) {
        // A negative entry marks a code that is not a multimedia key.
        if (multimediaOnly && model::MultimediaEntryOfCode(entry.code) < 0)
            continue;
        candidates.push_back(entry.fileName);
        if (!entry.shownName.empty())
            candidates.push_back(entry.shownName);
    }
    return NearestName(written, candidates);
}

std::vector<KeyNameBook::Entry> KeyNameBook::Entries() const
{
    std::vector<Entry> entries;
    for (const KeyCode code : namedCodes()) {
        const auto shown = m_shownOf.find(code);
        entries.push_back({code, catalogueName(code), shown == m_shownOf.end() ? std::string() : shown->second});
    }
    return entries;
}

std::string KeyFileName(KeyCode code)
{
    std::string name = catalogueName(code);
    if (name.empty()) {
        char text[8];
        // Prints at least three upper-case hex digits, so code 0x5 gives "0x005".
        std::snprintf(text, sizeof text, "0x%03X", static_cast<unsigned>(code));
        name = text;
    }
    return name;
}

std::optional<KeyCode> KeyCodeOfFileName(std::string_view name)
{
    if (name.size() > 2 && name[0] == '0' && (name[1] == 'x' || name[1] == 'X')) {
        unsigned value = 0;
        const char* end = name.data() + name.size();
        // The digits must run to the end, so "0x1G" fails. A "0x" name never falls back to the
        // name lookup, and a value that overflows unsigned fails through ec.
        const auto [stop, ec] = std::from_chars(name.data() + 2, end, value, 16);
        if (ec == std::errc() && stop == end && value <= 0xFFFF)
            return static_cast<KeyCode>(value);
        return std::nullopt;
    }
    const auto& names = namesInLowerCase();
    const auto it = names.find(LowerAscii(name));
    if (it == names.end())
        return std::nullopt;
    return it->second;
}

} // namespace keyvane::transfer
