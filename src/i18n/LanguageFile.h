#pragma once

#include "i18n/TextSource.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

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

    const std::filesystem::path& Path() const { return m_path; }

    std::string Lookup(TextSection section, std::string_view key) const override;

private:
    struct Cache;

    std::filesystem::path m_path;
    std::shared_ptr<Cache> m_cache;
};

} // namespace keyvane::i18n
