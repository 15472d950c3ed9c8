#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace keyvane::storage {

// The few process facts the path table is built from, so that tests can give their own.
struct PathEnvironment {
    std::filesystem::path executable; // full path of the running program
    std::string home;                 // the user's home folder
    std::string xdgDataHome;          // $XDG_DATA_HOME, empty when unset
    std::string xdgConfigHome;        // $XDG_CONFIG_HOME, empty when unset
    std::string dataFolderOverride;   // $KEYVANE_DATA_DIR, empty when unset

    // From /proc/self/exe and the environment; the home folder falls back to the account's when $HOME is unset.
    static PathEnvironment FromProcess();
};

// Every file and folder the program uses, built once at start.
//
// The data folder holds skins, language files and help: it is the program's own folder when that holds
// `Skins/` (running from a build or an unpacked archive), otherwise the installed `<prefix>/share/keyvane`;
// $KEYVANE_DATA_DIR, when set, wins over both. Per-user files live under the XDG data and config folders;
// when no home folder is known and no absolute XDG folder is given, the per-user paths are empty (and
// every write to them fails) rather than relative to the working folder.
class PathTable {
public:
    explicit PathTable(const PathEnvironment& environment);

    const std::filesystem::path& ExecutableName() const { return m_executableName; }
    const std::filesystem::path& ProgramFolder() const { return m_programFolder; }
    const std::filesystem::path& DataFolder() const { return m_dataFolder; }
    const std::filesystem::path& HelpFolder() const { return m_helpFolder; }
    const std::filesystem::path& SkinFolder() const { return m_skinFolder; }
    const std::filesystem::path& MainSkinFile() const { return m_mainSkinFile; }
    const std::filesystem::path& CompositeSkinFile() const { return m_compositeSkinFile; }
    // `Skins/UserDengColor_` in the data folder; a number and ".userd" complete it.
    const std::filesystem::path& ColourTemplatePrefix() const { return m_colourTemplatePrefix; }
    std::filesystem::path ColourTemplateFile(int number) const;
    const std::filesystem::path& AgentExecutable() const { return m_agentExecutable; }

    const std::filesystem::path& UserDataFolder() const { return m_userDataFolder; }
    const std::filesystem::path& UserSettingsFile() const { return m_userSettingsFile; }
    // `UserDengColor_` in the user data folder; a profile number and ".userd" complete it.
    const std::filesystem::path& UserColourPrefix() const { return m_userColourPrefix; }
    std::filesystem::path UserColourFile(int profile) const;
    const std::filesystem::path& ProfileFile() const { return m_profileFile; }

    // Per-user settings stores standing in for the registry keys.
    const std::filesystem::path& ApplicationSettingsFile() const { return m_applicationSettingsFile; }
    const std::filesystem::path& ProductKeyFile() const { return m_productKeyFile; }

    static constexpr const char* kProductName = "TALVOR VEDIDA KX7ULTRA";
    // The program's name as people read it: captions of its message boxes and windows.
    static constexpr const char* kDisplayName = "Keyvane";
    static constexpr const char* kSettingsKeyName = "Keyvane_Zenvik";

private:
    std::filesystem::path m_executableName;
    std::filesystem::path m_programFolder;
    std::filesystem::path m_dataFolder;
    std::filesystem::path m_helpFolder;
    std::filesystem::path m_skinFolder;
    std::filesystem::path m_mainSkinFile;
    std::filesystem::path m_compositeSkinFile;
    std::filesystem::path m_colourTemplatePrefix;
    std::filesystem::path m_agentExecutable;
    std::filesystem::path m_userDataFolder;
    std::filesystem::path m_userSettingsFile;
    std::filesystem::path m_userColourPrefix;
    std::filesystem::path m_profileFile;
    std::filesystem::path m_applicationSettingsFile;
    std::filesystem::path m_productKeyFile;
};

} // namespace keyvane::storage
