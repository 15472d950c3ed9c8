#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace keyvane::storage {

// Conversions between UTF-8 (the program's own text type) and UTF-16 (the unit of the keyboard's and the
// files' texts). All of them are lenient: an invalid or truncated UTF-8 sequence, and an unpaired surrogate
// in UTF-16, each become one U+FFFD, so text from a file or the keyboard never makes them fail.

inline constexpr char32_t kReplacementCharacter = U'\uFFFD';

std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

// The text with every invalid sequence replaced by U+FFFD; valid UTF-8 comes back unchanged.
std::string SanitizeUtf8(std::string_view utf8);

// Number of UTF-16 units the text takes (after the replacement of invalid sequences).
std::size_t Utf16Length(std::string_view utf8);

// The longest leading part of the text that fits into `maxUnits` UTF-16 units without splitting a character
// (a character outside the BMP needs two units and is dropped whole when only one is left). Invalid sequences
// are replaced by U+FFFD, so for valid input the result is a byte prefix of it.
std::string TruncateUtf8ToUnits(std::string_view utf8, std::size_t maxUnits);

// Appends the UTF-8 form of one code point (surrogates and values above U+10FFFF become U+FFFD).
void AppendUtf8(std::string& out, char32_t codePoint);

// Decodes one character at `pos` and advances `pos` past it. An invalid sequence yields U+FFFD and advances
// past its longest invalid prefix (at least one byte). `pos` must be below text.size().
char32_t DecodeUtf8(std::string_view text, std::size_t& pos);

} // namespace keyvane::storage
