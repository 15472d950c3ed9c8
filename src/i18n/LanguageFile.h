#pragma once

#include "i18n/TextSource.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace keyvane::storage {
class IniDocument;
}

namespace keyvane::i18n {

// Name of a section of a language file: "TEXT", "LIGHT" or "MODE".
std::string_view SectionName(TextSection section);

// The texts of one language file. A missing file or key gives "#Error"; a key that is present with an empty value
// gives "". Texts are cut to 259 UTF-16 units.
//
// Every lookup reads the file, so a change (a rewrite, a replacement, a removal) is seen at once; the parsed
// form is kept and reused while the file's bytes stay the same. Lookups may come from several threads; copies
// share the parsed form.
class LanguageFile : public TextSource {
public:
    explicit LanguageFile(std::filesystem::path path);

    // The file of a language index (see LanguageIdOfIndex) in the program folder.
    static LanguageFile ForIndex(const std::filesystem::path& programFolder, int index);
    // The same, but the English file when the chosen language's file cannot be read (`fellBack` is then set):
    // a missing translation must not leave every text of the program reading "#Error".
    static LanguageFile ForIndexOrEnglish(const std::filesystem::path& programFolder, int index, bool& fellBack);
    // True when the file exists and can be read.
    bool IsReadable() const;
    // The file of a stored language identifier, chosen through the language index: an identifier without a
    // language of its own (0x0407, 0xFFFFFFFF) gets the English file.
    static LanguageFile ForIdentifier(const std::filesystem::path& programFolder, std::uint32_t identifier);

    // The lookup over a parsed language file (null: no file): the value cut to 259 UTF-16 units, or "#Error".
    static std::string LookupIn(const storage::IniDocument* document, TextSection section, std::string_view key);

    const std::filesystem::path& Path() const { return m_path; }

    std::string Lookup(TextSection section, std::string_view key) const override;

private:
    struct Cache;

    std::filesystem::path m_path;
    std::shared_ptr<Cache> m_cache;
};

} // namespace keyvane::i18n
