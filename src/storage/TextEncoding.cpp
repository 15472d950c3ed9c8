/*
 * Converts between UTF-8 and UTF-16 without ever failing. DecodeUtf8 is the only decoder. It reads
 * one code point at a position, checks the lead byte and the allowed range of the second byte, and
 * returns U+FFFD for bad input while always advancing. Utf8ToUtf16, Utf16Length and
 * TruncateUtf8ToUnits all walk the text through it. AppendUtf8 is the encoder used by Utf16ToUtf8
 * and by the truncation for replaced sequences, and SanitizeUtf8 is a truncation whose limit never
 * cuts.
 */
#include "storage/TextEncoding.h"

namespace keyvane::storage {

namespace {

bool isContinuation(unsigned char byte)
{
    // Continuation bytes have the form 10xxxxxx, that is 0x80 to 0xBF.
    return (byte & 0xC0) == 0x80;
}

bool isHighSurrogate(char16_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool isLowSurrogate(char16_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

std::size_t unitsOf(char32_t codePoint)
{
    // Code points above U+FFFF need a surrogate pair.
    return codePoint > 0xFFFF ? 2 : 1;
}

} // namespace

char32_t DecodeUtf8(std::string_view text, std::size_t& pos)
{
    const auto lead = static_cast<unsigned char>(text[pos]);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    std::size_t length = 0;
    char32_t value = 0;
    // Range allowed for the second byte; it excludes overlong forms, surrogates and values above U+10FFFF.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // 0xC0 and 0xC1 could only start overlong two-byte forms, so they fall to the else branch
    // together with 0x80 to 0xBF and 0xF5 to 0xFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        // After 0xE0, a second byte below 0xA0 would encode a value under U+0800 overlong. After
        // 0xED, the limit 0x9F keeps out the surrogates U+D800 to U+DFFF.
        if (lead == 0xE0) {
            low = 0xA0;
        } else if (lead == 0xED) {
            high = 0x9F;
        }
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
        // After 0xF0, a second byte below 0x90 would be overlong, and after 0xF4 the limit 0x8F
        // keeps the value at or below U+10FFFF.
        if (lead == 0xF0) {
            low = 0x90;
        } else if (lead == 0xF4) {
            high = 0x8F;
        }
    } else {
        // A bad lead byte consumes only itself.
        ++pos;
        return kReplacementCharacter;
    }

    std::size_t next = pos + 1;
    for (std::size_t i = 1; i < length; ++i, ++next) {
        // A sequence cut off by the end of the text moves pos to the end, so the whole tail
        // becomes one U+FFFD.
        if (next >= text.size()) {
            pos = next;
            return kReplacementCharacter;
        }
        const auto byte = static_cast<unsigned char>(text[next]);
        const bool fits = i == 1 ? (byte >= low && byte <= high) : isContinuation(byte);
        if (!fits) {
            // pos stops on the byte that does not fit, so that byte is decoded again as the next
            // character: E2 82 41 yields U+FFFD and then 'A'.
            pos = next;
            return kReplacementCharacter;
        }
        // For E2 82 AC the value goes 2, then 2*64+2 = 130, then 130*64+44 = 8364, which is
        // U+20AC.
        value = (value << 6) | (byte & 0x3F);
    }
    pos = next;
    return value;
}

void AppendUtf8(std::string& out, char32_t codePoint)
{
    if ((codePoint >= 0xD800 && codePoint <= 0xDFFF) || codePoint > 0x10FFFF) {
        codePoint = kReplacementCharacter;
    }
    if (codePoint < 0x80) {
        out.push_back(static_cast<char>(codePoint));
    } else if (codePoint < 0x800) {
        // For example, U+00E9 becomes 0xC0|3 = C3 and 0x80|0x29 = A9.
        out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else if (codePoint < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else {
        // The code point is at most U+10FFFF here, so the shift gives at most 4 and the lead byte
        // is at most F4.
        out.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    }
}

std::u16string Utf8ToUtf16(std::string_view utf8)
{
    std::u16string out;
    // A character never yields more UTF-16 units than it has UTF-8 bytes, so this reserve is
    // enough.
    out.reserve(utf8.size());
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        const char32_t c = DecodeUtf8(utf8, pos);
        if (c > 0xFFFF) {
            // For U+1F600, v is 0xF600, so the units are 0xD800+0x3D = D83D and 0xDC00+0x200 =
            // DE00.
            const char32_t v = c - 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16)
{
    std::string out;
    out.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        const char16_t unit = utf16[i];
        // A high surrogate combines only with a directly following low one; otherwise each unit is
        // encoded alone.
        if (isHighSurrogate(unit) && i + 1 < utf16.size() && isLowSurrogate(utf16[i + 1])) {
            const char32_t c = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
            AppendUtf8(out, c);
            ++i;
        } else {
            // A lone surrogate becomes U+FFFD inside AppendUtf8.
            AppendUtf8(out, unit);
        }
    }
    return out;
}

std::string SanitizeUtf8(std::string_view utf8)
{
    // Every byte yields at most one unit, so the limit never cuts.
    return TruncateUtf8ToUnits(utf8, utf8.size());
}

std::size_t Utf16Length(std::string_view utf8)
{
    std::size_t units = 0;
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        // Each DecodeUtf8 call advances at least one byte, so the loop ends.
        units += unitsOf(DecodeUtf8(utf8, pos));
    }
    return units;
}

std::string TruncateUtf8ToUnits(std::string_view utf8, std::size_t maxUnits)
{
    std::string out;
    // Each unit kept takes at most three output bytes, U+FFFD included, so the smaller of the two
    // bounds the result.
    out.reserve(utf8.size() < maxUnits * 3 ? utf8.size() : maxUnits * 3);
    std::size_t units = 0;
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        const std::size_t start = pos;
        const char32_t c = DecodeUtf8(utf8, pos);
        units += unitsOf(c);
        // A two-unit character with only one unit left overshoots the limit and is dropped whole:
        // with a limit of 3, "ab" followed by U+1F600 gives "ab".
        if (units > maxUnits) {
            break;
        }
        // Replaced sequences are written as the three bytes of U+FFFD, and valid characters are
        // copied byte for byte.
        if (c == kReplacementCharacter) {
            AppendUtf8(out, c);
        } else {
            out.append(utf8, start, pos - start);
        }
    }
    return out;
}

} // namespace keyvane::storage
