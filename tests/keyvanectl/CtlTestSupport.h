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
    }
    ~EmulatedRoot()
    {
        unsetenv("KEYVANE_HID_ROOT");
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    const std::filesystem::path& Path() const { return m_path; }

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
