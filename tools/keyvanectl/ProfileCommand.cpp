/*
 * Reads or sets the keyboard's active profile and prints it as a text line or a JSON object.
 */
#include "keyvanectl/ProfileCommand.h"

#include "device/CommandProtocol.h"
#include "keyvanectl/Cli.h"
#include "keyvanectl/CtlContext.h"
#include "model/WorkingConfig.h"

#include <nlohmann/json.hpp>

#include <ostream>

namespace keyvane::ctl {

int RunProfile(CtlContext& context, std::optional<int> profile, bool json, std::ostream& out)
{
    if (!context.Connect()) {
        return kExitDeviceFailure;
    }
    std::optional<int> active;
    // Profiles are 1-based on the command line and 0-based in the model: `profile 2` sets index 1
    // and prints 2 again.
    if (profile) {
        // A working configuration is made here only to send the set command over the link.
        model::WorkingConfig config(&context.Link());
        if (!context.Check(config.SetCurrentProfile(*profile - 1), "setting the active profile")) {
            return kExitDeviceFailure;
        }
        active = *profile - 1;
    } else {
        device::DeviceInfoBlock info{};
        if (!context.Check(context.Link().ReadDeviceInfo(info), "reading the device information")) {
            return kExitDeviceFailure;
        }
        // An empty result prints "none" in text and null in JSON.
        active = device::ActiveProfileOf(info);
    }
    if (json) {
        nlohmann::json result;
        result["activeProfile"] = active ? nlohmann::json(*active + 1) : nlohmann::json(nullptr);
        out << result.dump() << '\n';
    } else {
        out << "Active profile:  " << (active ? std::to_string(*active + 1) : std::string("none")) << '\n';
    }
    return kExitOk;
}

} // namespace keyvane::ctl
