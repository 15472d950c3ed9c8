/*
 * Keeps texts in a map keyed by section and upper-cased key, so Set and Lookup fold keys the same
 * way. A later Set for the same key replaces the earlier text. Lookup gives "#Error" when nothing
 * matches.
 */
#include "i18n/TextTable.h"

#include "storage/TextEncoding.h"

namespace keyvane::i18n {

namespace {

// Only ASCII a to z are upper-cased. Other bytes, UTF-8 sequences included, pass through
// unchanged.
std::string foldKey(std::string_view key)
{
    std::string out(key);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

} // namespace

void TextTable::Set(TextSection section, std::string_view key, std::string_view text)
{
    m_texts[{section, foldKey(key)}] = std::string(text);
}

std::string TextTable::Lookup(TextSection section, std::string_view key) const
{
    const auto it = m_texts.find({section, foldKey(key)});
    if (it == m_texts.end())
        return std::string(kMissingText);
    // The cut to 259 UTF-16 units happens on every lookup, so the map keeps the full text.
    return storage::TruncateUtf8ToUnits(it->second, kMaxTextUnits);
}

} // namespace keyvane::i18n
