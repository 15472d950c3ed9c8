#pragma once

#include "i18n/TextSource.h"

#include <map>
#include <string>
#include <string_view>
#include <utility>

namespace keyvane::i18n {

// Texts held in memory, for tests and for callers that build texts themselves. Keys compare case-insensitively
// (ASCII), as in a language file; a missing key gives "#Error". Texts are cut to 259 UTF-16 units on lookup.
class TextTable : public TextSource {
public:
    TextTable() = default;

    void Set(TextSection section, std::string_view key, std::string_view text);
    void Set(std::string_view key, std::string_view text) { Set(TextSection::Text, key, text); }

    std::string Lookup(TextSection section, std::string_view key) const override;

private:
    std::map<std::pair<TextSection, std::string>, std::string> m_texts;
};

} // namespace keyvane::i18n
