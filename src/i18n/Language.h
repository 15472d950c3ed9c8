#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace keyvane::i18n {

// Language identifiers are the 16-bit numbers the language files are named by (primary language in the low ten
// bits, sublanguage above), kept in 32 bits as the stored value is.
inline constexpr std::uint32_t kLanguageEnglishUs = 1033; // 0x0409
inline constexpr std::uint32_t kLanguageSpanish = 3082;   // 0x0C0A
inline constexpr std::string_view kLanguageValueName = "dwLanguageId";

// Identifier of a language index: 0 → 1033, 1 → 3082, 2 and 3 → 0; any other index counts as 0.
std::uint32_t LanguageIdOfIndex(int index);

// Position of an identifier in the language table: 0 for 1033, 1 for 3082, 2 for 0; 0 for anything else.
int LanguageIndex(std::uint32_t identifier);

// "Lang%04X.ini" of the identifier (upper-case hexadecimal).
std::string LanguageFileName(std::uint32_t identifier);

// The language file of a language index in the program folder.
std::filesystem::path LanguageFilePath(const std::filesystem::path& programFolder, int index);

// The program's own choice from a system language: the English variants map to 1033, the Spanish ones to 3082;
// any other identifier comes back unchanged.
std::uint32_t MapSystemLanguage(std::uint32_t systemIdentifier);

// Identifier a POSIX locale name ("language[_territory][.codeset][@modifier]") stands for, such as
// en_GB.UTF-8 → 2057 and es_AR → 11274. A known language in an unknown territory gives the language's main
// identifier (es_XX → 3082); "C", "POSIX", an empty name and unknown languages give 1033.
std::uint32_t LanguageIdOfLocale(std::string_view localeName);

// The locale variables that decide the language of messages, in the order they take effect.
struct SystemLocale {
    std::string lcAll;
    std::string lcMessages;
    std::string lang;

    // Reads LC_ALL, LC_MESSAGES and LANG from the environment (unset reads as empty).
    static SystemLocale FromEnvironment();

    // The first non-empty of LC_ALL, LC_MESSAGES, LANG ("" when all are empty).
    std::string_view Effective() const;

    // LanguageIdOfLocale of the effective name.
    std::uint32_t LanguageId() const { return LanguageIdOfLocale(Effective()); }
};

// The language to use, given the stored value (nullopt when it is missing or not a 32-bit number) and the system
// locale. Calls `store` for each value to be written. Used by LanguageIdentifier.
template <typename Store>
std::uint32_t ChooseLanguage(std::optional<std::uint32_t> stored, const SystemLocale& locale, Store&& store)
{
    if (!stored) {
        store(0u);
        stored = 0;
    }
    if (*stored != 0)
        return *stored;
    std::uint32_t identifier = MapSystemLanguage(locale.LanguageId());
    if (identifier != kLanguageEnglishUs && identifier != kLanguageSpanish)
        identifier = kLanguageEnglishUs;
    store(identifier);
    return identifier;
}

// The stored language identifier (value `dwLanguageId` of the product key). A missing value, or one that is not a
// 32-bit number, is first written as 0; a 0 is replaced by the choice made from the system locale, which is stored
// and returned. Any other stored value is returned as it is. `Key` offers
// std::optional<uint32_t> GetDword(std::string_view) and bool SetDword(std::string_view, uint32_t), as the
// product key of the settings store does; a failed write changes nothing about the result.
template <typename Key> std::uint32_t LanguageIdentifier(Key& productKey, const SystemLocale& locale)
{
    return ChooseLanguage(productKey.GetDword(kLanguageValueName), locale,
                          [&productKey](std::uint32_t value) { (void)productKey.SetDword(kLanguageValueName, value); });
}

} // namespace keyvane::i18n
