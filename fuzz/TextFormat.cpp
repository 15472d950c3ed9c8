// Fills format texts as a hostile language file may hold them. Two passes over every input:
//
// 1. One placeholder built from the first eight bytes (flags, width, precision, length letters, conversion, a
//    32-bit value, and whether the value comes as a number or as its decimal text) must come out exactly as the C
//    library prints the same placeholder. The flags a conversion leaves undefined in C ('#' with d/i/u/s, '0' and
//    the sign flags with s) are dropped, and length letters are left out of the C format: ours change nothing.
// 2. The whole input as a format and its arguments: byte 0 gives the argument count (low 3 bits), then the format
//    and each argument follow, separated by 0x00 bytes; an argument whose first byte is odd is an integer (up to
//    eight more bytes, little-endian, signed), otherwise a text. The result must stay within the size the
//    placeholders can produce, must be valid UTF-8 when the format and the texts are, and without arguments must
//    be the format itself with each "%%" made one '%'.
#include "i18n/TextFormat.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

using keyvane::i18n::FormatArg;
using keyvane::i18n::FormatText;

// The largest output one placeholder can give besides its text: a 255-character field, or 255 digits of
// precision with a two-character prefix.
constexpr std::size_t kMostPerPlaceholder = 257;

void check(bool condition)
{
    if (!condition)
        std::abort();
}

bool validUtf8(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t more = 0;
        std::uint32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            more = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + more >= text.size())
            return false;
        for (std::size_t k = 1; k <= more; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (next & 0x3F);
        }
        if ((more == 2 && cp < 0x800) || (more == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += more + 1;
    }
    return true;
}

std::string collapsePercents(std::string_view format)
{
    std::string out;
    for (std::size_t i = 0; i < format.size(); ++i) {
        out += format[i];
        if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == '%')
            ++i;
    }
    return out;
}

void comparePlaceholderWithC(std::span<const std::uint8_t> input)
{
    std::uint8_t b[8] = {};
    if (!input.empty())
        std::memcpy(b, input.data(), std::min<std::size_t>(input.size(), sizeof b));
    static constexpr char kConversions[] = {'d', 'i', 'u', 'x', 'X', 's'};
    static constexpr const char* kLengths[] = {"", "h", "hh", "l", "ll"};
    const char conversion = kConversions[b[3] % 6];
    const char* length = kLengths[(b[3] >> 3) % 5];
    const bool text = conversion == 's';
    const bool hex = conversion == 'x' || conversion == 'X';

    std::string flags;
    if (b[0] & 0x01)
        flags += '-';
    if ((b[0] & 0x02) && !text)
        flags += '+';
    if ((b[0] & 0x04) && !text)
        flags += ' ';
    if ((b[0] & 0x08) && hex)
        flags += '#';
    if ((b[0] & 0x10) && !text)
        flags += '0';
    std::string field = flags;
    if (b[0] & 0x20)
        field += std::to_string(b[1]);
    if (b[0] & 0x40)
        field += "." + std::to_string(b[2]);

    std::int32_t value = 0;
    std::memcpy(&value, b + 4, sizeof value);
    const std::string ours = std::string("%") + field + length + conversion;
    const std::string theirs = std::string("%") + field + conversion;
    char expected[1024];
    std::string actual;
    if (text) {
        // Printable ASCII, so that the C library's byte counts are character counts.
        std::string word;
        for (std::size_t i = 8; i < input.size() && word.size() < 300; ++i)
            word += static_cast<char>(0x20 + input[i] % 0x5F);
        std::snprintf(expected, sizeof expected, theirs.c_str(), word.c_str());
        actual = FormatText(ours, {FormatArg(word)});
    } else {
        if (conversion == 'd' || conversion == 'i')
            std::snprintf(expected, sizeof expected, theirs.c_str(), value);
        else
            std::snprintf(expected, sizeof expected, theirs.c_str(), static_cast<unsigned>(value));
        actual =
            (b[0] & 0x80) ? FormatText(ours, {FormatArg(std::to_string(value))}) : FormatText(ours, {FormatArg(value)});
    }
    check(actual == expected);
}

std::vector<std::string_view> splitAtZero(std::string_view rest, std::size_t parts)
{
    std::vector<std::string_view> out;
    while (out.size() < parts) {
        const std::size_t zero = rest.find('\0');
        out.push_back(rest.substr(0, zero));
        if (zero == std::string_view::npos) {
            rest = {};
        } else {
            rest = rest.substr(zero + 1);
        }
    }
    return out;
}

void formatHostileText(std::span<const std::uint8_t> input)
{
    if (input.empty())
        return;
    const std::size_t argCount = input[0] & 0x07;
    const std::string_view rest(reinterpret_cast<const char*>(input.data() + 1), input.size() - 1);
    const std::vector<std::string_view> parts = splitAtZero(rest, argCount + 1);
    const std::string_view format = parts[0];

    std::vector<FormatArg> args;
    std::size_t bound = format.size();
    bool textsValid = validUtf8(format);
    for (std::size_t i = 1; i < parts.size(); ++i) {
        const std::string_view part = parts[i];
        if (!part.empty() && (static_cast<unsigned char>(part[0]) & 1)) {
            std::int64_t value = 0;
            std::memcpy(&value, part.data() + 1, std::min<std::size_t>(part.size() - 1, sizeof value));
            args.emplace_back(value);
            bound += kMostPerPlaceholder;
        } else {
            args.emplace_back(part);
            bound += kMostPerPlaceholder + part.size();
            textsValid = textsValid && validUtf8(part);
        }
    }

    const std::string out = FormatText(format, std::span<const FormatArg>(args));
    check(out.size() <= bound);
    if (textsValid)
        check(validUtf8(out));
    check(FormatText(format, std::span<const FormatArg>()) == collapsePercents(format));
    (void)keyvane::i18n::PlaceholderKinds(format);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const std::uint8_t> input(data, size);
    comparePlaceholderWithC(input);
    formatHostileText(input);
    return 0;
}
