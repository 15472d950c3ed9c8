/*
 * Translates between the program's language identifiers, the language indices 0 to 3 and the
 * language file names, and derives an identifier from a POSIX locale name. LanguageIdOfLocale
 * searches kTerritories by language and territory, then kLanguages by language alone.
 * MapSystemLanguage folds the English and Spanish variants onto the two identifiers the program
 * has files for. SystemLocale reads the three locale variables and picks the one that takes
 * effect, and that name feeds LanguageIdOfLocale.
 */
#include "i18n/Language.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>

namespace keyvane::i18n {

namespace {

// Index to identifier. Indices 2 and 3 both hold 0, so LanguageIndex(0) finds 2 and no identifier
// ever maps back to index 3.
constexpr std::array<std::uint32_t, 4> kIdentifierOfIndex = {kLanguageEnglishUs, kLanguageSpanish, 0, 0};

// System languages the program shows in one of its two languages.
constexpr std::array<std::uint32_t, 10> kEnglishVariants = {2057, 3081, 4105, 5129,  6153,
                                                            7177, 8201, 9225, 10249, 11273};
constexpr std::array<std::uint32_t, 8> kSpanishVariants = {1034, 11274, 16394, 13322, 9226, 5130, 7178, 12298};

// Both fields are matched exactly, so the language must already be lower case and the territory
// upper case; LanguageIdOfLocale folds them before searching.
struct TerritoryEntry {
    std::string_view language;
    std::string_view territory;
    std::uint16_t identifier;
};

// Locale (language, territory) → identifier. Kept to the languages a user of this keyboard is likely to run, with
// every territory of English and Spanish that has an identifier of its own.
constexpr TerritoryEntry kTerritories[] = {
    {"en", "US", 0x0409}, {"en", "GB", 0x0809}, {"en", "AU", 0x0C09}, {"en", "CA", 0x1009}, {"en", "NZ", 0x1409},
    {"en", "IE", 0x1809}, {"en", "ZA", 0x1C09}, {"en", "JM", 0x2009}, {"en", "AG", 0x2409}, {"en", "BS", 0x2409},
    {"en", "DM", 0x2409}, {"en", "GD", 0x2409}, {"en", "KN", 0x2409}, {"en", "LC", 0x2409}, {"en", "VC", 0x2409},
    {"en", "BZ", 0x2809}, {"en", "TT", 0x2C09}, {"en", "ZW", 0x3009}, {"en", "PH", 0x3409}, {"en", "IN", 0x4009},
    {"en", "MY", 0x4409}, {"en", "SG", 0x4809}, {"en", "HK", 0x3C09},

    {"es", "ES", 0x0C0A}, {"es", "MX", 0x080A}, {"es", "GT", 0x100A}, {"es", "CR", 0x140A}, {"es", "PA", 0x180A},
    {"es", "DO", 0x1C0A}, {"es", "VE", 0x200A}, {"es", "CO", 0x240A}, {"es", "PE", 0x280A}, {"es", "AR", 0x2C0A},
    {"es", "EC", 0x300A}, {"es", "CL", 0x340A}, {"es", "UY", 0x380A}, {"es", "PY", 0x3C0A}, {"es", "BO", 0x400A},
    {"es", "SV", 0x440A}, {"es", "HN", 0x480A}, {"es", "NI", 0x4C0A}, {"es", "PR", 0x500A}, {"es", "US", 0x540A},
    {"es", "CU", 0x5C0A},

    {"de", "DE", 0x0407}, {"de", "CH", 0x0807}, {"de", "AT", 0x0C07}, {"de", "LU", 0x1007}, {"de", "LI", 0x1407},
    {"fr", "FR", 0x040C}, {"fr", "BE", 0x080C}, {"fr", "CA", 0x0C0C}, {"fr", "CH", 0x100C}, {"fr", "LU", 0x140C},
    {"it", "IT", 0x0410}, {"it", "CH", 0x0810}, {"pt", "BR", 0x0416}, {"pt", "PT", 0x0816}, {"nl", "NL", 0x0413},
    {"nl", "BE", 0x0813}, {"zh", "TW", 0x0404}, {"zh", "CN", 0x0804}, {"zh", "HK", 0x0C04}, {"zh", "SG", 0x1004},
    {"zh", "MO", 0x1404}, {"sv", "SE", 0x041D}, {"sv", "FI", 0x081D}, {"ar", "SA", 0x0401}, {"ar", "EG", 0x0C01},
};

struct LanguageEntry {
    std::string_view language;
    std::uint16_t identifier;
};

// Language alone (or in a territory not listed above) → its main identifier.
constexpr LanguageEntry kLanguages[] = {
    {"en", 0x0409}, {"es", 0x0C0A}, {"de", 0x0407}, {"fr", 0x040C}, {"it", 0x0410}, {"pt", 0x0416}, {"nl", 0x0413},
    {"zh", 0x0804}, {"sv", 0x041D}, {"ar", 0x0401}, {"ja", 0x0411}, {"ko", 0x0412}, {"ru", 0x0419}, {"pl", 0x0415},
    {"cs", 0x0405}, {"sk", 0x041B}, {"hu", 0x040E}, {"ro", 0x0418}, {"bg", 0x0402}, {"el", 0x0408}, {"tr", 0x041F},
    {"uk", 0x0422}, {"da", 0x0406}, {"fi", 0x040B}, {"nb", 0x0414}, {"no", 0x0414}, {"nn", 0x0814}, {"he", 0x040D},
    {"th", 0x041E}, {"vi", 0x042A}, {"id", 0x0421}, {"ca", 0x0403}, {"eu", 0x042D}, {"gl", 0x0456}, {"hr", 0x041A},
    {"sl", 0x0424}, {"lt", 0x0427}, {"lv", 0x0426}, {"et", 0x0425}, {"hi", 0x0439}, {"ms", 0x043E}, {"fa", 0x0429},
};

// Changes only A-Z and leaves every other byte, UTF-8 included, as it is; unlike tolower it does
// not depend on the current C locale.
std::string lowerAscii(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string upperAscii(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// An unset variable and one set to an empty string both give "", and Effective treats the two
// alike.
std::string environmentValue(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

} // namespace

// A negative index or one above 3 is read as 0, so the result is always a table entry: index -5
// gives 1033.
std::uint32_t LanguageIdOfIndex(int index)
{
    if (index < 0 || index > 3)
        index = 0;
    return kIdentifierOfIndex[static_cast<std::size_t>(index)];
}

int LanguageIndex(std::uint32_t identifier)
{
    // First match in table order, so 0 finds index 2.
    for (std::size_t i = 0; i < kIdentifierOfIndex.size(); ++i)
        if (kIdentifierOfIndex[i] == identifier)
            return static_cast<int>(i);
    // An identifier missing from the table, such as 0x0407, gets index 0, the English one.
    return 0;
}

// At least four hex digits, more when the identifier needs them: 1033 gives "Lang0409.ini" and 0
// gives "Lang0000.ini". 32 bytes hold the longest name, "LangFFFFFFFF.ini", with its terminator.
std::string LanguageFileName(std::uint32_t identifier)
{
    char name[32];
    std::snprintf(name, sizeof name, "Lang%04X.ini", static_cast<unsigned>(identifier));
    return name;
}

std::filesystem::path LanguageFilePath(const std::filesystem::path& programFolder, int index)
{
    return programFolder / LanguageFileName(LanguageIdOfIndex(index));
}

// 1033 and 3082 themselves are in neither list, so they come back unchanged, which is already the
// wanted result.
std::uint32_t MapSystemLanguage(std::uint32_t systemIdentifier)
{
    if (std::find(kEnglishVariants.begin(), kEnglishVariants.end(), systemIdentifier) != kEnglishVariants.end())
        return kLanguageEnglishUs;
    if (std::find(kSpanishVariants.begin(), kSpanishVariants.end(), systemIdentifier) != kSpanishVariants.end())
        return kLanguageSpanish;
    return systemIdentifier;
}

// Worked through: "EN-gb.UTF-8" is cut at '.' to "EN-gb", split at '-' into "en" and "GB", and
// finds 0x0809 (2057). "es_XX" matches no territory and falls back to 0x0C0A for es. "de" skips
// the territory search.
std::uint32_t LanguageIdOfLocale(std::string_view localeName)
{
    // language[_territory][.codeset][@modifier]; a '-' between language and territory is taken as '_'.
    const std::size_t end = localeName.find_first_of(".@");
    const std::string_view base = localeName.substr(0, end);
    const std::size_t split = base.find_first_of("_-");
    const std::string language = lowerAscii(base.substr(0, split));
    // With no separator the territory stays empty and the territory table is skipped; "en_" also
    // gives an empty territory.
    const std::string territory = split == std::string_view::npos ? std::string() : upperAscii(base.substr(split + 1));

    if (!territory.empty())
        for (const auto& entry : kTerritories)
            if (entry.language == language && entry.territory == territory)
                return entry.identifier;
    for (const auto& entry : kLanguages)
        if (entry.language == language)
            return entry.identifier;
    // "C", "POSIX", empty and unknown languages.
    return kLanguageEnglishUs;
}

SystemLocale SystemLocale::FromEnvironment()
{
    return SystemLocale{environmentValue("LC_ALL"), environmentValue("LC_MESSAGES"), environmentValue("LANG")};
}

// The returned view refers to this object's own strings, so it is valid only while the object
// lives unchanged.
std::string_view SystemLocale::Effective() const
{
    if (!lcAll.empty())
        return lcAll;
    if (!lcMessages.empty())
        return lcMessages;
    return lang;
}

} // namespace keyvane::i18n
