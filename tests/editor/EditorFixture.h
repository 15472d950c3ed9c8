#pragma once

// One editor over a working configuration of its own: the generated skins and the shipped English texts, a
// keyboard link that reports profile 0, settings in a temporary folder and prompts that record what they asked.

#include "TestPaths.h"
#include "device/CommandLink.h"
#include "editor/CompositeEditor.h"
#include "i18n/LanguageFile.h"
#include "macros/MacroFakes.h"
#include "model/MacroRecord.h"
#include "model/WorkingConfig.h"
#include "storage/PathTable.h"
#include "storage/SettingsStore.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QWidget>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace keyvane::editor::testing {

// Answers the device-information read with an active profile; every other command fails.
class ProfileLink : public device::CommandLink {
public:
    int profile = 0;

    bool IsConnected() const override { return true; }
    int KeyCount() const override { return 126; }
    int KeyTableSize() const override { return 378; }
    int Begin() override { return 0; }
    int End() override { return 0; }
    int ReadDeviceInfo(device::DeviceInfoBlock& block) override
    {
        block = {};
        device::SetActiveProfileOf(block, profile);
        return 1;
    }
    int WriteDeviceInfo(const device::DeviceInfoBlock&) override { return 0; }
    int ReadLightingBytes(std::span<uint8_t, 56>, int, int) override { return 0; }
    int WriteLightingBytes(std::span<const uint8_t>, int) override { return 0; }
    int ReadKeyTable(std::span<uint8_t>, int) override { return 0; }
    int WriteKeyTable(std::span<const uint8_t>, int) override { return 0; }
    int ReadMacroArea(std::span<uint8_t>) override { return 0; }
    int WriteMacroArea(std::span<const uint8_t>) override { return 0; }
    int ReadDefaultKeyTable(std::span<uint8_t>) override { return 0; }
    int WriteKeyColours(std::span<const uint8_t>, int) override { return 0; }
};

inline std::filesystem::path SourceData(const char* name)
{
    return std::filesystem::path(keyvane::TestSourceDir()) / "data" / name;
}

inline storage::PathEnvironment Environment(const std::string& home)
{
    storage::PathEnvironment environment;
    environment.executable = std::filesystem::path(keyvane::TestBinDir()) / "keyvane";
    environment.home = home;
    environment.dataFolderOverride = keyvane::TestBinDir(); // the skins the build painted
    return environment;
}

// Native scan code (as X11 and Wayland report it) of a Linux key code.
constexpr unsigned Native(unsigned evdev)
{
    return evdev + 8;
}

// A widget that counts the key events that reach it (those the editor did not swallow).
class KeyProbe : public QWidget {
public:
    int received = 0;

protected:
    void keyPressEvent(QKeyEvent*) override { ++received; }
    void keyReleaseEvent(QKeyEvent*) override { ++received; }
};

struct EditorFixture {
    QTemporaryDir home;
    storage::PathTable paths{Environment(home.path().toStdString())};
    i18n::LanguageFile texts;
    macros::testing::ScriptedPrompts prompts;
    ProfileLink link;
    model::WorkingConfig config{&link};
    storage::SettingsStore settings{paths};
    std::uint64_t capacity = 0;
    std::unique_ptr<CompositeEditor> editor;

    explicit EditorFixture(const char* language = "Lang0409.ini") : texts(SourceData(language))
    {
        config.InstallEmptyConfig();
        editor = std::make_unique<CompositeEditor>(
            CompositeEditor::Services{paths, texts, prompts, config, settings, [this] { return capacity; }});
    }

    // A library of macros with these ids, named "M<id>", with `steps` steps each.
    void InstallMacros(const std::vector<std::uint16_t>& ids, std::size_t steps = 0)
    {
        std::vector<model::MacroRecord> library;
        for (std::uint16_t id : ids) {
            const std::string name = "M" + std::to_string(id);
            model::MacroRecord macro = model::NewMacroRecord(std::u16string(name.begin(), name.end()), id);
            macro.fresh = 0;
            macro.actionCount = static_cast<std::uint16_t>(steps);
            for (std::size_t i = 0; i < steps; ++i)
                macro.actions[i] = {10, 0x01E, static_cast<std::uint16_t>(i % 2)};
            library.push_back(macro);
        }
        config.InstallMacros(std::move(library));
    }

    std::vector<std::uint16_t> LibraryIds() const
    {
        std::lock_guard lock(config.ModelLock());
        std::vector<std::uint16_t> ids;
        for (const model::MacroRecord& macro : config.Macros())
            ids.push_back(macro.id);
        return ids;
    }

    model::KeyAssignment Record(model::KeySlot slot) const { return config.AssignmentAt(link.profile, slot); }

    void SetRecord(model::KeySlot slot, model::KeyAssignment record)
    {
        config.SetAssignment(link.profile, slot, record);
    }

    // A key event as the window system delivers it, sent to `target`.
    static void SendKey(QObject* target, unsigned evdev, bool release, bool autoRepeat = false)
    {
        QKeyEvent event(release ? QEvent::KeyRelease : QEvent::KeyPress, 0, Qt::NoModifier, Native(evdev), 0, 0,
                        QString(), autoRepeat);
        QCoreApplication::sendEvent(target, &event);
    }
};

} // namespace keyvane::editor::testing
