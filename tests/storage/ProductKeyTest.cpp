/*
 * Checks ProductKey, which reads and writes 32-bit values kept in an INI file under a Values
 * section as dword: followed by eight hex digits. GetDword gives nullopt for any other form of the
 * text and for a missing value. SetDword creates missing folders and overwrites whatever the value
 * held before.
 */
#include "storage/ProductKey.h"

#include <gtest/gtest.h>

#include "storage/TempFolder.h"

using namespace keyvane::storage;

namespace {

TEST(ProductKeyTest, OnlyTheDwordFormReadsAsANumber)
{
    TempFolder folder;
    const auto path = folder / "product.ini";
    struct Case {
        const char* why;
        std::string_view stored;
        std::optional<uint32_t> expected;
    };
    // Only exactly eight hex digits after a dword: prefix of either case parse. Decimal text,
    // quoted text, wrong lengths and non-hex digits all read as absent.
    const Case cases[] = {
        {"as written", "dword:00000409", 0x409},
        {"upper case", "DWORD:00000C0A", 0xC0A},
        {"all bits", "dword:ffffffff", 0xFFFFFFFFu},
        {"decimal text is another type", "1033", std::nullopt},
        {"too few digits", "dword:409", std::nullopt},
        {"too many digits", "dword:000000409", std::nullopt},
        {"not hex", "dword:0000040g", std::nullopt},
        {"a string value", "\"dword:00000409\"x", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const auto& c : cases) {
        WriteText(path, "[Values]\ndwLanguageId=" + std::string(c.stored) + "\n");
        EXPECT_EQ(ProductKey(path).GetDword("dwLanguageId"), c.expected) << c.why;
    }
    WriteText(path, "[Values]\n");
    EXPECT_EQ(ProductKey(path).GetDword("dwLanguageId"), std::nullopt) << "missing";
}

TEST(ProductKeyTest, SetDwordCreatesTheStoreAndReplacesAValueOfAnotherType)
{
    TempFolder folder;
    // The parent folder does not exist yet, so SetDword has to create it.
    const auto path = folder / "TALVOR VEDIDA KX7ULTRA" / "product.ini";
    ProductKey key(path);
    EXPECT_EQ(key.GetDword("dwLanguageId"), std::nullopt);
    ASSERT_TRUE(key.SetDword("dwLanguageId", 3082));
    // 3082 is written as lower-case hex 00000c0a. The read that follows uses an upper-case name
    // and still finds it, so value names match regardless of case.
    EXPECT_EQ(ReadText(path), "[Values]\ndwLanguageId=dword:00000c0a\n");
    EXPECT_EQ(key.GetDword("DWLANGUAGEID"), 3082u);

    WriteText(path, "[Values]\ndwLanguageId=English\n");
    EXPECT_EQ(key.GetDword("dwLanguageId"), std::nullopt);
    // A value holding text of another type is replaced outright, and 0 is a valid stored value
    // rather than absence.
    ASSERT_TRUE(key.SetDword("dwLanguageId", 0));
    EXPECT_EQ(key.GetDword("dwLanguageId"), 0u);
}

} // namespace
