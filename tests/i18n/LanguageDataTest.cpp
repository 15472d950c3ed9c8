// Checks the shipped language files against every key the program looks up.

#include "TestPaths.h"
#include "i18n/LanguageFile.h"
#include "i18n/TextFormat.h"
#include "i18n/TextKeys.h"
#include "model/KeyCatalogue.h"
#include "storage/IniDocument.h"
#include "storage/TextEncoding.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace keyvane::i18n {
namespace {

// Each parameterised test runs once per file, named after its first eight characters.
const char* const kDataFiles[] = {"Lang0409.ini", "Lang0C0A.ini"};

std::filesystem::path DataFile(const char* name)
{
    return std::filesystem::path(keyvane::TestSourceDir()) / "data" / name;
}

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class LanguageData : public ::testing::TestWithParam<const char*> {};

TEST_P(LanguageData, HasEveryKeyWithTheRightPlaceholders)
{
    const LanguageFile file(DataFile(GetParam()));
    for (const auto& info : kTextKeys) {
        // A translation that drops, adds or changes the kind of a placeholder fails on the
        // comparison with the recorded kinds.
        const std::string text = file.Lookup(info.section, info.key);
        EXPECT_NE(text, kMissingText) << info.key;
        EXPECT_FALSE(text.empty()) << info.key;
        EXPECT_EQ(PlaceholderKinds(text), info.placeholders) << info.key << " = " << text;
    }
}

TEST_P(LanguageData, NamesEveryCatalogueKey)
{
    const LanguageFile file(DataFile(GetParam()));
    std::size_t named = 0;
    for (const auto& record : model::Catalogue()) {
        // Catalogue entries without a name key are skipped; names must contain no placeholders at
        // all.
        if (record.nameKey.empty())
            continue;
        ++named;
        const std::string text = file.Text(record.nameKey);
        EXPECT_NE(text, kMissingText) << record.nameKey;
        EXPECT_FALSE(text.empty()) << record.nameKey;
        EXPECT_EQ(PlaceholderKinds(text), "") << record.nameKey << " = " << text;
    }
    EXPECT_GT(named, 0u); // the catalogue is there at all
}

TEST_P(LanguageData, RecordDelayTextIsAUsableValueName)
{
    // The recorder stores its setting under the name this text gives.
    const std::string name = LanguageFile(DataFile(GetParam())).Text(keys::kMacroActionRecordDelay);
    // The text becomes a key name, so besides the IniDocument rules it must have no brackets, no
    // equals sign and no blank at either end.
    EXPECT_TRUE(storage::IniDocument::IsValidKeyName(name)) << name;
    EXPECT_EQ(name.find_first_of("[]="), std::string::npos) << name;
    EXPECT_FALSE(name.empty());
    EXPECT_NE(name.front(), ' ');
    EXPECT_NE(name.back(), ' ');
}

TEST_P(LanguageData, FileIsCleanUtf8WithoutRepeatsOrOverlongTexts)
{
    const std::vector<std::uint8_t> bytes = ReadBytes(DataFile(GetParam()));
    ASSERT_FALSE(bytes.empty());
    // The file must not start with the UTF-8 byte order mark.
    ASSERT_FALSE(bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) << "byte order mark";
    const std::string text(bytes.begin(), bytes.end());
    // Sanitizing valid UTF-8 leaves it unchanged, so any difference means an invalid sequence.
    EXPECT_EQ(storage::SanitizeUtf8(text), text) << "invalid UTF-8";

    const storage::IniDocument document(bytes);
    for (const char* section : {"TEXT", "LIGHT", "MODE"}) {
        std::set<std::string> seen;
        for (const std::string& key : document.Keys(section)) {
            std::string folded = key;
            // Keys are folded to upper case because lookups ignore case, so two keys that differ
            // only in case would shadow each other.
            for (char& c : folded)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            EXPECT_TRUE(seen.insert(folded).second) << section << "/" << key << " appears twice";
            const auto value = document.Find(section, key);
            ASSERT_TRUE(value.has_value());
            // A value longer than kMaxTextUnits UTF-16 units would be cut when looked up.
            EXPECT_LE(storage::Utf16Length(*value), kMaxTextUnits) << section << "/" << key << " would be cut";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(DataFiles, LanguageData, ::testing::ValuesIn(kDataFiles),
                         [](const auto& info) { return std::string(info.param).substr(0, 8); });

TEST(LanguageData, BothLanguagesAreTranslated)
{
    // A copy of the English file saved under the Spanish name would pass every check above.
    const LanguageFile english(DataFile("Lang0409.ini"));
    const LanguageFile spanish(DataFile("Lang0C0A.ini"));
    // Compares one text from each of the three sections.
    EXPECT_NE(english.Text(keys::kMainNoDevicePrompt), spanish.Text(keys::kMainNoDevicePrompt));
    EXPECT_NE(english.LightText(keys::kLightLight), spanish.LightText(keys::kLightLight));
    EXPECT_NE(english.ModeText("5"), spanish.ModeText("5"));
}

} // namespace
} // namespace keyvane::i18n
