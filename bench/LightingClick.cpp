// How long a click on a lighting control takes to reach the keyboard: the lighting panel on a window laid out
// from the built skin, over an emulated keyboard behind the real device channel. A watcher thread polls the
// emulator's lighting area; the figure is the host time from the click to the moment the keyboard holds the new
// byte. The click itself returns later, after the transaction's End (sent 10 ms after it is built); that time is
// printed too. Run on the offscreen platform.

#include <QApplication>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <thread>
#include <vector>

#include "device/CommandProtocol.h"
#include "device/DeviceChannel.h"
#include "device/KeyboardFinder.h"
#include "emulator/Emulator.h"
#include "i18n/LanguageFile.h"
#include "lighting/LightingController.h"
#include "model/SkinControls.h"
#include "model/WorkingConfig.h"
#include "skin/ImageButton.h"
#include "skin/SkinnedDialog.h"
#include "view/KeyboardView.h"
#include "view/LightingPanelView.h"

#include <QTemporaryDir>

namespace {

using namespace keyvane;
using Clock = std::chrono::steady_clock;

constexpr int kClicks = 200;
constexpr double kLimitMs = 10.0;

double Milliseconds(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

double Percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir folder;
    const std::filesystem::path root = folder.path().toStdString();
    std::filesystem::create_directories(root / "hid");
    setenv("KEYVANE_HID_ROOT", (root / "hid").c_str(), 1);

    emulator::EmulatorOptions options;
    options.root = root / "hid";
    emulator::Emulator keyboard(options);
    keyboard.Plug();
    device::DeviceChannel channel;
    if (!device::ConnectFirstKeyboard(channel)) {
        std::fprintf(stderr, "the emulated keyboard was not found\n");
        return 1;
    }
    device::ChannelCommandLink link(channel);
    model::WorkingConfig config(&link);
    config.InstallEmptyConfig();
    const i18n::LanguageFile texts(std::filesystem::path(KEYVANE_BIN_DIR) / "Lang0409.ini");

    skin::SkinnedDialog window;
    window.SetLayoutFile(QString::fromStdString((std::filesystem::path(KEYVANE_BIN_DIR) / "Skins/Main.ini").string()));
    window.LoadSkin();
    std::map<int, skin::ImageButton*> buttons;
    for (const model::SkinControl& control : model::main_window::kButtons) {
        auto* button = new skin::ImageButton(&window);
        window.Place(button, control.layoutKey);
        buttons[control.id] = button;
    }
    auto lookup = [&buttons](int id) -> skin::ImageButton* {
        const auto found = buttons.find(id);
        return found != buttons.end() ? found->second : nullptr;
    };
    view::KeyboardView keys(lookup, config, texts);
    lighting::LightingController controller(link, texts, keys, root / "wskb.ini");
    view::LightingPanelView panel(window, {controller, nullptr, keys, texts, lookup, {}});
    panel.LoadPictures();
    controller.LoadFromKeyboard();
    controller.ShowState();
    panel.Show();

    std::vector<double> arrival;
    std::vector<double> whole;
    for (int i = 0; i < kClicks; ++i) {
        const int rate = 1 + i % 3; // never the rate already stored, so every click writes
        const auto wanted = static_cast<std::uint8_t>(rate);
        std::atomic<bool> seen{false};
        Clock::time_point reached{};
        const Clock::time_point start = Clock::now();
        std::thread watcher([&] {
            while (keyboard.LightingArea()[15] != wanted) {
                if (Clock::now() - start > std::chrono::seconds(2))
                    return;
                std::this_thread::yield(); // leave the cores to the program and the keyboard
            }
            reached = Clock::now();
            seen = true;
        });
        buttons.at(model::main_window::kReportRates[static_cast<std::size_t>(rate)])->click();
        const Clock::time_point returned = Clock::now();
        watcher.join();
        if (!seen) {
            std::fprintf(stderr, "click %d never reached the keyboard\n", i);
            return 1;
        }
        arrival.push_back(Milliseconds(reached - start));
        whole.push_back(Milliseconds(returned - start));
        buttons.at(model::main_window::kReportRates[0])->click(); // back, so the next click writes again
    }

    const double worst = *std::max_element(arrival.begin(), arrival.end());
    std::printf("lighting click -> keyboard, %d clicks on a report-rate button (host time):\n", kClicks);
    std::printf("  reaches the keyboard: median %.2f ms, p95 %.2f ms, max %.2f ms (limit %.0f ms)\n",
                Percentile(arrival, 0.5), Percentile(arrival, 0.95), worst, kLimitMs);
    std::printf("  click returns (End included): median %.2f ms, p95 %.2f ms\n", Percentile(whole, 0.5),
                Percentile(whole, 0.95));
    std::printf("%s\n", Percentile(arrival, 0.95) <= kLimitMs ? "within the limit" : "OVER THE LIMIT");
    channel.CommandInterface().Close();
    return 0;
}
