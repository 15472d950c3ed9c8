#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace keyvane::storage {

// Profile-string access to one INI file, with the semantics the rest of the program relies on:
//  - section and key names compare case-insensitively (ASCII), the first match wins;
//  - a missing file, section or key yields the caller's default, and nothing is created on reading;
//  - a read returns at most `maxUnits` UTF-16 code units of the value (never splitting a surrogate pair);
//  - a write reaches the file at once, keeps every other line as it was, and replaces the file atomically
//    (temporary file in the same folder, flush, rename);
//  - files are read as UTF-16LE (with BOM) or UTF-8 (with or without BOM); new files are written as UTF-8,
//    an existing UTF-16LE file stays UTF-16LE.
// Values are surrounded by optional blanks, which are trimmed; a value in matching double quotes loses them.
// Texts are UTF-8 in the interface.
class IniFile {
public:
    explicit IniFile(std::filesystem::path path);

    const std::filesystem::path& Path() const { return m_path; }

    std::string GetString(std::string_view section, std::string_view key, std::string_view defaultValue,
                          std::size_t maxUnits = 259) const;

    // The whole decimal number at the start of the value (as GetPrivateProfileInt does), or the default.
    int GetInt(std::string_view section, std::string_view key, int defaultValue) const;

    // Writes key=value; a nullopt value removes the key. False when the file could not be written.
    bool WriteString(std::string_view section, std::string_view key, std::optional<std::string_view> value);

    // Removes a whole section. False when the file could not be written.
    bool RemoveSection(std::string_view section);

private:
    std::filesystem::path m_path;
};

} // namespace keyvane::storage
