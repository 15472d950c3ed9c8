#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include "storage/IniFile.h"
#include "storage/PathTable.h"

namespace keyvane::storage {

// The program's small per-user settings: the per-key lighting switch in the user settings file, and the values
// of section PROFILES in the application settings store. Every write reaches its file at once; reads of
// missing values give the defaults and create nothing. Write failures are reported by the result only.
class SettingsStore {
public:
    explicit SettingsStore(const PathTable& paths);
    SettingsStore(std::filesystem::path userSettingsFile, std::filesystem::path applicationSettingsFile);

    // KEYCOLOR/DengCheck: on only when the stored text is "1"; written as "0" or "1".
    bool DengCheck() const;
    bool SetDengCheck(bool on);

    // PROFILES/Flip: 1 only when the stored number is 1; writing any value other than 0 or 1 stores 0.
    int Flip() const;
    bool SetFlip(int value);

    // The record-delay setting, kept under a value name the caller supplies (it differs per language).
    // ReadRecordDelay reads the stored number (missing reads 0), takes anything other than 0 and 1 as 0, writes
    // the result back and returns it. ToggleRecordDelay stores and returns 0 when the stored value was 1 and 1
    // otherwise.
    int ReadRecordDelay(std::string_view valueName);
    int ToggleRecordDelay(std::string_view valueName);

    // Replaces the profile manager's list: PROFILE00 = number of rows, PROFILE01, PROFILE02, ... = each row's
    // folder and file name without extension, followed by ".kvp". Entries of an earlier, longer list are removed.
    bool WriteProfileList(const std::vector<std::filesystem::path>& rowFiles);

    static constexpr std::string_view kKeyColourSection = "KEYCOLOR";
    static constexpr std::string_view kDengCheckKey = "DengCheck";
    static constexpr std::string_view kProfilesSection = "PROFILES";
    static constexpr std::string_view kFlipKey = "Flip";

private:
    bool writeApplicationSetting(std::string_view key, std::string_view value);

    IniFile m_userSettings;
    IniFile m_applicationSettings;
};

} // namespace keyvane::storage
