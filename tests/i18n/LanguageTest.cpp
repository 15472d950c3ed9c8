/*
 * Checks how keyvane::i18n chooses a language. It covers the table that ties a list index to a
 * language identifier and an ini file name, and the parsing of locale names into identifiers. It
 * also covers the folding of regional English and Spanish identifiers onto the two base ones.
 * Last, it covers LanguageIdentifier, which returns a stored choice from a product key or picks
 * one from the locale and writes it back. FakeProductKey records every write so each case can
 * check them, and one test runs the real storage::ProductKey over a temporary ini file. The
 * environment test saves LC_ALL, LC_MESSAGES and LANG first and puts them back afterwards, so
 * later tests see the process's own values.
 */
#include "i18n/Language.h"
#include "storage/ProductKey.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace keyvane::i18n {
namespace {

// Indices 0 to 2 are the offered languages. The file name is the identifier in upper-case hex, so
// 3082 = 0x0C0A gives Lang0C0A.ini. Index 3 still gives 0, while 4 and -1 fall back to the
// identifier of index 0.
TEST(Language, IndexIdentifierAndFile)
{
    const struct {
        int index;
        std::uint32_t identifier;
        const char* file;
    } cases[] = {
        {0, 1033, "Lang0409.ini"}, {1, 3082, "Lang0C0A.ini"}, {2, 0, "Lang0000.ini"},
        {3, 0, "Lang0000.ini"},    {4, 1033, "Lang0409.ini"}, {-1, 1033, "Lang0409.ini"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LanguageIdOfIndex(c.index), c.identifier) << c.index;
        // The path is the folder joined directly with the file name, with no subfolder in between.
        EXPECT_EQ(LanguageFilePath("/opt/kv", c.index), std::filesystem::path("/opt/kv") / c.file) << c.index;
    }
}

// The reverse lookup gives each of the three offered identifiers its own index. Any other value
// gives index 0, including the regional 1031 and 2057 and the largest 32-bit value.
TEST(Language, IndexOfIdentifier)
{
    const struct {
        std::uint32_t identifier;
        int index;
    } cases[] = {{1033, 0}, {3082, 1}, {0, 2}, {1031, 0}, {2057, 0}, {0xFFFFFFFF, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(LanguageIndex(c.identifier), c.index) << c.identifier;
}

TEST(Language, FileNameUsesFourUpperCaseHexDigits)
{
    EXPECT_EQ(LanguageFileName(0x0C0A), "Lang0C0A.ini");
    EXPECT_EQ(LanguageFileName(0), "Lang0000.ini");
    // Four digits is a minimum width, not a cut: 0x12345 keeps all five.
    EXPECT_EQ(LanguageFileName(0x12345), "Lang12345.ini");
}

// Only regional English identifiers become 1033 and regional Spanish ones 3082. 2058 is left as it
// is, which is why the Mexican Spanish case in StoredIdentifier ends up as English.
TEST(Language, SystemLanguageMapping)
{
    const struct {
        std::uint32_t system;
        std::uint32_t mapped;
    } cases[] = {
        {2057, 1033},  {3081, 1033},  {11273, 1033}, {9225, 1033}, {1034, 3082}, {11274, 3082},
        {12298, 3082}, {16394, 3082}, {1033, 1033},  {3082, 3082}, {1031, 1031}, {2058, 2058}, // not listed: as is
    };
    for (const auto& c : cases)
        EXPECT_EQ(MapSystemLanguage(c.system), c.mapped) << c.system;
}

// Parsing takes the language and territory before any '.' codeset or '@' modifier, accepts '-' for
// '_' and ignores case. A known language with no territory or an unknown one gives that language's
// default identifier. C, POSIX, an empty name, an unknown language or a name with no letters give
// 1033.
TEST(Language, LocaleNames)
{
    const struct {
        const char* locale;
        std::uint32_t identifier;
    } cases[] = {
        {"en_US", 1033},
        {"en_GB.UTF-8", 2057},
        {"en_AU.utf8", 3081},
        {"en_CA", 4105},
        {"en_IE@euro", 6153},
        {"es_ES.UTF-8", 3082},
        {"es_MX", 2058},
        {"es_AR.UTF-8", 11274},
        {"es_CL", 13322},
        {"es_US", 21514},
        {"de_DE.UTF-8", 1031},
        {"de_AT.ISO-8859-15@euro", 3079},
        {"fr_CA", 3084},
        {"pt_BR", 1046},
        {"zh_CN.GB18030", 2052},
        {"ja_JP.eucJP", 1041},
        {"es", 3082},    // language alone
        {"es_XX", 3082}, // unknown territory of a known language
        {"de_IT", 1031},
        {"en-GB", 2057},       // hyphen written instead of underscore
        {"EN_gb.UTF-8", 2057}, // case of language and territory
        {"C", 1033},
        {"C.UTF-8", 1033},
        {"POSIX", 1033},
        {"", 1033},
        {"xx_YY", 1033},
        {"_", 1033},
        {"@.", 1033},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LanguageIdOfLocale(c.locale), c.identifier) << c.locale;
}

// Effective returns the first non-empty field in declaration order. If all three are empty, it
// returns an empty name.
TEST(Language, LocaleVariablesTakeEffectInOrder)
{
    const struct {
        SystemLocale locale;
        std::string_view effective;
    } cases[] = {
        {{"de_DE", "es_AR", "en_GB"}, "de_DE"},
        {{"", "es_AR", "en_GB"}, "es_AR"},
        {{"", "", "en_GB"}, "en_GB"},
        {{"", "", ""}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.locale.Effective(), c.effective);
}

TEST(Language, LocaleFromEnvironment)
{
    const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    std::vector<std::optional<std::string>> saved;
    for (const char* name : names) {
        const char* value = std::getenv(name);
        // nullopt marks a variable that was unset, so the restore below can unset it again instead
        // of leaving it set to an empty string.
        saved.push_back(value ? std::optional<std::string>(value) : std::nullopt);
    }

    // With LC_ALL gone, LC_MESSAGES must win over LANG. es_AR gives 11274, which LanguageId
    // returns without folding it onto 3082.
    unsetenv("LC_ALL");
    setenv("LC_MESSAGES", "es_AR.UTF-8", 1);
    setenv("LANG", "en_GB.UTF-8", 1);
    const SystemLocale locale = SystemLocale::FromEnvironment();
    EXPECT_EQ(locale.lcAll, "");
    EXPECT_EQ(locale.LanguageId(), 11274u);

    // The saved values go back so that later tests in the process see the original locale. A
    // failed EXPECT above does not skip this.
    for (std::size_t i = 0; i < saved.size(); ++i) {
        if (saved[i])
            setenv(names[i], saved[i]->c_str(), 1);
        else
            unsetenv(names[i]);
    }
}

// Stands for the product key of the settings store: a value that is missing, or not a 32-bit number, reads as
// nullopt.
struct FakeProductKey {
    // nullopt stands for a missing value or one that is not a number.
    std::optional<std::uint32_t> value;
    // When false, SetDword records the attempt, leaves value as it was and returns false.
    bool writable = true;
    // Every value SetDword was asked to write, in order, failed writes included.
    std::vector<std::uint32_t> writes;

    std::optional<std::uint32_t> GetDword(std::string_view name) const
    {
        // Fails the test if LanguageIdentifier reads or writes any value name other than this one.
        EXPECT_EQ(name, "dwLanguageId");
        return value;
    }
    bool SetDword(std::string_view name, std::uint32_t v)
    {
        EXPECT_EQ(name, "dwLanguageId");
        writes.push_back(v);
        if (writable)
            value = v;
        return writable;
    }
};

// With no stored value, two writes happen: first 0, then the identifier picked from the locale. A
// stored 0 gets only the second write, and any other stored value is returned untouched with no
// write. German and Mexican Spanish locales fall back to 1033 because only English and Spanish are
// offered.
TEST(Language, StoredIdentifier)
{
    const struct {
        const char* why;
        std::optional<std::uint32_t> stored;
        const char* locale;
        std::uint32_t result;
        std::vector<std::uint32_t> writes;
        const char* file;
    } cases[] = {
        {"nothing stored, British English", std::nullopt, "en_GB.UTF-8", 1033, {0, 1033}, "Lang0409.ini"},
        {"nothing stored, German is not offered", std::nullopt, "de_DE.UTF-8", 1033, {0, 1033}, "Lang0409.ini"},
        {"nothing stored, Argentine Spanish", std::nullopt, "es_AR.UTF-8", 3082, {0, 3082}, "Lang0C0A.ini"},
        {"nothing stored, no locale", std::nullopt, "", 1033, {0, 1033}, "Lang0409.ini"},
        {"Mexican Spanish is not in the Spanish list", std::nullopt, "es_MX", 1033, {0, 1033}, "Lang0409.ini"},
        {"a stored 0 is chosen afresh", 0u, "es_ES.UTF-8", 3082, {3082}, "Lang0C0A.ini"},
        {"a stored choice wins over the locale", 3082u, "en_US", 3082, {}, "Lang0C0A.ini"},
        {"a stored other language is kept", 1031u, "es_ES", 1031, {}, "Lang0409.ini"},
    };
    for (const auto& c : cases) {
        FakeProductKey key{c.stored, true, {}};
        // Only the third field is set, so it is the effective locale.
        const SystemLocale locale{"", "", c.locale};
        const std::uint32_t id = LanguageIdentifier(key, locale);
        EXPECT_EQ(id, c.result) << c.why;
        EXPECT_EQ(key.writes, c.writes) << c.why;
        // After the call, the key holds the stored value if nothing was written and the result
        // otherwise.
        EXPECT_EQ(key.value, c.writes.empty() ? c.stored : std::optional<std::uint32_t>(c.result)) << c.why;
        // A kept 1031 has no index of its own, so LanguageIndex gives 0 and the file is the
        // English Lang0409.ini.
        EXPECT_EQ(LanguageFilePath("/p", LanguageIndex(id)).filename(), c.file) << c.why;
    }
}

// A failed write does not change the answer: the choice from the locale is still returned, and the
// key stays empty.
TEST(Language, UnwritableKeyStillGivesTheChoice)
{
    FakeProductKey key{std::nullopt, false, {}};
    EXPECT_EQ(LanguageIdentifier(key, SystemLocale{"es_CO", "", ""}), 3082u);
    EXPECT_FALSE(key.value.has_value());
}

// The stored dwLanguageId is text, which reads as no value. A Chilean Spanish locale therefore
// picks 3082, and that number is written over the text.
TEST(Language, ProductKeyValueOfTheWrongFormIsReplaced)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "kv-lang-XXXXXX").string();
    // mkdtemp replaces the XXXXXX inside the string itself, so pattern then names the new folder.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path store = std::filesystem::path(pattern) / "product.ini";
    std::ofstream(store) << "[Values]\ndwLanguageId=Spanish please\n";

    storage::ProductKey key(store);
    EXPECT_EQ(LanguageIdentifier(key, SystemLocale{"", "", "es_CL.UTF-8"}), 3082u);
    EXPECT_EQ(key.GetDword("dwLanguageId"), 3082u);
    // The next start keeps the choice whatever the locale says.
    EXPECT_EQ(LanguageIdentifier(key, SystemLocale{"", "", "en_US.UTF-8"}), 3082u);

    std::filesystem::remove_all(pattern);
}

} // namespace
} // namespace keyvane::i18n
