/*
 * Implements `keyvanectl info`. It connects to the first recognised keyboard and reads its device
 * information block. It then prints the ids, the interface path, the key counts, the active
 * profile, the macro capacity and the lighting modes, either as indented JSON or as aligned text.
 * The JSON form also carries the whole block as hex. Without a keyboard it returns
 * ReportNoKeyboard's status, and a failed read gives status 1.
 */
#include "keyvanectl/InfoCommand.h"

#include "device/CommandProtocol.h"
#include "device/DeviceChannel.h"
#include "device/KeyboardFinder.h"
#include "keyvanectl/Cli.h"
#include "keyvanectl/DevicesCommand.h"
#include "keyvanectl/HexText.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <ostream>
#include <string>

namespace keyvane::ctl {

namespace {

// Writes each byte as two upper-case hex digits with no separator. For example, bytes 0x0A, 0xFF
// give "0AFF". The pair buffer holds two digits plus the terminator.
std::string hexBytes(const device::DeviceInfoBlock& block)
{
    std::string text;
    for (uint8_t byte : block) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02X", byte);
        text += pair;
    }
    return text;
}

} // namespace

int RunInfo(bool json, std::ostream& out, std::ostream& err)
{
    device::DeviceChannel channel;
    if (!device::ConnectFirstKeyboard(channel)) {
        // Returns 4 when a keyboard is present but refused, and 1 otherwise.
        return ReportNoKeyboard(err);
    }
    const auto& hid = channel.CommandInterface();
    // The block is zero-initialised before the read fills it.
    device::DeviceInfoBlock block{};
    const int result = device::ReadDeviceInfo(channel, block);
    if (result != device::kResultSuccess) {
        err << "keyvanectl: the keyboard did not answer the device information request (result " << result
            << ")\n";
        return kExitDeviceFailure;
    }

    const std::optional<int> activeProfile = device::ActiveProfileOf(block);
    const std::vector<uint8_t> modes = device::ModeListOf(block);
    if (json) {
        nlohmann::json info;
        info["vendorId"] = Hex4(hid.Attributes().vendorId);
        info["productId"] = Hex4(hid.Attributes().productId);
        info["path"] = hid.Path();
        info["keyCount"] = channel.KeyCount();
        info["keyTableSize"] = channel.KeyTableSize();
        // Profiles are shown counting from 1, so an active index of 0 prints as 1. When the block
        // names no active profile the value is null, or "none" in text.
        info["activeProfile"] = activeProfile ? nlohmann::json(*activeProfile + 1) : nlohmann::json(nullptr);
        info["macroCapacity"] = device::MacroCapacityOf(block);
        info["modes"] = modes;
        info["deviceInfo"] = hexBytes(block);
        out << info.dump(2) << '\n';
        return kExitOk;
    }

    out << "Keyboard:        TALVOR VEDIDA KX7ULTRA " << Hex4(hid.Attributes().vendorId) << ':'
        << Hex4(hid.Attributes().productId) << '\n';
    out << "Interface:       " << hid.Path() << '\n';
    out << "Keys:            " << channel.KeyCount() << '\n';
    out << "Key-table size:  " << channel.KeyTableSize() << " bytes\n";
    out << "Active profile:  " << (activeProfile ? std::to_string(*activeProfile + 1) : std::string("none")) << '\n';
    out << "Macro memory:    " << device::MacroCapacityOf(block) << " bytes\n";
    out << "Lighting modes:  ";
    for (size_t i = 0; i < modes.size(); ++i) {
        // Each mode byte is cast to int so it prints as a number rather than a character. The
        // modes are separated by single spaces.
        out << (i ? " " : "") << static_cast<int>(modes[i]);
    }
    out << '\n';
    return kExitOk;
}

} // namespace keyvane::ctl
