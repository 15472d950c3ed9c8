/*
 * Test doubles for the lighting code. RecordingLink takes the place of the keyboard's command
 * link: it logs each command as a Call and serves reads from an in-memory lighting area that
 * writes also update. The Call builders make expected entries to compare against that log.
 * RecordingLights keeps the last state of each button, TableTexts answers mode names from a map,
 * ScriptedRandom feeds fixed numbers to the preview engine, and TempFolder gives a test its own
 * scratch directory.
 */
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <vector>

#include <unistd.h>

#include "device/CommandLink.h"
#include "device/CommandProtocol.h"
#include "i18n/TextSource.h"
#include "lighting/KeyLights.h"
#include "lighting/PreviewRandom.h"

namespace keyvane::lighting::testing {

// One command as the keyboard would receive it.
struct Call {
    std::string command; // Begin, End, ReadDeviceInfo, ReadLightingBytes, WriteLightingBytes, WriteKeyColours
    int length = 0;
    int address = 0; // lighting address, or key index for WriteKeyColours
    std::vector<std::uint8_t> data;

    // Defaulted equality compares all four fields, data included, so an expected call from
    // WriteLighting matches only a write of the same bytes at the same address.
    bool operator==(const Call&) const = default;
};

inline Call Begin()
{
    return {"Begin", 0, 0, {}};
}
inline Call End()
{
    return {"End", 0, 0, {}};
}
inline Call WriteLighting(int address, std::vector<std::uint8_t> data)
{
    // The length is taken from the data, so expectations agree with RecordingLink, which records
    // data.size() as the length of each write.
    const int length = static_cast<int>(data.size());
    return {"WriteLightingBytes", length, address, std::move(data)};
}
inline Call WriteKeys(int keyIndex, std::vector<std::uint8_t> data)
{
    const int length = static_cast<int>(data.size());
    return {"WriteKeyColours", length, keyIndex, std::move(data)};
}

// Records every command; reads answer from `info` and `lighting` (the keyboard's lighting area). The key-table
// and macro commands are not the lighting code's: they fail and are recorded so that a stray one shows.
class RecordingLink : public device::CommandLink {
public:
    // Kept in arrival order; failed reads and the rejected key-table and macro commands are logged
    // here too.
    std::vector<Call> calls;
    device::DeviceInfoBlock info{};
    // Answers ReadLightingBytes and is updated by WriteLightingBytes, so a test can preload bytes
    // and also see what the code under test wrote back.
    std::array<std::uint8_t, 256> lighting{};
    // Setting either result to a failure code makes the matching read return it and leave the
    // caller's buffer untouched; the call is still recorded.
    int infoResult = device::kResultSuccess;
    int readResult = device::kResultSuccess;

    bool IsConnected() const override { return true; }
    int KeyCount() const override { return 126; }
    int KeyTableSize() const override { return 378; }

    int Begin() override { return record({"Begin", 0, 0, {}}); }
    int End() override { return record({"End", 0, 0, {}}); }
    int ReadDeviceInfo(device::DeviceInfoBlock& out) override
    {
        // Recorded before the outcome is known, always with length 44.
        calls.push_back({"ReadDeviceInfo", 44, 0, {}});
        if (infoResult == device::kResultSuccess)
            out = info;
        return infoResult;
    }
    int WriteDeviceInfo(const device::DeviceInfoBlock&) override { return unexpected("WriteDeviceInfo"); }
    int ReadLightingBytes(std::span<std::uint8_t, 56> out, int length, int address) override
    {
        calls.push_back({"ReadLightingBytes", length, address, {}});
        if (readResult == device::kResultSuccess)
            std::copy_n(lighting.begin() + address, out.size(), out.begin());
        return readResult;
    }
    int WriteLightingBytes(std::span<const std::uint8_t> data, int address) override
    {
        // The bytes land in the lighting area before the call is recorded, so a later
        // ReadLightingBytes returns them.
        std::copy(data.begin(), data.end(), lighting.begin() + address);
        return record({"WriteLightingBytes", static_cast<int>(data.size()), address, {data.begin(), data.end()}});
    }
    int ReadKeyTable(std::span<std::uint8_t>, int) override { return unexpected("ReadKeyTable"); }
    int WriteKeyTable(std::span<const std::uint8_t>, int) override { return unexpected("WriteKeyTable"); }
    int ReadMacroArea(std::span<std::uint8_t>) override { return unexpected("ReadMacroArea"); }
    int WriteMacroArea(std::span<const std::uint8_t>) override { return unexpected("WriteMacroArea"); }
    int ReadDefaultKeyTable(std::span<std::uint8_t>) override { return unexpected("ReadDefaultKeyTable"); }
    int WriteKeyColours(std::span<const std::uint8_t> data, int keyIndex) override
    {
        return record({"WriteKeyColours", static_cast<int>(data.size()), keyIndex, {data.begin(), data.end()}});
    }

    // The calls whose command is `command`.
    std::vector<Call> Only(const std::string& command) const
    {
        // Keeps the original order, so a test can compare the filtered list directly with a vector
        // of expected Calls.
        std::vector<Call> out;
        for (const Call& c : calls)
            if (c.command == command)
                out.push_back(c);
        return out;
    }

private:
    int record(Call call)
    {
        calls.push_back(std::move(call));
        return device::kResultSuccess;
    }
    // Returns kResultNoDevice so the caller sees a failure, while the entry in calls, with zero
    // length and address, shows which command was tried.
    int unexpected(std::string command)
    {
        calls.push_back({std::move(command), 0, 0, {}});
        return device::kResultNoDevice;
    }
};

// Remembers the last state of each button.
class RecordingLights : public KeyLights {
public:
    struct Light {
        bool on = false;
        Colour colour = 0;
    };
    // Keyed by control; each call overwrites the entry, so only the latest show or clear is
    // visible, while the two counters total every call.
    std::map<int, Light> lights;
    int showCount = 0;
    int clearCount = 0;

    void ShowColour(int control, Colour c) override
    {
        lights[control] = {true, c};
        ++showCount;
    }
    void ClearLight(int control) override
    {
        lights[control] = {false, 0};
        ++clearCount;
    }
};

class TableTexts : public i18n::TextSource {
public:
    std::map<std::string, std::string> modes;
    // Only the Mode section is served from modes; any other section, or a key not in the map,
    // yields kMissingText.
    std::string Lookup(i18n::TextSection section, std::string_view key) const override
    {
        if (section == i18n::TextSection::Mode) {
            auto it = modes.find(std::string(key));
            if (it != modes.end())
                return it->second;
        }
        return std::string(i18n::kMissingText);
    }
};

// Returns the given numbers in turn (repeating the last), counting re-seeds.
class ScriptedRandom : public PreviewRandom {
public:
    std::vector<int> values{0};
    std::size_t next = 0;
    int reseeds = 0;
    void Reseed() override { ++reseeds; }
    int Next() override
    {
        // The index is capped at the last element, so values {300, 510, 7} give 300, 510, 7, 7 and
        // so on. next keeps counting past the end, which lets tests check how many numbers were
        // drawn. values must not be empty.
        const int v = values[std::min(next, values.size() - 1)];
        ++next;
        return v;
    }
};

// A fresh folder under the system's temporary folder, removed afterwards.
class TempFolder {
public:
    TempFolder()
    {
        // The process id plus this per-process counter give each folder a distinct name across
        // concurrent test processes and across folders within one process.
        static int counter = 0;
        m_path = std::filesystem::temp_directory_path() /
                 ("kv-lighting-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
        // Clears anything left under the same name by an earlier run whose process id was reused.
        std::filesystem::remove_all(m_path);
        std::filesystem::create_directories(m_path);
    }
    ~TempFolder()
    {
        // The error_code overload keeps the destructor from throwing if removal fails.
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

} // namespace keyvane::lighting::testing
