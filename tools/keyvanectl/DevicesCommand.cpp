/*
 * Lists HID nodes for `keyvanectl devices` and explains why no keyboard was found. RunDevices
 * surveys the nodes and briefly connects to the first recognised keyboard, only to learn its
 * command interface path. It then derives the notification paths and builds one JSON entry per
 * node with its collections. With --json it dumps these entries together with the command,
 * notifications and refused-keyboard advice. Otherwise it prints text by reading the same entries
 * back, so both formats show the same data. ReportNoKeyboard is shared by the other commands to
 * explain a missing keyboard and choose the exit status.
 */
#include "keyvanectl/DevicesCommand.h"

#include "device/DeviceChannel.h"
#include "device/HidNodeSurvey.h"
#include "device/HidSystem.h"
#include "device/KeyboardFinder.h"
#include "keyvanectl/Cli.h"
#include "keyvanectl/HexText.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <unistd.h>

namespace keyvane::ctl {

namespace {

// Indexed by the report type number t, so this order must follow that numbering. The names are
// used both as JSON keys and as text labels.
constexpr const char* kTypeNames[] = {"input", "output", "feature"};

// "ok", or why this user may not open the node.
std::string accessOf(const device::HidNodeRecord& node)
{
    // Emulated nodes are reported as openable without asking the file system.
    if (node.emulated) {
        return "ok";
    }
    if (device::HidSystem::Current().Access(node.node, R_OK | W_OK) == 0) {
        return "ok";
    }
    // The reason is errno from the failed Access call, turned into the system's message text.
    return std::strerror(errno);
}

// Gives "command" for the command interface path, "notification" for a listed notification path,
// and otherwise an empty string, which the caller writes as null.
std::string roleOf(const std::string& path, const std::string& command, const std::vector<std::string>& notifications)
{
    if (path == command) {
        return "command";
    }
    if (std::find(notifications.begin(), notifications.end(), path) != notifications.end()) {
        return "notification";
    }
    return {};
}

} // namespace

int RunDevices(bool json, std::ostream& out, std::ostream& err)
{
    std::vector<device::HidNodeRecord> nodes;
    // If the node folder cannot be listed there is nothing to show, so this exits with status 1
    // and the errno text.
    if (!device::SurveyHidNodes(nodes)) {
        err << "keyvanectl: the HID node folder cannot be listed: " << std::strerror(errno) << '\n';
        return kExitDeviceFailure;
    }
    std::string command;
    {
        // The channel lives only in this block, so it is destroyed before the listing goes on;
        // only its command path outlives it. The path stays empty when no keyboard connects.
        device::DeviceChannel channel;
        if (device::ConnectFirstKeyboard(channel)) {
            command = channel.CommandInterface().Path();
        }
    }
    const std::vector<std::string> notifications = device::NotificationPaths(nodes);

    nlohmann::json list = nlohmann::json::array();
    for (const device::HidNodeRecord& node : nodes) {
        nlohmann::json entry;
        entry["name"] = node.name;
        entry["node"] = node.node;
        entry["emulated"] = node.emulated;
        // Ids are null when they could not be read. For example, a vendor id of 0x00AB is written
        // as "00AB".
        entry["vendorId"] = node.idsKnown ? nlohmann::json(Hex4(node.vendorId)) : nlohmann::json(nullptr);
        entry["productId"] = node.idsKnown ? nlohmann::json(Hex4(node.productId)) : nlohmann::json(nullptr);
        // A node is recognised only when its ids are known and match a keyboard in the finder's
        // table.
        entry["recognised"] = node.idsKnown && device::RecognisedKeyboard(node.vendorId, node.productId) != nullptr;
        entry["hidName"] = node.hidName;
        entry["physical"] = node.physical;
        entry["problem"] = node.problem.empty() ? nlohmann::json(nullptr) : nlohmann::json(node.problem);
        // An error is given only when the descriptor was read and failed to parse; an unread
        // descriptor gives null.
        entry["descriptorError"] =
            node.descriptorRead && !node.descriptor.Ok() ? nlohmann::json(node.descriptor.Error()) : nlohmann::json(nullptr);
        entry["access"] = accessOf(node);
        nlohmann::json collections = nlohmann::json::array();
        const auto& tops = node.descriptor.Collections();
        for (size_t i = 0; i < tops.size(); ++i) {
            const device::HidTopCollection& top = tops[i];
            nlohmann::json collection;
            // Collections are numbered from 1 for people, while PathOf takes the zero-based index
            // i.
            collection["number"] = i + 1;
            collection["usagePage"] = Hex4(top.usagePage);
            collection["usage"] = Hex4(top.usage);
            collection["path"] = node.PathOf(i);
            for (size_t t = 0; t < device::kReportTypeCount; ++t) {
                // Report types with no ids are left out of the collection entirely, which is why
                // the text output tests them with contains().
                if (!top.reportIds[t].empty()) {
                    collection[kTypeNames[t]] = {{"reportIds", top.reportIds[t]},
                                                 {"length", top.reportByteLength[t]}};
                }
            }
            collection["error"] = top.error.empty() ? nlohmann::json(nullptr) : nlohmann::json(top.error);
            const std::string role = roleOf(node.PathOf(i), command, notifications);
            collection["role"] = role.empty() ? nlohmann::json(nullptr) : nlohmann::json(role);
            collections.push_back(std::move(collection));
        }
        entry["collections"] = std::move(collections);
        list.push_back(std::move(entry));
    }
    // The refused-keyboard search runs only when no command interface was found.
    const std::optional<device::RefusedKeyboard> refused =
        command.empty() ? device::FindRefusedKeyboard() : std::nullopt;

    if (json) {
        nlohmann::json result;
        result["nodes"] = std::move(list);
        result["command"] = command.empty() ? nlohmann::json(nullptr) : nlohmann::json(command);
        result["notifications"] = notifications;
        result["refused"] = refused ? nlohmann::json(device::RefusedKeyboardAdvice(*refused)) : nlohmann::json(nullptr);
        out << result.dump(2) << '\n';
        // The JSON form exits 0 even when no keyboard was found; "command" is null in that case.
        return kExitOk;
    }
    if (list.empty()) {
        out << "No HID nodes.\n";
    }
    // The text form reads the JSON entries back, so any field added above must also be read here
    // to appear in text.
    for (const nlohmann::json& entry : list) {
        out << entry["name"].get<std::string>() << "  " << entry["node"].get<std::string>();
        if (entry["vendorId"].is_string()) {
            out << "  " << entry["vendorId"].get<std::string>() << ':' << entry["productId"].get<std::string>();
        }
        if (entry["recognised"].get<bool>()) {
            out << "  (TALVOR VEDIDA KX7ULTRA)";
        } else if (!entry["hidName"].get<std::string>().empty()) {
            out << "  " << entry["hidName"].get<std::string>();
        }
        out << '\n';
        // A node with a problem shows only its skip reason; its access, device and collections are
        // left out.
        if (entry["problem"].is_string()) {
            out << "    skipped: " << entry["problem"].get<std::string>() << '\n';
            continue;
        }
        out << "    access: " << entry["access"].get<std::string>() << '\n';
        if (!entry["physical"].get<std::string>().empty()) {
            out << "    device: " << entry["physical"].get<std::string>() << '\n';
        }
        if (entry["descriptorError"].is_string()) {
            out << "    descriptor: " << entry["descriptorError"].get<std::string>() << '\n';
        }
        for (const nlohmann::json& collection : entry["collections"]) {
            out << "    collection " << collection["number"].get<size_t>() << ": usage "
                << collection["usagePage"].get<std::string>() << ':' << collection["usage"].get<std::string>();
            for (const char* type : kTypeNames) {
                if (collection.contains(type)) {
                    out << ", " << type << " ids";
                    for (const auto& id : collection[type]["reportIds"]) {
                        out << ' ' << id.get<int>();
                    }
                    out << " (" << collection[type]["length"].get<unsigned>() << " bytes)";
                }
            }
            if (collection["error"].is_string()) {
                out << ", not usable: " << collection["error"].get<std::string>();
            }
            if (collection["role"].is_string()) {
                out << "  <- " << collection["role"].get<std::string>();
            }
            out << '\n';
        }
    }
    out << "Commands:      " << (command.empty() ? std::string("no keyboard") : command) << '\n';
    // The first notification path goes on the label line; the rest are indented underneath so they
    // line up.
    out << "Notifications: " << (notifications.empty() ? std::string("none") : notifications.front()) << '\n';
    for (size_t i = 1; i < notifications.size(); ++i) {
        out << "               " << notifications[i] << '\n';
    }
    if (refused) {
        out << device::RefusedKeyboardAdvice(*refused) << '\n';
    }
    // Exits 0 even without a keyboard, since listing the nodes itself succeeded.
    return kExitOk;
}

int ReportNoKeyboard(std::ostream& err)
{
    // A keyboard that is present but refused gives status 4 with advice; anything else gives
    // status 1.
    if (const std::optional<device::RefusedKeyboard> refused = device::FindRefusedKeyboard()) {
        err << "keyvanectl: " << device::RefusedKeyboardAdvice(*refused) << '\n';
        return kExitNoAccess;
    }
    err << "keyvanectl: no TALVOR VEDIDA KX7ULTRA keyboard found (is it plugged in, and may you open its hidraw "
           "node? `keyvanectl devices` lists what there is)\n";
    return kExitDeviceFailure;
}

} // namespace keyvane::ctl
