/*
 * Works out where the program's files live on Linux. PathEnvironment::FromProcess gathers the
 * executable path from /proc/self/exe, HOME (or the account's home from the password database),
 * the XDG data and config variables and a KEYVANE_DATA_DIR override, and PathTable turns that
 * snapshot into fixed paths. Shared data such as help and skins comes from the first match among
 * the override, the program's own folder, a share/keyvane folder beside it, or the install prefix.
 * Per-user files go under the XDG data and config folders and stay empty paths when neither those
 * nor an absolute home are known.
 */
#include "storage/PathTable.h"

#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <vector>

#include <pwd.h>
#include <unistd.h>

#ifndef KEYVANE_INSTALL_PREFIX
// Used for the last data-folder fallback when the build defines no prefix.
#define KEYVANE_INSTALL_PREFIX "/usr/local"
#endif

namespace keyvane::storage {

namespace {

std::string environmentValue(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

std::string accountHome()
{
    // sysconf can return -1 when it knows no limit; the buffer then gets 16384 bytes.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* result = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result != nullptr &&
        result->pw_dir != nullptr) {
        return result->pw_dir;
    }
    // Any failure, including no entry for the effective user, gives an empty home.
    return {};
}

// An XDG base folder: the variable when it holds an absolute path (relative ones are to be ignored), otherwise
// the fallback under the home folder; empty when neither is known.
std::filesystem::path baseFolder(const std::string& variable, const std::string& home, const char* fallback)
{
    if (!variable.empty() && std::filesystem::path(variable).is_absolute()) {
        return variable;
    }
    if (!home.empty() && std::filesystem::path(home).is_absolute()) {
        return std::filesystem::path(home) / fallback;
    }
    return {};
}

// Appends without a separator, unlike operator/: a prefix ending in UserDengColor_ plus "3.userd"
// gives UserDengColor_3.userd.
std::filesystem::path withSuffix(const std::filesystem::path& prefix, std::string_view suffix)
{
    std::filesystem::path result = prefix;
    result += suffix;
    return result;
}

} // namespace

PathEnvironment PathEnvironment::FromProcess()
{
    PathEnvironment environment;
    std::error_code error;
    // On failure the error is ignored and the path stays empty, which leaves the program folder
    // empty and skips the two folder probes below.
    environment.executable = std::filesystem::read_symlink("/proc/self/exe", error);
    environment.home = environmentValue("HOME");
    // An unset or empty HOME falls back to the password database.
    if (environment.home.empty()) {
        environment.home = accountHome();
    }
    environment.xdgDataHome = environmentValue("XDG_DATA_HOME");
    environment.xdgConfigHome = environmentValue("XDG_CONFIG_HOME");
    environment.dataFolderOverride = environmentValue("KEYVANE_DATA_DIR");
    return environment;
}

PathTable::PathTable(const PathEnvironment& environment)
{
    m_executableName = environment.executable.filename();
    m_programFolder = environment.executable.parent_path();

    std::error_code error;
    if (!environment.dataFolderOverride.empty()) {
        m_dataFolder = environment.dataFolderOverride;
    } else if (!m_programFolder.empty() && std::filesystem::is_directory(m_programFolder / "Skins", error)) {
        m_dataFolder = m_programFolder;
    } else if (const std::filesystem::path beside = m_programFolder.parent_path() / "share" / "keyvane";
               !m_programFolder.empty() && std::filesystem::is_directory(beside / "Skins", error)) {
        // Installed under another prefix than the one the build was configured for (cmake --install --prefix).
        m_dataFolder = beside;
    } else {
        m_dataFolder = std::filesystem::path(KEYVANE_INSTALL_PREFIX) / "share" / "keyvane";
    }
    m_helpFolder = m_dataFolder / "Help";
    m_skinFolder = m_dataFolder / "Skins";
    m_mainSkinFile = m_skinFolder / "Main.ini";
    m_compositeSkinFile = m_skinFolder / "Composite.ini";
    m_colourTemplatePrefix = m_skinFolder / "UserDengColor_";
    // Stays empty when the executable's location is unknown, so it never becomes a relative path.
    m_agentExecutable = m_programFolder.empty() ? std::filesystem::path() : m_programFolder / "KeyAgent";

    const std::filesystem::path dataHome = baseFolder(environment.xdgDataHome, environment.home, ".local/share");
    // Without an absolute XDG_DATA_HOME or home, all four per-user paths stay empty.
    if (!dataHome.empty()) {
        m_userDataFolder = dataHome / kProductName;
        m_userSettingsFile = m_userDataFolder / "wskb.ini";
        m_userColourPrefix = m_userDataFolder / "UserDengColor_";
        m_profileFile = m_userDataFolder / "$Profile0";
    }
    const std::filesystem::path configHome = baseFolder(environment.xdgConfigHome, environment.home, ".config");
    if (!configHome.empty()) {
        m_applicationSettingsFile = configHome / kSettingsKeyName / (std::string(kProductName) + ".ini");
        m_productKeyFile = configHome / kProductName / "product.ini";
    }
}

std::filesystem::path PathTable::ColourTemplateFile(int number) const
{
    return withSuffix(m_colourTemplatePrefix, std::to_string(number) + ".userd");
}

std::filesystem::path PathTable::UserColourFile(int profile) const
{
    // The empty prefix check keeps an unknown user folder from yielding a bare relative file name.
    if (m_userColourPrefix.empty()) {
        return {};
    }
    return withSuffix(m_userColourPrefix, std::to_string(profile) + ".userd");
}

} // namespace keyvane::storage
