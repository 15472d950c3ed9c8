#pragma once

#include "TestPaths.h"
#include "emulator/Emulator.h"
#include "keyvanectl/Cli.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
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
        setenv("KEYVANE_DATA_DIR", keyvane::TestSourcePath("data").c_str(), 1);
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

inline std::vector<uint8_t> FileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteText(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// The rig of the commands that move whole configurations (backup, restore, export, import): an emulated keyboard
// of each model, plugged in a private root.
class KeyboardRig : public ::testing::TestWithParam<emulator::Model> {
protected:
    void SetUp() override { keyboard.Plug(); }

    // Whether the keyboard was sent key tables or the macro area since the request log was cleared.
    bool SentImages() const
    {
        const auto log = keyboard.RequestLog();
        return std::any_of(log.begin(), log.end(), [](const auto& r) { return r[3] == 0x08 || r[3] == 0x0A; });
    }
    // Whether anything that changes the keyboard was sent: device information, lighting, key tables, macro area,
    // key colours.
    bool ChangedTheKeyboard() const
    {
        const auto log = keyboard.RequestLog();
        return std::any_of(log.begin(), log.end(), [](const auto& r) {
            return r[3] == 0x04 || r[3] == 0x06 || r[3] == 0x08 || r[3] == 0x0A || r[3] == 0x11;
        });
    }

    EmulatedRoot root;
    emulator::Emulator keyboard{root.Options(GetParam())};
};

inline std::string ModelTestName(const ::testing::TestParamInfo<emulator::Model>& info)
{
    return info.param == emulator::Model::Kx7_0C45_7672 ? "Kx7_7672" : "Kx7_5063";
}

} // namespace keyvane::ctl::test
