/*
 * Gives access to the texts of one language file and picks which file to open from a language
 * index or identifier. Lookup reads the file's bytes on every call and parses them again only when
 * they differ from those of the cached document. Copies of a LanguageFile share that document
 * through one mutex-guarded Cache.
 */
#include "i18n/LanguageFile.h"

#include "i18n/Language.h"
#include "storage/AtomicFile.h"
#include "storage/IniDocument.h"
#include "storage/IniFile.h"
#include "storage/TextEncoding.h"

#include <mutex>
#include <optional>
#include <vector>

namespace keyvane::i18n {

struct LanguageFile::Cache {
    std::mutex mutex;
    std::shared_ptr<const storage::IniDocument> document; // the file as last read; null before the first read
};

// A value outside the three enumerators falls through the switch and is read as "TEXT".
std::string_view SectionName(TextSection section)
{
    switch (section) {
    case TextSection::Text:
        return "TEXT";
    case TextSection::Light:
        return "LIGHT";
    case TextSection::Mode:
        return "MODE";
    }
    return "TEXT";
}

LanguageFile::LanguageFile(std::filesystem::path path) : m_path(std::move(path)), m_cache(std::make_shared<Cache>()) {}

LanguageFile LanguageFile::ForIndex(const std::filesystem::path& programFolder, int index)
{
    return LanguageFile(LanguageFilePath(programFolder, index));
}

LanguageFile LanguageFile::ForIndexOrEnglish(const std::filesystem::path& programFolder, int index, bool& fellBack)
{
    LanguageFile chosen = ForIndex(programFolder, index);
    const std::filesystem::path english = LanguageFilePath(programFolder, LanguageIndex(kLanguageEnglishUs));
    // There is no fall-back when the chosen file already is the English one: fellBack then stays
    // false and the unreadable English file is returned, so its lookups give "#Error".
    fellBack = !chosen.IsReadable() && chosen.Path() != english;
    return fellBack ? LanguageFile(english) : chosen;
}

bool LanguageFile::IsReadable() const
{
    return storage::ReadWholeFile(m_path, storage::IniFile::kMaxFileBytes).has_value();
}

LanguageFile LanguageFile::ForIdentifier(const std::filesystem::path& programFolder, std::uint32_t identifier)
{
    return ForIndex(programFolder, LanguageIndex(identifier));
}

std::string LanguageFile::LookupIn(const storage::IniDocument* document, TextSection section, std::string_view key)
{
    return storage::IniFile::GetStringIn(document, SectionName(section), key, kMissingText, kMaxTextUnits);
}

std::string LanguageFile::Lookup(TextSection section, std::string_view key) const
{
    // Reading the bytes is cheap next to parsing them: the file is read at every lookup, so any change is seen,
    // and parsed again only when its bytes differ from the last ones.
    std::optional<std::vector<std::uint8_t>> bytes = storage::ReadWholeFile(m_path, storage::IniFile::kMaxFileBytes);
    // Stays null when the file cannot be read, and LookupIn then returns the missing text.
    std::shared_ptr<const storage::IniDocument> document;
    if (bytes) {
        // The comparison and the swap are done under the lock. The document is then copied out as
        // a shared_ptr, so the key lookup runs unlocked, and a document that another thread
        // replaces meanwhile stays alive until this lookup ends.
        std::lock_guard lock(m_cache->mutex);
        if (!m_cache->document || m_cache->document->Bytes() != *bytes)
            m_cache->document = std::make_shared<const storage::IniDocument>(std::move(*bytes));
        document = m_cache->document;
    }
    return LookupIn(document.get(), section, key);
}

} // namespace keyvane::i18n
