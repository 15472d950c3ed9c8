#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "storage/IniDocument.h"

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

    // The same reads over a document already loaded (null: no file), for many lookups in one go.
    static std::string GetStringIn(const IniDocument* document, std::string_view section, std::string_view key,
                                   std::string_view defaultValue, std::size_t maxUnits = 259);
    static int GetIntIn(const IniDocument* document, std::string_view section, std::string_view key,
                        int defaultValue);

    // Files longer than this read as missing and are never rewritten.
    static constexpr std::size_t kMaxFileBytes = 8 * 1024 * 1024;

    // The parsed file, for many lookups in one go; nullopt when it is missing or unreadable.
    std::optional<IniDocument> Load() const;

    // One read-modify-write of the file, serialised with every other write of this process: `edit` changes the
    // document (a missing file starts empty) and returns false to give up. The file is replaced only when its
    // content changed. False when the file could not be read or written, or `edit` gave up.
    bool Update(const std::function<bool(IniDocument&)>& edit);

private:
    std::filesystem::path m_path;
};

} // namespace keyvane::storage
