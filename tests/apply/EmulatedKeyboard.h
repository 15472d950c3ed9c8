/*
 * Builds a throwaway test rig in a private temporary folder with hid and user subfolders, with
 * KEYVANE_HID_ROOT pointing at the hid folder and an emulator of the chosen model plugged in
 * there. With Connection::Now the channel is connected through ConnectFirstKeyboard. The channel
 * is then wrapped in a ChannelCommandLink, which is handed to the working config before that
 * config installs an empty configuration. A DeviceImageContext is built over the config, link,
 * defaults, prompts and texts and a $Profile0 path. The destructor closes the command interface,
 * drops the emulator, unsets the variable and deletes the folder.
 */
#pragma once

// One emulated keyboard in a private KEYVANE_HID_ROOT, connected through the real device channel (or left for a
// presence monitor to find), with the working configuration, the keyboard defaults and a profile file in a private
// folder.

#include "device/CommandProtocol.h"
#include "device/DeviceChannel.h"
#include "device/KeyboardFinder.h"
#include "emulator/Emulator.h"
#include "model/DeviceImageContext.h"
#include "model/ImageFakes.h"
#include "device/KeyboardDefaults.h"
#include "model/WorkingConfig.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace keyvane::model::testing {

class EmulatedKeyboard {
public:
    enum class Connection { Now, Later };

    explicit EmulatedKeyboard(emulator::Model model = emulator::Model::Kx7_0C45_7672,
                              Connection connection = Connection::Now)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "kv-images-XXXXXX").string();
        // mkdtemp fills the trailing XXXXXX in place, so pattern becomes the created folder's
        // path; with no folder to work in, the fixture aborts.
        if (mkdtemp(pattern.data()) == nullptr)
            std::abort();
        root = pattern;
        std::filesystem::create_directories(root / "hid");
        std::filesystem::create_directories(root / "user");
        setenv("KEYVANE_HID_ROOT", (root / "hid").c_str(), 1);
        emulator::EmulatorOptions options;
        options.root = root / "hid";
        options.model = model;
        keyboard = std::make_unique<emulator::Emulator>(options);
        keyboard->Plug();
        if (connection == Connection::Now)
            connected = device::ConnectFirstKeyboard(channel);
        link = std::make_unique<device::ChannelCommandLink>(channel);
        config.SetCommandLink(link.get());
        config.InstallEmptyConfig();
        context = std::make_unique<DeviceImageContext>(
            DeviceImageContext{config, *link, defaults, prompts, texts, root / "user" / "$Profile0", {}, {}});
    }
    ~EmulatedKeyboard()
    {
        channel.CommandInterface().Close();
        keyboard.reset();
        unsetenv("KEYVANE_HID_ROOT");
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }

    std::filesystem::path root;
    std::unique_ptr<emulator::Emulator> keyboard;
    device::DeviceChannel channel;
    bool connected = false;
    std::unique_ptr<device::ChannelCommandLink> link;
    EventLog log;
    LoggedPrompts prompts{log};
    TableTexts texts;
    device::KeyboardDefaults defaults;
    WorkingConfig config;
    // Declared last, so it is destroyed before the config, link, defaults, prompts and texts it
    // was built from.
    std::unique_ptr<DeviceImageContext> context;
};

} // namespace keyvane::model::testing
