/*
 * Checks FormatText, a printf-like filler whose FormatArg values are either integers or text. It
 * also checks PlaceholderKinds, which lists the argument kinds a format asks for, and
 * FormatTextOf, which fills an entry looked up in a TextTable. The cases show that only d, i, u,
 * x, X, o and s are filled, each from the next argument in turn. Other conversions, a conversion
 * with no argument left, a star width and a width above 255 stay in the output as written. Text
 * holding a plain decimal number fills an integer conversion as that number, and other text is
 * printed as text.
 */
#include "i18n/TextFormat.h"
#include "i18n/TextTable.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace keyvane::i18n {
namespace {

// One row of the table test: a reason shown on failure, the format, its arguments and the expected
// text.
struct FormatCase {
    const char* why;
    std::string_view format;
    std::vector<FormatArg> args;
    std::string expected;
};

TEST(FormatText, FillsOnlyTheConversionsItKnows)
{
    // Negative integers under u and x print in their 32-bit form, while 64-bit values print in
    // full under d and u. Text width and precision count UTF-8 characters, so a padded é gets
    // three spaces. Text given to an integer conversion is parsed only when it is an optional '-'
    // followed by digits that fit. So '+5', '-', an empty text and a 20-digit number print as they
    // are.
    const std::vector<FormatCase> cases = {
        {"key code in upper-case hex, zero padded", "Key 0x%04X", {0x64}, "Key 0x0064"},
        {"plain integer", "at most %d macros", {100}, "at most 100 macros"},
        {"width, left alignment and zero padding", "[%5d|%-5d|%05d]", {42, 42, 42}, "[   42|42   |00042]"},
        {"sign flags", "%+d % d %+d", {5, 5, -5}, "+5  5 -5"},
        {"negative as %i", "%i", {-42}, "-42"},
        {"negative as %u is its 32-bit form", "%u", {-1}, "4294967295"},
        {"negative as %x is its 32-bit form", "%x", {-1}, "ffffffff"},
        {"alternate form of hex", "%#x %#X %#x", {255, 255, 0}, "0xff 0XFF 0"},
        {"precision pads integers with zeros", "%.3d", {7}, "007"},
        {"precision 0 prints nothing for 0", "[%.0d]", {0}, "[]"},
        {"zero flag ignored with a precision", "[%05.3d]", {7}, "[  007]"},
        {"smallest 64-bit integer", "%d", {std::numeric_limits<std::int64_t>::min()}, "-9223372036854775808"},
        {"largest unsigned 64-bit integer", "%u", {std::numeric_limits<std::uint64_t>::max()}, "18446744073709551615"},
        {"length letters change nothing", "%ld %lld %hd %hhu", {1, 2, 3, 4}, "1 2 3 4"},
        {"text", "The file \"%s\" is not valid.", {"/tmp/a.kvp"}, "The file \"/tmp/a.kvp\" is not valid."},
        {"text width counts characters, not bytes", "[%4s]", {"é"}, "[   é]"},
        {"text precision cuts at a character", "%.1s", {"éa"}, "é"},
        {"text left aligned", "[%-3s]", {"a"}, "[a  ]"},
        {"integer conversion given a text prints the text", "%d", {"abc"}, "abc"},
        {"a number passed as text fills an integer conversion",
         "Key 0x%04X|%d|%u",
         {"100", "-3", "-1"},
         "Key 0x0064|-3|4294967295"},
        {"most negative number passed as text", "%d", {"-9223372036854775808"}, "-9223372036854775808"},
        {"text that is not a plain number stays text",
         "[%5d|%d|%d|%d|%d]",
         {"12a", "+5", "-", "", "99999999999999999999"},
         "[  12a|+5|-||99999999999999999999]"},
        {"text conversion given an integer prints it in decimal", "%s|%s", {12, -3}, "12|-3"},
        {"%% is one percent sign", "100%% done", {}, "100% done"},
        {"a conversion without an argument stays literal", "%d and %d", {1}, "1 and %d"},
        {"%n never writes", "%s%n%p", {"x", 1, 2}, "x%n%p"},
        {"unknown conversions stay literal and take no argument", "%c%e%f%g%a|%d", {65}, "%c%e%f%g%a|65"},
        {"octal, with the alternate form's leading zero", "%o|%#o|%#o|%#.3o", {8, 8, 0, 8}, "10|010|0|010"},
        {"a star width stays literal", "%*d", {5, 6}, "%*d"},
        {"a huge width stays literal", "%999999999999999999999d", {1}, "%999999999999999999999d"},
        {"a width just above the limit stays literal", "%256d", {1}, "%256d"},
        {"a trailing percent stays", "50%", {1}, "50%"},
        {"a percent before the end of a flag run stays", "%-", {1}, "%-"},
        {"no placeholders and no arguments", "plain", {}, "plain"},
        {"surplus arguments are ignored", "x", {1, "a"}, "x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatText(c.format, std::span<const FormatArg>(c.args)), c.expected) << c.why;
}

// 255 is the largest width that is filled: one digit is padded to 255 characters, while 256 stays
// literal in the table above.
TEST(FormatText, AcceptsTheMaximumWidth)
{
    EXPECT_EQ(FormatText("%255d", {1}).size(), 255u);
}

TEST(FormatText, HostileFormatsNeverCrash)
{
    // Formats built from every character that matters to a printf parser; run under the sanitizers this shows
    // that no input reads or writes out of bounds.
    const std::string alphabet = "%%%-+ #0123456789.hlLqjztsdiuxXnpcoeEfgGaA*$'";
    // The fixed seed makes every run try the same 20 000 formats, so a failing format can be
    // reproduced.
    std::mt19937 random(20261216);
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::uniform_int_distribution<std::size_t> length(0, 24);
    const std::vector<FormatArg> args = {-7, "text", 0xFFFF};
    for (int i = 0; i < 20000; ++i) {
        std::string format;
        const std::size_t n = length(random);
        for (std::size_t k = 0; k < n; ++k)
            format += alphabet[pick(random)];
        const std::string out = FormatText(format, std::span<const FormatArg>(args));
        // Each of the three arguments may add at most 300 bytes beyond the format's own length.
        EXPECT_LE(out.size(), format.size() + 3 * 300) << format;
        (void)PlaceholderKinds(format);
    }
}

// Gives one letter per conversion that takes an argument, in order: d for an integer conversion
// and s for text. %n, %p, %c, a star width, %% and a lone % give nothing, so %%%d yields only the
// d of the last conversion.
TEST(PlaceholderKinds, ListsTheArgumentsAFormatTakes)
{
    const struct {
        std::string_view format;
        std::string expected;
    } cases[] = {
        {"Key 0x%04X", "d"}, {"%s", "s"},  {"%d of %s", "ds"}, {"%u%i%x", "ddd"}, {"100%%", ""},
        {"%n%p%c", ""},      {"%ld", "d"}, {"%", ""},          {"plain", ""},     {"%%d", ""},
        {"%-10.3s", "s"},    {"%*d", ""},  {"%%%d", "d"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PlaceholderKinds(c.format), c.expected) << c.format;
}

// FormatTextOf turns text arguments into numbers under the same rule as FormatText, so "100" fills
// %d. With no arguments the entry comes back as it stands, %% included, and a missing name gives
// #Error.
TEST(FormatTextOf, FillsMessagesWhoseArgumentsComeAsText)
{
    TextTable texts;
    texts.Set("MACRO_ERR_MAX", "At most %d macros.");
    texts.Set("PLAIN", "Done: 100%% sure");
    EXPECT_EQ(FormatTextOf(texts, "MACRO_ERR_MAX", {"100"}), "At most 100 macros.");
    EXPECT_EQ(FormatTextOf(texts, "PLAIN", {}), "Done: 100%% sure"); // shown as it stands
    EXPECT_EQ(FormatTextOf(texts, "MISSING", {"1"}), "#Error");
}

} // namespace
} // namespace keyvane::i18n
