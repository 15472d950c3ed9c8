#include "transfer/ProfileKeyNames.h"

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
    if (code >= model::kFirstGKeyCode && code < model::kFirstGKeyCode + model::kGKeysPerBank * model::kGKeyBanks)
        return "G" + std::to_string(code - model::kFirstGKeyCode + 1);
    const model::KeySlot slot = model::SlotOfCode(code);
    if (slot >= model::kCatalogueSlots || model::CodeOfSlot(slot) != code)
        return {};
    return std::string(model::RecordOfSlot(slot).label);
}

std::string lowerAscii(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// Every name, in lower case, with its key.
const std::unordered_map<std::string, KeyCode>& namesInLowerCase()
{
    static const auto names = [] {
        std::unordered_map<std::string, KeyCode> map;
        for (unsigned slot = 1; slot < model::kCatalogueSlots; ++slot) {
            if (!model::RecordOfSlot(static_cast<model::KeySlot>(slot)).IsEmpty()) {
                const KeyCode code = model::CodeOfSlot(static_cast<model::KeySlot>(slot));
                map.emplace(lowerAscii(catalogueName(code)), code);
            }
        }
        for (unsigned g = 0; g < model::kGKeysPerBank * model::kGKeyBanks; ++g) {
            const auto code = static_cast<KeyCode>(model::kFirstGKeyCode + g);
            map.emplace(lowerAscii(catalogueName(code)), code);
        }
        return map;
    }();
    return names;
}

} // namespace

std::string KeyFileName(KeyCode code)
{
    std::string name = catalogueName(code);
    if (name.empty()) {
        char text[8];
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
        const auto [stop, ec] = std::from_chars(name.data() + 2, end, value, 16);
        if (ec == std::errc() && stop == end && value <= 0xFFFF)
            return static_cast<KeyCode>(value);
        return std::nullopt;
    }
    const auto& names = namesInLowerCase();
    const auto it = names.find(lowerAscii(name));
    if (it == names.end())
        return std::nullopt;
    return it->second;
}

} // namespace keyvane::transfer
