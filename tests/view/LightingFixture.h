/*
 * Builds, in one constructor, every object the lighting tests drive, in an order each step depends
 * on. The temporary folder and the emulator rooted in it come first, then the device connection,
 * the command link and the working config over it, then the window with its buttons, and last the
 * view, controller, user lighting and panel that hold references to what came before. Members are
 * destroyed in reverse declaration order, so the folder outlives everything and the window
 * outlives the view and panel that use its buttons. Tests construct a fixture, call Load(), then
 * reach buttons by id through Button() and panel controls by layout key through Control().
 */
#pragma once

// The lighting part of the main window on its own: an emulated keyboard reached through the real device channel,
// a skinned window laid out from the built Skins/Main.ini with the key buttons, G-keys, Fn, the report-rate
// buttons and the switch the main window would make, and the keyboard view, lighting controller, per-key colours
// and lighting panel over them. Settings and user colour files live in a temporary folder.

#include "TestPaths.h"
#include "device/CommandProtocol.h"
#include "device/DeviceChannel.h"
#include "device/KeyboardFinder.h"
#include "emulator/Emulator.h"
#include "i18n/LanguageFile.h"
#include "lighting/LightingController.h"
#include "lighting/UserLighting.h"
#include "model/KeyButtons.h"
#include "model/SkinControls.h"
#include "model/WorkingConfig.h"
#include "skin/ImageButton.h"
#include "skin/SkinnedDialog.h"
#include "view/KeyboardView.h"
#include "view/LightingPanelView.h"

#include <QString>
#include <QTemporaryDir>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace keyvane::view::testing {

// Resolves a file under the test source tree's data folder; the language files and the user colour
// template are read from there.
inline std::filesystem::path SourceData(const std::string& name)
{
    return std::filesystem::path(keyvane::TestSourceDir()) / "data" / name;
}

// The skin layout is taken from the build folder, not the source tree.
inline QString MainSkin()
{
    return QString::fromStdString((std::filesystem::path(keyvane::TestBinDir()) / "Skins" / "Main.ini").string());
}

struct LightingFixture {
    QTemporaryDir folder;
    std::unique_ptr<emulator::Emulator> keyboard;
    device::DeviceChannel channel;
    // Holds a reference to channel, which is declared earlier and so outlives it; config in turn
    // keeps a raw pointer to the link.
    std::unique_ptr<device::ChannelCommandLink> link;
    // Result of the connect attempt; construction goes on even when it fails, so tests that need
    // the keyboard check it.
    bool connected = false;
    i18n::LanguageFile texts;
    std::unique_ptr<model::WorkingConfig> config;

    skin::SkinnedDialog window;
    // Raw pointers to buttons owned by window as their Qt parent, keyed by control id.
    std::map<int, skin::ImageButton*> buttons;
    std::unique_ptr<KeyboardView> keys;
    std::unique_ptr<lighting::LightingController> controller;
    std::unique_ptr<lighting::UserLighting> user;
    std::unique_ptr<LightingPanelView> panel;
    // Read by the panel's permission callback each time it asks; true makes the panel refuse to
    // turn the lighting view on.
    bool refuseLightingView = false;

    // An empty mode list leaves the emulator's own mode list in place.
    explicit LightingFixture(const char* language = "Lang0409.ini", std::vector<uint8_t> modes = {})
        : texts(SourceData(language))
    {
        const std::filesystem::path root = folder.path().toStdString();
        std::filesystem::create_directories(root / "hid");
        // The variable is set, overwriting any earlier value, to the same folder the emulator gets
        // as its root, before the keyboard is plugged and connected; the destructor removes it.
        setenv("KEYVANE_HID_ROOT", (root / "hid").c_str(), 1);
        emulator::EmulatorOptions options;
        options.root = root / "hid";
        keyboard = std::make_unique<emulator::Emulator>(options);
        if (!modes.empty())
            keyboard->SetModeList(modes);
        keyboard->Plug();
        connected = device::ConnectFirstKeyboard(channel);
        link = std::make_unique<device::ChannelCommandLink>(channel);
        config = std::make_unique<model::WorkingConfig>(link.get());
        // The discarded CurrentProfile() call is kept for its effect: it fills the cached profile
        // that CachedProfile() and Load() read later, which is 0 right after construction.
        config->InstallEmptyConfig();
        (void)config->CurrentProfile();

        window.SetLayoutFile(MainSkin());
        window.LoadSkin();
        // main_normal.jpg serves as both the first and the fourth state picture.
        const skin::StatePictures pictures{window.SkinPicture("main_normal.jpg"), window.SkinPicture("main_over.jpg"),
                                           window.SkinPicture("main_down.jpg"), window.SkinPicture("main_normal.jpg"),
                                           window.SkinPicture("main_disable.jpg")};
        // Each button is parented to window, which deletes it; a repeated id would replace the
        // earlier map entry.
        auto add = [&](int id, const std::string& key) {
            auto* button = new skin::ImageButton(&window);
            button->setObjectName(QString::fromStdString(key));
            button->setFocusPolicy(Qt::NoFocus);
            window.PlaceAndSkin(button, key, pictures);
            buttons[id] = button;
        };
        for (const model::KeyButton& key : model::KeyButtonTable())
            add(key.control, model::KeyLayoutKey(key.key));
        // G-key layout keys count from 1 while kGKeys counts from 0, so kGKeys[0] is placed by
        // GKeyLayoutKey(1).
        for (std::size_t g = 0; g < model::main_window::kGKeys.size(); ++g)
            add(model::main_window::kGKeys[g], model::GKeyLayoutKey(static_cast<int>(g + 1)));
        add(model::main_window::kFn, std::string(model::main_window::kFnKey));
        for (const model::SkinControl& control : model::main_window::kButtons)
            add(control.id, std::string(control.layoutKey));

        // Unlike Button(), which throws for an unknown id, this lookup returns nullptr; the view
        // and the panel each get a copy of it.
        auto lookup = [this](int id) -> skin::ImageButton* {
            const auto found = buttons.find(id);
            return found != buttons.end() ? found->second : nullptr;
        };
        keys = std::make_unique<KeyboardView>(lookup, *config, texts);
        keys->SetColourStatePictures(window.SkinPicture("main_color0.jpg"), window.SkinPicture("main_color1.jpg"));
        // Lighting settings go to wskb.ini in the temporary folder, where the panel tests read
        // back the lighting-view flag.
        controller = std::make_unique<lighting::LightingController>(*link, texts, *keys, root / "wskb.ini");
        user = std::make_unique<lighting::UserLighting>(
            *link, *keys, controller->State(),
            lighting::UserLightingPaths{root / "UserDengColor_", SourceData("Skins/UserDengColor_3.userd")});
        // Attached only after both exist, since UserLighting is built from the controller's state.
        controller->AttachUserLighting(user.get());
        // Profiles 0 to 2 each get their own copy of the template before anything loads user
        // modes.
        for (int p = 0; p < 3; ++p)
            lighting::CopyUserTemplate(SourceData("Skins/UserDengColor_3.userd"),
                                       lighting::UserFilePath(root / "UserDengColor_", p));
        panel = std::make_unique<LightingPanelView>(
            window, LightingPanelView::Services{*controller, user.get(), *keys, texts, lookup,
                                                [this] { return !refuseLightingView; }});
        panel->LoadPictures();
    }

    // The panel goes first, the channel's command interface is closed while the emulated keyboard
    // still exists, and only then is the emulator destroyed and the variable cleared.
    ~LightingFixture()
    {
        panel.reset();
        channel.CommandInterface().Close();
        keyboard.reset();
        unsetenv("KEYVANE_HID_ROOT");
    }

    // What the window does when the keyboard is set up: load, show, user modes.
    void Load()
    {
        // The controller works on the profile the config cached at construction.
        controller->SetCurrentProfile(config->CachedProfile());
        controller->LoadFromKeyboard();
        // The user-mode list is filled and applied only when the keyboard offers the user mode.
        if (controller->State().OffersMode(lighting::kUserMode)) {
            user->FillUserModeList();
            user->ApplyUserMode();
        }
        controller->ShowState();
        panel->Show();
    }

    // std::map::at throws std::out_of_range for an id that has no button.
    skin::ImageButton* Button(int id) const { return buttons.at(id); }

    template <typename T = QWidget> T* Control(std::string_view key) const
    {
        // Returns nullptr when the panel has no control for the key or the control is not a T.
        return qobject_cast<T*>(panel->Control(key));
    }
};

} // namespace keyvane::view::testing
