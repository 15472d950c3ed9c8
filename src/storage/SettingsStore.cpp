/*
 * Keeps the program's small settings in two INI files: the per-key lighting switch in the user
 * settings file, and the values of section PROFILES in the application settings store. Every write
 * to the application store first creates that store's folder through ensureParentFolder, which
 * reports a failed creation to the write-failure listener. Writes to the user settings file create
 * no folder. The profile list is rewritten inside one Update call, which drops the old PROFILE
 * entries and sets the new ones.
 */
#include "storage/SettingsStore.h"
#include "storage/WriteFailures.h"

#include <cerrno>

#include <cstdio>
#include <string>

#include "storage/AtomicFile.h"

namespace keyvane::storage {

namespace {

// PROFILE followed by two or more digits, in any letter case: the names the profile list uses.
bool isProfileListKey(std::string_view key)
{
    constexpr std::string_view kPrefix = "PROFILE";
    // The prefix plus at least two digits is needed, so "PROFILE5" (8 characters) is refused and
    // "PROFILE05" (9) passes.
    if (key.size() < kPrefix.size() + 2) {
        return false;
    }
    for (std::size_t i = 0; i < kPrefix.size(); ++i) {
        const char c = key[i];
        // Only ASCII letters are upper-cased, so "profile01" also counts as a list key.
        if ((c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c) != kPrefix[i]) {
            return false;
        }
    }
    // Everything after the prefix must be a digit, so "PROFILE01x" is refused.
    return key.substr(kPrefix.size()).find_first_not_of("0123456789") == std::string_view::npos;
}

std::string profileListKey(std::size_t number)
{
    char name[32];
    // %02zu pads to two digits: 0 gives "PROFILE00", 12 gives "PROFILE12", and 123 gives
    // "PROFILE123", which isProfileListKey still recognises.
    std::snprintf(name, sizeof name, "PROFILE%02zu", number);
    return name;
}

// The application settings store may live in a folder of its own that nothing else creates.
bool ensureParentFolder(const std::filesystem::path& file)
{
    if (file.empty()) {
        return false;
    }
    // errno is cleared so a failure that sets no errno can be told apart and reported as ENOTDIR
    // below.
    errno = 0;
    if (CreatePrivateFolders(file.parent_path())) {
        return true;
    }
    const int reason = errno != 0 ? errno : ENOTDIR;
    ReportWriteFailure(file, std::error_code(reason, std::generic_category()));
    return false;
}

} // namespace

SettingsStore::SettingsStore(const PathTable& paths)
    : SettingsStore(paths.UserSettingsFile(), paths.ApplicationSettingsFile())
{}

SettingsStore::SettingsStore(std::filesystem::path userSettingsFile, std::filesystem::path applicationSettingsFile)
    : m_userSettings(std::move(userSettingsFile)), m_applicationSettings(std::move(applicationSettingsFile))
{}

bool SettingsStore::DengCheck() const
{
    // Any other stored text reads as off, and so does a missing value, which falls back to "0".
    return m_userSettings.GetString(kKeyColourSection, kDengCheckKey, "0") == "1";
}

bool SettingsStore::SetDengCheck(bool on)
{
    // The user data folder is created (and seeded) by its own step; creating it here would skip the seeding.
    return m_userSettings.WriteString(kKeyColourSection, kDengCheckKey, on ? "1" : "0");
}

int SettingsStore::Flip() const
{
    // Only a stored 1 gives 1, so a stored 2 or a missing value reads as 0.
    return m_applicationSettings.GetInt(kProfilesSection, kFlipKey, 0) == 1 ? 1 : 0;
}

bool SettingsStore::SetFlip(int value)
{
    // Every value except 1 is written as "0".
    return writeApplicationSetting(kFlipKey, value == 1 ? "1" : "0");
}

int SettingsStore::ReadRecordDelay(std::string_view valueName)
{
    // The normalised value is written back, but that write's result is not checked; the value read
    // is returned either way.
    const int value = m_applicationSettings.GetInt(kProfilesSection, valueName, 0) == 1 ? 1 : 0;
    writeApplicationSetting(valueName, value == 1 ? "1" : "0");
    return value;
}

int SettingsStore::ToggleRecordDelay(std::string_view valueName)
{
    // The stored value is inverted: 1 becomes 0, while 0, 5 or a missing value becomes 1.
    const int value = m_applicationSettings.GetInt(kProfilesSection, valueName, 0) == 1 ? 0 : 1;
    writeApplicationSetting(valueName, value == 1 ? "1" : "0");
    return value;
}

bool SettingsStore::WriteProfileList(const std::vector<std::filesystem::path>& rowFiles)
{
    // The store's folder must exist before Update can write the file; a failure has already been
    // reported by ensureParentFolder.
    if (!ensureParentFolder(m_applicationSettings.Path())) {
        return false;
    }
    return m_applicationSettings.Update([&](IniDocument& document) {
        // Removing every existing list key first means that writing two rows after five leaves no
        // PROFILE03 to PROFILE05 behind.
        for (const std::string& key : document.Keys(kProfilesSection)) {
            if (isProfileListKey(key)) {
                document.Set(kProfilesSection, key, std::nullopt);
            }
        }
        // PROFILE00 holds the row count, and the rows follow from PROFILE01.
        if (!document.Set(kProfilesSection, profileListKey(0), std::to_string(rowFiles.size()))) {
            return false;
        }
        for (std::size_t row = 0; row < rowFiles.size(); ++row) {
            const std::filesystem::path& file = rowFiles[row];
            // The extension is replaced: "/home/u/a.cfg" gives "/home/u/a.kvp", and a bare "x"
            // gives "x.kvp".
            const std::string value = (file.parent_path() / file.stem()).string() + ".kvp";
            // A path with a line break cannot be stored; the whole list is then left as it was.
            if (!document.Set(kProfilesSection, profileListKey(row + 1), value)) {
                return false;
            }
        }
        return true;
    });
}

bool SettingsStore::writeApplicationSetting(std::string_view key, std::string_view value)
{
    // The short-circuit means nothing is written when the folder could not be created.
    return ensureParentFolder(m_applicationSettings.Path()) &&
           m_applicationSettings.WriteString(kProfilesSection, key, value);
}

} // namespace keyvane::storage
