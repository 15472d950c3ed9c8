#pragma once

#include <string>
#include <string_view>

namespace keyvane::i18n {

// The three sections of a language file.
enum class TextSection { Text, Light, Mode };

// Where user-visible texts come from. The language files implement it; tests give small tables.
// A missing key yields "#Error".
class TextSource {
public:
    virtual ~TextSource() = default;
    // UTF-8 text of `key` in `section`, at most 259 UTF-16 units long.
    virtual std::string Lookup(TextSection section, std::string_view key) const = 0;

    std::string Text(std::string_view key) const { return Lookup(TextSection::Text, key); }
    std::string LightText(std::string_view key) const { return Lookup(TextSection::Light, key); }
    std::string ModeText(std::string_view key) const { return Lookup(TextSection::Mode, key); }
};

inline constexpr std::string_view kMissingText = "#Error";
inline constexpr std::size_t kMaxTextUnits = 259;

} // namespace keyvane::i18n
