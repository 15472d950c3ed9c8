#pragma once

// A private world for one desktop test: home, XDG folders, runtime folder and HID root in a fresh temporary
// folder, set in the environment for the test's lifetime, and an emulated keyboard that can be plugged there.

#include "app/Application.h"
#include "emulator/Emulator.h"
#include "storage/PathTable.h"

#include <QString>
#include <QStringList>

#include <filesystem>
#include <memory>
#include <string>

namespace keyvane::app::test {

class Sandbox {
public:
    Sandbox();
    ~Sandbox();
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    const std::filesystem::path& Root() const { return m_root; }
    std::filesystem::path HidRoot() const { return m_root / "hid"; }
    std::filesystem::path RuntimeFolder() const { return m_root / "run" / "keyvane"; }
    // The named events of this sandbox carry this prefix, so parallel tests never share them.
    std::string EventPrefix() const { return m_eventPrefix; }

    // Paths as the program beside the build's data would have them, with this sandbox's home.
    storage::PathEnvironment Environment(const std::filesystem::path& dataFolder = {}) const;

    // An application over this sandbox (not started).
    std::unique_ptr<Application> MakeApplication(const QStringList& arguments,
                                                 const std::filesystem::path& dataFolder = {}) const;

    // The emulated keyboard (plugged on request).
    emulator::Emulator& Keyboard();

    // Files left in the runtime folder, and semaphores of this sandbox's prefix left in /dev/shm.
    QStringList LeftoverInstanceFiles() const;
    QStringList LeftoverSemaphores() const;

private:
    std::filesystem::path m_root;
    std::string m_eventPrefix;
    std::unique_ptr<emulator::Emulator> m_keyboard;
};

// The built program, for tests that start a second instance.
QString ProgramPath();

// Before each desktop test: every message box is answered OK (and logged), and an earlier test's exit sequence,
// which ended "the event loop", no longer makes modal dialogs return at once.
void PrepareDesktopTest();

// Plugs the sandbox's keyboard and starts the program without switches; returns it once its window is shown with
// the keyboard's profile known, or nullptr when that does not happen within a few seconds.
std::unique_ptr<Application> StartWithKeyboardShown(Sandbox& sandbox);

} // namespace keyvane::app::test
