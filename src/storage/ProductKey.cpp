/*
 * Reads and writes 32-bit numbers in the product key store, an INI file handled by IniFile, as
 * text of the form "dword:" plus eight hex digits. GetDword parses the stored string strictly and
 * refuses any other length, prefix or digit, while SetDword creates the store's folder and then
 * writes the number back in lower-case hex.
 */
#include "storage/ProductKey.h"

#include <cstdio>
#include <string>

#include "storage/AtomicFile.h"

namespace keyvane::storage {

namespace {

constexpr std::string_view kDwordPrefix = "dword:";

// Value of one hex digit in either letter case, or -1 for any other character, which makes
// GetDword refuse the whole value.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

} // namespace

ProductKey::ProductKey(const PathTable& paths) : ProductKey(paths.ProductKeyFile()) {}

ProductKey::ProductKey(std::filesystem::path file) : m_file(std::move(file)) {}

std::optional<uint32_t> ProductKey::GetDword(std::string_view name) const
{
    const std::string text = m_file.GetString(kSection, name, "");
    // Exactly six prefix characters and eight digits. For example, "DWORD:0000001F" passes with 14
    // characters and reads as 31, while "dword:1F" fails the length check.
    if (text.size() != kDwordPrefix.size() + 8) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < kDwordPrefix.size(); ++i) {
        const char c = text[i];
        // The prefix is compared case-insensitively by lower-casing ASCII letters only.
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != kDwordPrefix[i]) {
            return std::nullopt;
        }
    }
    uint32_t value = 0;
    for (std::size_t i = kDwordPrefix.size(); i < text.size(); ++i) {
        const int digit = hexDigit(text[i]);
        if (digit < 0) {
            return std::nullopt;
        }
        // Eight digits of four bits each fill exactly 32 bits, so the shift never loses a digit.
        value = (value << 4) | static_cast<uint32_t>(digit);
    }
    return value;
}

bool ProductKey::SetDword(std::string_view name, uint32_t value)
{
    if (m_file.Path().empty() || !CreatePrivateFolders(m_file.Path().parent_path())) {
        return false;
    }
    char text[32];
    // %08x pads to eight digits, so 31 is stored as "dword:0000001f", which GetDword reads back.
    std::snprintf(text, sizeof text, "dword:%08x", static_cast<unsigned>(value));
    return m_file.WriteString(kSection, name, text);
}

} // namespace keyvane::storage
