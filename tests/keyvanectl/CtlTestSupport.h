#pragma once

#include "emulator/Emulator.h"
#include "keyvanectl/Cli.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace keyvane::ctl::test {

// A private KEYVANE_HID_ROOT for one test, removed afterwards.
class EmulatedRoot {
public:
    EmulatedRoot()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "kvctl-XXXXXX").string();
        m_path = mkdtemp(pattern.data());
        setenv("KEYVANE_HID_ROOT", m_path.c_str(), 1);
        // The user's own files stay out of reach: per-user data and settings live in the test's folder, and the
        // language files come from the source tree.
        setenv("XDG_DATA_HOME", (m_path / "data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (m_path / "config").c_str(), 1);
        setenv("KEYVANE_DATA_DIR", KEYVANE_SOURCE_DIR "/data", 1);
        setenv("LC_ALL", "en_US.UTF-8", 1);
    }
    ~EmulatedRoot()
    {
        for (const char* name : {"KEYVANE_HID_ROOT", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "KEYVANE_DATA_DIR", "LC_ALL"}) {
            unsetenv(name);
        }
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    const std::filesystem::path& Path() const { return m_path; }
    std::filesystem::path UserDataFolder() const { return m_path / "data" / "TALVOR VEDIDA KX7ULTRA"; }

    emulator::EmulatorOptions Options(emulator::Model model, std::string name = "kx7", bool shared = false) const
    {
        emulator::EmulatorOptions options;
        options.root = m_path;
        options.model = model;
        options.name = std::move(name);
        options.sharedNode = shared;
        return options;
    }

private:
    std::filesystem::path m_path;
};

struct CtlRun {
    int status;
    std::string out;
    std::string err;
};

inline CtlRun RunCtl(const std::vector<std::string>& args)
{
    std::ostringstream out, err;
    const int status = RunKeyvanectl(args, out, err);
    return {status, out.str(), err.str()};
}

} // namespace keyvane::ctl::test
