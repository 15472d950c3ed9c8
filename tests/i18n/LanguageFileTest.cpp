/*
 * Tests LanguageFile against small files written into a fresh temporary folder for each test. It
 * covers lookup in the TEXT, LIGHT and MODE sections with keys that ignore case, "#Error" for
 * anything absent, and cutting of texts to 259 UTF-16 units without splitting a surrogate pair. It
 * also checks that a change or removal of the file shows up, and which file is chosen for a
 * language index or a stored identifier. The last test checks that TextTable, filled in memory,
 * answers the same way.
 */
#include "i18n/LanguageFile.h"
#include "i18n/TextTable.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace keyvane::i18n {
namespace {

namespace fs = std::filesystem;

class LanguageFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "kv-i18n-XXXXXX").string();
        // An assertion failing in SetUp ends the test before its body runs.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
    }
    void TearDown() override
    {
        // The error_code overload keeps teardown from throwing if removal fails.
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }

    fs::path Write(const std::string& name, const std::string& content)
    {
        const fs::path path = m_dir / name;
        // The temporary stream is flushed and closed at the end of this statement, so the file is
        // complete when the path is returned; binary mode writes the content byte for byte.
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    fs::path m_dir;
};

TEST_F(LanguageFileTest, LooksUpEachSection)
{
    const fs::path path = Write("Lang0409.ini", "[TEXT]\n"
                                                "MAIN_CAPTION=Keyboard\n"
                                                "EMPTY=\n"
                                                "PREFIX=\"Macro \"\n"
                                                "[LIGHT]\n"
                                                "Usb=Report rate\n"
                                                "[MODE]\n"
                                                "7=Seven\n");
    const LanguageFile file(path);
    const struct {
        TextSection section;
        const char* key;
        const char* expected;
    } cases[] = {
        {TextSection::Text, "MAIN_CAPTION", "Keyboard"},
        {TextSection::Text, "main_caption", "Keyboard"}, // keys compare without regard to case
        {TextSection::Text, "EMPTY", ""},                // present but empty is not missing
        {TextSection::Text, "PREFIX", "Macro "},         // quotes keep a trailing blank
        {TextSection::Light, "Usb", "Report rate"},
        {TextSection::Mode, "7", "Seven"},
        {TextSection::Mode, "19", "#Error"},  // a mode without a name
        {TextSection::Text, "Usb", "#Error"}, // a key of another section
        {TextSection::Light, "MAIN_CAPTION", "#Error"},
        {TextSection::Text, "", "#Error"},
    };
    // The section must match as well as the key: a key of another section and an empty key both
    // give "#Error".
    for (const auto& c : cases)
        EXPECT_EQ(file.Lookup(c.section, c.key), c.expected) << c.key;
    EXPECT_EQ(file.Text("MAIN_CAPTION"), "Keyboard");
    EXPECT_EQ(file.LightText("Usb"), "Report rate");
    EXPECT_EQ(file.ModeText("7"), "Seven");
}

TEST_F(LanguageFileTest, MissingFileGivesTheFallback)
{
    const LanguageFile file(m_dir / "Lang0000.ini");
    EXPECT_EQ(file.Text("MAIN_CAPTION"), "#Error");
    EXPECT_EQ(file.ModeText("1"), "#Error");
}

TEST_F(LanguageFileTest, TextsAreCutTo259Utf16Units)
{
    const std::string smile = "\xF0\x9F\x98\x80"; // one character, two UTF-16 units
    const fs::path path = Write("Lang0409.ini", "[TEXT]\n"
                                                "LONG=" +
                                                    std::string(300, 'a') + "\n" + "PAIR=" + std::string(258, 'b') +
                                                    smile + "\n" + "WIDE=" + std::string(257, 'c') + smile + "d\n");
    const LanguageFile file(path);
    // 300 units are cut to 259. For PAIR, 258 units plus a two-unit character would make 260, so
    // the character is dropped whole. For WIDE, 257 units plus the character make exactly 259, so
    // only the trailing d goes.
    EXPECT_EQ(file.Text("LONG"), std::string(259, 'a'));
    EXPECT_EQ(file.Text("PAIR"), std::string(258, 'b')); // the pair would not fit whole
    EXPECT_EQ(file.Text("WIDE"), std::string(257, 'c') + smile);
}

TEST_F(LanguageFileTest, SeesAFileReplacedWhileRunning)
{
    const fs::path path = Write("Lang0409.ini", "[TEXT]\nMAIN_CAPTION=Old\n");
    const LanguageFile file(path);
    EXPECT_EQ(file.Text("MAIN_CAPTION"), "Old");
    Write("Lang0409.ini", "[TEXT]\nMAIN_CAPTION=New\n");
    // The same object sees the new content and then "#Error" after removal, so lookups do not rest
    // only on what was there at construction.
    EXPECT_EQ(file.Text("MAIN_CAPTION"), "New");
    fs::remove(path);
    EXPECT_EQ(file.Text("MAIN_CAPTION"), "#Error");
}

TEST_F(LanguageFileTest, FileOfALanguageIndex)
{
    Write("Lang0C0A.ini", "[TEXT]\nMAIN_CAPTION=Teclado\n");
    // Index 1 maps to Lang0C0A.ini and index 0 to Lang0409.ini. The index-0 file is not written
    // here, so its path is named but its text is "#Error".
    EXPECT_EQ(LanguageFile::ForIndex(m_dir, 1).Text("MAIN_CAPTION"), "Teclado");
    EXPECT_EQ(LanguageFile::ForIndex(m_dir, 0).Path(), m_dir / "Lang0409.ini");
    EXPECT_EQ(LanguageFile::ForIndex(m_dir, 0).Text("MAIN_CAPTION"), "#Error");
}

TEST_F(LanguageFileTest, StoredIdentifiersWithoutALanguageFallBackToEnglish)
{
    Write("Lang0409.ini", "[TEXT]\nMAIN_CAPTION=Keyboard\n");
    Write("Lang0C0A.ini", "[TEXT]\nMAIN_CAPTION=Teclado\n");
    Write("Lang0407.ini", "[TEXT]\nMAIN_CAPTION=Tastatur\n"); // present, but not a language of the table
    struct Case {
        std::uint32_t identifier;
        const char* file;
        const char* caption;
    };
    // Only identifiers of the language table pick their own file; 0x0407 (whose file exists),
    // 0xFFFFFFFF and 0x10409 all fall back to Lang0409.ini.
    const Case cases[] = {
        {0x0409, "Lang0409.ini", "Keyboard"},
        {0x0C0A, "Lang0C0A.ini", "Teclado"},
        {0x0407, "Lang0409.ini", "Keyboard"},
        {0xFFFFFFFF, "Lang0409.ini", "Keyboard"},
        {0x10409, "Lang0409.ini", "Keyboard"},
        {0, "Lang0000.ini", "#Error"}, // index 2 names no file of its own
    };
    for (const Case& c : cases) {
        const LanguageFile file = LanguageFile::ForIdentifier(m_dir, c.identifier);
        EXPECT_EQ(file.Path(), m_dir / c.file) << std::hex << c.identifier;
        EXPECT_EQ(file.Text("MAIN_CAPTION"), c.caption) << std::hex << c.identifier;
    }
}

TEST_F(LanguageFileTest, AHugeValueIsCutLikeEveryOther)
{
    const std::string smile = "\xF0\x9F\x98\x80";
    std::string huge;
    // Alternates "x" and the four-byte character until the text reaches 5 MiB; the MODE value uses
    // a 1 MiB prefix of the same run.
    for (std::size_t i = 0; huge.size() < 5 * 1024 * 1024; ++i)
        huge += i % 2 ? smile : "x";
    const LanguageFile file(Write("Lang0409.ini", "[TEXT]\nHUGE=" + huge + "\n[MODE]\n1=" + huge.substr(0, 1 << 20) + "\n"));
    // 86 pairs of "x" + one two-unit character make 258 units; the next "x" makes 259.
    std::string expected;
    // The 173 pieces are 87 letters and 86 characters, 87 + 172 = 259 units.
    for (std::size_t i = 0; i < 173; ++i)
        expected += i % 2 ? smile : "x";
    EXPECT_EQ(file.Text("HUGE"), expected);
    EXPECT_EQ(file.ModeText("1"), expected);
    // With no file at all, a lookup gives the fallback.
    EXPECT_EQ(LanguageFile::LookupIn(nullptr, TextSection::Text, "HUGE"), "#Error");
}

TEST(TextTable, BehavesLikeALanguageFile)
{
    TextTable table;
    table.Set("MAIN_CAPTION", "Keyboard");
    // The two-argument Set fills the TEXT section, so "6", set only under MODE, is not found
    // through Text.
    table.Set(TextSection::Mode, "6", "Static");
    table.Set("LONG", std::string(300, 'x'));
    EXPECT_EQ(table.Text("main_caption"), "Keyboard");
    EXPECT_EQ(table.ModeText("6"), "Static");
    EXPECT_EQ(table.Text("6"), "#Error");
    EXPECT_EQ(table.ModeText("7"), "#Error");
    // Values are cut to 259 units when stored or looked up, as in a file.
    EXPECT_EQ(table.Text("LONG").size(), 259u);
}

} // namespace
} // namespace keyvane::i18n
