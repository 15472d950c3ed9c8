/*
 * Checks the conversions between UTF-8 and UTF-16 and the helpers built on them, with one table
 * per function. Invalid input is never rejected: each bad UTF-8 sequence or unpaired surrogate
 * becomes U+FFFD. Length and truncation count UTF-16 units of that repaired text.
 */
#include "storage/TextEncoding.h"

#include <gtest/gtest.h>

using namespace keyvane::storage;

namespace {

// Used for both directions: the UTF-8 form and the UTF-16 form that one converts to or from.
struct Utf8Case {
    const char* name;
    std::string_view utf8;
    std::u16string_view utf16;
};

TEST(TextEncodingTest, Utf8ToUtf16DecodesValidTextAndReplacesEachInvalidSequence)
{
    // Overlong forms, encoded surrogates, values above U+10FFFF and bytes that never occur give
    // one U+FFFD per byte. A sequence cut short gives a single U+FFFD for the bytes read so far,
    // and an ASCII byte that cuts it is kept.
    const Utf8Case cases[] = {
        {"ascii", "Key A", u"Key A"},
        {"two, three and four byte forms", "\xC3\xA9\xE5\xAE\x8F\xF0\x9F\x98\x80", u"\u00E9\u5B8F\U0001F600"},
        {"stray continuation byte", "a\x80z", u"a\uFFFDz"},
        {"sequence cut at the end", "a\xE5\xAE", u"a\uFFFD"},
        {"sequence cut by an ASCII byte",
         "\xE5\xAE"
         "b",
         u"\uFFFDb"},
        {"overlong slash", "\xC0\xAF", u"\uFFFD\uFFFD"},
        {"overlong three-byte form", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
        {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"bytes that never occur", "\xF5\xFF", u"\uFFFD\uFFFD"},
        {"NUL is a character", std::string_view("a\0b", 3), std::u16string_view(u"a\0b", 3)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16) << c.name;
    }
}

TEST(TextEncodingTest, Utf16ToUtf8ReplacesUnpairedSurrogates)
{
    // The UTF-8 side is the expected output here, and EF BF BD is U+FFFD in UTF-8. A pair in the
    // wrong order is two unpaired surrogates and gives two replacements.
    const Utf8Case cases[] = {
        {"pair", "\xF0\x9F\x98\x80", u"\U0001F600"},
        {"lone high surrogate at the end", "a\xEF\xBF\xBD", u"a\xD83D"},
        {"lone high surrogate before a letter",
         "\xEF\xBF\xBD"
         "b",
         u"\xD83D"
         "b"},
        {"lone low surrogate", "\xEF\xBF\xBD", u"\xDE00"},
        {"pair in the wrong order", "\xEF\xBF\xBD\xEF\xBF\xBD", u"\xDE00\xD83D"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf16ToUtf8(c.utf16), c.utf8) << c.name;
    }
}

TEST(TextEncodingTest, LengthCountsUtf16Units)
{
    EXPECT_EQ(Utf16Length(""), 0u);
    EXPECT_EQ(Utf16Length("a\xE2\x82\xAC\xF0\x9F\x98\x80"), 4u); // a, euro sign, one pair
    EXPECT_EQ(Utf16Length("\xE5\xAE"), 1u);                      // one replacement character
}

TEST(TextEncodingTest, TruncationNeverSplitsACharacter)
{
    struct Case {
        const char* name;
        std::string_view text;
        std::size_t maxUnits;
        std::string_view expected;
    };
    // The four-byte character takes two UTF-16 units, so it fills units 2 and 3, and c is unit 4.
    const std::string_view smiley = "ab\xF0\x9F\x98\x80"
                                    "c";
    // A limit that falls between the two units of a pair drops the whole character instead of
    // keeping half of it.
    const Case cases[] = {
        {"zero units", "abc", 0, ""},
        {"shorter than the limit", "abc", 10, "abc"},
        {"cut inside ASCII", "abcdef", 3, "abc"},
        {"pair needs both units: dropped when one is left", smiley, 3, "ab"},
        {"pair fits exactly", smiley, 4, "ab\xF0\x9F\x98\x80"},
        {"three-byte character counts one unit", "\xE5\xAE\x8F\xE5\xAE\x8F", 1, "\xE5\xAE\x8F"},
        {"invalid input comes back replaced",
         "a\xFF"
         "b",
         2, "a\xEF\xBF\xBD"},
    };
    // Invalid input is repaired before counting: in a, 0xFF, b the 0xFF becomes one U+FFFD unit,
    // so a limit of 2 keeps a and the replacement and drops b.
    for (const auto& c : cases) {
        EXPECT_EQ(TruncateUtf8ToUnits(c.text, c.maxUnits), c.expected) << c.name;
    }
}

TEST(TextEncodingTest, RoundTripThroughUtf16KeepsValidText)
{
    // Mixes two-, three- and four-byte characters, so both directions and SanitizeUtf8 must leave
    // every form unchanged.
    const std::string text = "Makro \xE5\xAE\x8F \xF0\x9F\x8E\xAE \xC3\xB1";
    EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(text)), text);
    EXPECT_EQ(SanitizeUtf8(text), text);
}

} // namespace
