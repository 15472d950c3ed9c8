#pragma once

// Test doubles for the Apply and read-back code: an in-memory keyboard behind the command set, recorded prompts
// and a small text table. The keyboard and the prompts write into one shared log so that tests can check the
// order of commands and messages.

#include "device/CommandLink.h"
#include "i18n/Prompts.h"
#include "i18n/TextSource.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace keyvane::model::testing {

using EventLog = std::vector<std::string>;

class MemoryKeyboard : public device::CommandLink {
public:
    explicit MemoryKeyboard(EventLog& log, int tableSize = 378) : m_log(log), m_tableSize(tableSize)
    {
        for (auto& table : tables)
            table.assign(static_cast<std::size_t>(tableSize), 0);
        info[10] = 0;
        info[11] = 0xFF;
    }

    std::array<std::uint8_t, 44> info{};
    std::array<std::vector<std::uint8_t>, 3> tables;
    std::vector<std::uint8_t> defaultTable;
    std::vector<std::uint8_t> macroArea;
    std::vector<std::size_t> macroAreaReads; // byte counts asked for

    int infoResult = 1;
    int macroAreaWriteResult = 1;
    std::map<int, int> keyTableWriteResult; // by profile; 1 when absent
    std::map<int, int> keyTableReadResult;  // by profile; 1 when absent
    int macroAreaReadResult = 1;
    int defaultTableResult = 1;

    bool IsConnected() const override { return true; }
    int KeyCount() const override { return m_tableSize == 512 ? 128 : 126; }
    int KeyTableSize() const override { return m_tableSize; }

    int Begin() override
    {
        m_log.push_back("Begin");
        return 1;
    }
    int End() override
    {
        m_log.push_back("End");
        return 1;
    }
    int ReadDeviceInfo(std::array<std::uint8_t, 44>& block) override
    {
        m_log.push_back("ReadDeviceInfo");
        if (infoResult == 1)
            block = info;
        return infoResult;
    }
    int WriteDeviceInfo(const std::array<std::uint8_t, 44>& block) override
    {
        m_log.push_back("WriteDeviceInfo");
        info = block;
        return 1;
    }
    int ReadLightingBytes(std::span<std::uint8_t, 56>, int, int) override { return 0; }
    int WriteLightingBytes(std::span<const std::uint8_t>, int) override { return 0; }
    int ReadKeyTable(std::span<std::uint8_t> out, int profile) override
    {
        m_log.push_back("ReadKeyTable " + std::to_string(profile));
        const int result = resultFor(keyTableReadResult, profile);
        if (result == 1)
            std::copy_n(tables.at(static_cast<std::size_t>(profile)).begin(), out.size(), out.begin());
        return result;
    }
    int WriteKeyTable(std::span<const std::uint8_t> table, int profile) override
    {
        m_log.push_back("WriteKeyTable " + std::to_string(profile));
        const int result = resultFor(keyTableWriteResult, profile);
        if (result == 1)
            tables.at(static_cast<std::size_t>(profile)).assign(table.begin(), table.end());
        return result;
    }
    int ReadMacroArea(std::span<std::uint8_t> out) override
    {
        m_log.push_back("ReadMacroArea " + std::to_string(out.size()));
        macroAreaReads.push_back(out.size());
        if (macroAreaReadResult != 1)
            return macroAreaReadResult;
        std::fill(out.begin(), out.end(), 0);
        std::copy_n(macroArea.begin(), std::min(out.size(), macroArea.size()), out.begin());
        return 1;
    }
    int WriteMacroArea(std::span<const std::uint8_t> area) override
    {
        m_log.push_back("WriteMacroArea " + std::to_string(area.size()));
        if (macroAreaWriteResult == 1)
            macroArea.assign(area.begin(), area.end());
        return macroAreaWriteResult;
    }
    int ReadDefaultKeyTable(std::span<std::uint8_t> out) override
    {
        m_log.push_back("ReadDefaultKeyTable");
        if (defaultTableResult != 1)
            return defaultTableResult;
        std::fill(out.begin(), out.end(), 0);
        std::copy_n(defaultTable.begin(), std::min(out.size(), defaultTable.size()), out.begin());
        return 1;
    }
    int WriteKeyColours(std::span<const std::uint8_t>, int) override { return 0; }

private:
    static int resultFor(const std::map<int, int>& results, int profile)
    {
        const auto found = results.find(profile);
        return found == results.end() ? 1 : found->second;
    }

    EventLog& m_log;
    int m_tableSize;
};

class LoggedPrompts : public i18n::Prompts {
public:
    explicit LoggedPrompts(EventLog& log) : m_log(log) {}
    std::deque<bool> answers;

    void Show(std::string_view textKey, const std::vector<std::string>&) override
    {
        m_log.push_back("show " + std::string(textKey));
    }
    bool Ask(std::string_view textKey, const std::vector<std::string>&) override
    {
        m_log.push_back("ask " + std::string(textKey));
        if (answers.empty())
            return false;
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }

private:
    EventLog& m_log;
};

class TableTexts : public i18n::TextSource {
public:
    std::map<std::string, std::string, std::less<>> texts{{"MACRO_NEW_PREFIX", "Macro "}};
    std::string Lookup(i18n::TextSection, std::string_view key) const override
    {
        const auto found = texts.find(key);
        return found == texts.end() ? std::string(i18n::kMissingText) : found->second;
    }
};

// Entries of the log that name one of the given commands or messages, in order.
inline EventLog Filtered(const EventLog& log, std::initializer_list<std::string_view> prefixes)
{
    EventLog out;
    for (const std::string& entry : log)
        for (std::string_view prefix : prefixes)
            if (entry.rfind(prefix, 0) == 0) {
                out.push_back(entry);
                break;
            }
    return out;
}

// Pieces of a profile file at their fixed places, written out here so that tests read the file as the format
// defines it rather than as the serialiser sees it: 32-byte file header, 32-byte table header, 2048 records of
// 16 bytes (512 per profile), then the macro records of 32 512 bytes.
inline constexpr std::size_t kFileRecordsAt = 64;
inline constexpr std::size_t kFileMacrosAt = 32832;
inline constexpr std::size_t kFileMacroSize = 32512;

inline std::vector<std::uint8_t> BytesAt(std::span<const std::uint8_t> file, std::size_t offset, std::size_t count)
{
    if (offset > file.size() || count > file.size() - offset)
        return {};
    return {file.begin() + static_cast<std::ptrdiff_t>(offset),
            file.begin() + static_cast<std::ptrdiff_t>(offset + count)};
}

// The 16 bytes of the record of (profile, slot).
inline std::vector<std::uint8_t> FileRecord(std::span<const std::uint8_t> file, std::size_t profile, std::size_t slot)
{
    return BytesAt(file, kFileRecordsAt + 16 * (512 * profile + slot), 16);
}

// A record's 16 bytes from kind, aux and value (light flag and reserved word zero).
inline std::vector<std::uint8_t> RecordBytes(std::uint16_t kind, std::uint16_t aux, std::uint32_t value)
{
    std::vector<std::uint8_t> bytes(16, 0);
    for (unsigned i = 0; i < 2; ++i) {
        bytes[i] = std::uint8_t(kind >> 8 * i);
        bytes[2 + i] = std::uint8_t(aux >> 8 * i);
    }
    for (unsigned i = 0; i < 4; ++i)
        bytes[4 + i] = std::uint8_t(value >> 8 * i);
    return bytes;
}

} // namespace keyvane::model::testing
