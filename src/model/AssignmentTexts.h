#pragma once

// The texts of program and text-block assignments (kinds 3 and 6): one entry per assignment record, each an owned
// UTF-16 text with its size in bytes including a zero terminator (0 = no text), and the sum of all sizes.

#include "model/ConfigBlock.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace keyvane::model {

class AssignmentTexts {
public:
    struct Entry {
        std::u16string text;    // without the terminator
        std::uint64_t size = 0; // 2 x (length + 1), or 0 when the entry holds no text

        friend bool operator==(const Entry&, const Entry&) = default;
    };

    // Stores a copy of `text` as the entry of record `record` (replacing and un-counting the old one). The text
    // ends at its first zero unit, if any. False when the record index is out of range or the copy cannot be made;
    // the entry is then empty.
    bool Set(std::size_t record, std::u16string_view text);
    // Frees the entry of `record` and subtracts its size from the total.
    void Release(std::size_t record);
    // Frees every entry; the total becomes 0.
    void ReleaseAll();

    const Entry& At(std::size_t record) const;
    bool Has(std::size_t record) const { return At(record).size > 0; }
    std::uint64_t Total() const { return m_total; }

    // Packs the texts of the records of kind 3 and 6 back to back into a zero-filled area of Total() bytes, in
    // record order, each with its terminator, and stores each text's byte offset in its record's value field.
    // Texts of records of other kinds are left out (their bytes stay zero at the end of the area).
    std::vector<std::uint8_t> Pack(ConfigBlock& block) const;

    friend bool operator==(const AssignmentTexts&, const AssignmentTexts&) = default;

private:
    std::array<Entry, kRecordCount> m_entries{};
    std::uint64_t m_total = 0;
};

} // namespace keyvane::model
