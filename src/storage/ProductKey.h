#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "storage/IniFile.h"
#include "storage/PathTable.h"

namespace keyvane::storage {

// The product's per-user key: named values in section [Values] of its store. A 32-bit number is kept as
// "dword:" and eight hex digits, so a value of any other form is recognisably not a number.
class ProductKey {
public:
    explicit ProductKey(const PathTable& paths);
    explicit ProductKey(std::filesystem::path file);

    // The stored number, or nullopt when the value is missing or not of the "dword:XXXXXXXX" form (the caller
    // then replaces it).
    std::optional<uint32_t> GetDword(std::string_view name) const;
    // Stores the number (as lower-case hex); creates the store and its folder when missing.
    bool SetDword(std::string_view name, uint32_t value);

    static constexpr std::string_view kSection = "Values";

private:
    IniFile m_file;
};

} // namespace keyvane::storage
