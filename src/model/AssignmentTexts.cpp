/*
 * Holds one UTF-16 text per assignment record, with m_total tracking their combined size in bytes
 * (two per unit plus a terminator). Set and Release keep that total in step. Pack lays the texts
 * of records whose kind carries text into one zero-filled byte area, low byte first, and stores
 * each text's offset in its record's value.
 */
#include "model/AssignmentTexts.h"

#include <new>

namespace keyvane::model {

bool AssignmentTexts::Set(std::size_t record, std::u16string_view text)
{
    if (record >= kRecordCount)
        return false;
    Release(record);
    // The text is cut at its first NUL. "Hi" then takes 2 * (2 + 1) = 6 bytes.
    const std::size_t end = text.find(u'\0');
    if (end != std::u16string_view::npos)
        text = text.substr(0, end);
    Entry& entry = m_entries[record];
    try {
        // On failure the entry stays empty with size 0, since Release already ran.
        entry.text.assign(text);
    } catch (const std::bad_alloc&) {
        entry.text.clear();
        return false;
    }
    entry.size = 2 * (static_cast<std::uint64_t>(text.size()) + 1);
    m_total += entry.size;
    return true;
}

void AssignmentTexts::Release(std::size_t record)
{
    if (record >= kRecordCount)
        return;
    Entry& entry = m_entries[record];
    m_total -= entry.size;
    entry.size = 0;
    // Swapping with an empty string frees the old storage, not just its contents.
    std::u16string().swap(entry.text);
}

void AssignmentTexts::ReleaseAll()
{
    for (std::size_t r = 0; r < kRecordCount; ++r)
        Release(r);
    m_total = 0;
}

const AssignmentTexts::Entry& AssignmentTexts::At(std::size_t record) const
{
    // Out-of-range records read as one shared empty entry.
    static const Entry kEmpty;
    return record < kRecordCount ? m_entries[record] : kEmpty;
}

std::vector<std::uint8_t> AssignmentTexts::Pack(ConfigBlock& block) const
{
    std::vector<std::uint8_t> area(m_total, 0);
    std::uint64_t offset = 0;
    for (std::size_t r = 0; r < kRecordCount; ++r) {
        const Entry& entry = m_entries[r];
        // Skipped texts leave no gap in the layout, only unused zeros at the end. With entries of
        // 6 and 4 bytes where the first record's kind has no text, the second goes at offset 0 in
        // a 10-byte area.
        if (entry.size == 0 || offset + entry.size > m_total || !KindHasText(block.records[r].kind))
            continue;
        std::uint8_t* p = area.data() + offset;
        for (char16_t unit : entry.text) {
            *p++ = static_cast<std::uint8_t>(unit);
            *p++ = static_cast<std::uint8_t>(unit >> 8);
        }
        // The terminator is already zero.
        block.records[r].value = static_cast<std::uint32_t>(offset);
        offset += entry.size;
    }
    return area;
}

} // namespace keyvane::model
