/*
 * Recognises the supported keyboards by their vendor/product pair and finds their interfaces by
 * top-level usage. ConnectFirstKeyboard walks the channel's own enumeration and leaves the first
 * matching command interface open on it. NotificationPaths works on a node survey instead: it
 * picks the consumer-control collections of the same physical device as the first command
 * collection. FindRefusedKeyboard uses the same survey to tell a permission denial apart from
 * other connection failures, and RefusedKeyboardAdvice turns its result into a message for the
 * user.
 */
#include "device/KeyboardFinder.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace keyvane::device {

namespace {

// The rows follow KeyboardModel's field order, and a pair missing here is never opened.
constexpr std::array<KeyboardModel, 2> kKeyboards{{
    {0x0C45, 0x7672, 126, 378},
    {0x320F, 0x5063, 128, 512},
}};

// The top-level usage an opened interface must report, and the access it is opened with.
struct RoleSpec {
    uint16_t usagePage;
    uint16_t usage;
    bool wantRead;
    bool wantWrite;
};

constexpr RoleSpec specOf(InterfaceRole role)
{
    // Command asks for read and write access; every other role asks for read access only.
    return role == InterfaceRole::Command ? RoleSpec{kCommandUsagePage, kCommandUsage, true, true}
                                          : RoleSpec{kNotifyUsagePage, kNotifyUsage, true, false};
}

bool hasCommandCollection(const HidNodeRecord& node)
{
    // A node with a recorded problem or an unknown id pair is rejected before its descriptor is
    // examined.
    if (!node.problem.empty() || !RecognisedKeyboard(node.vendorId, node.productId)) {
        return false;
    }
    const auto& collections = node.descriptor.Collections();
    // One error-free top-level collection with the command usage is enough.
    return std::any_of(collections.begin(), collections.end(), [](const HidTopCollection& top) {
        return top.error.empty() && top.usagePage == kCommandUsagePage && top.usage == kCommandUsage;
    });
}

} // namespace

const KeyboardModel* RecognisedKeyboard(uint16_t vendorId, uint16_t productId)
{
    for (const auto& model : kKeyboards) {
        if (model.vendorId == vendorId && model.productId == productId) {
            // The pointer goes into the static table, so it stays valid for the life of the
            // program.
            return &model;
        }
    }
    return nullptr;
}

bool IsKeyboardInterface(HidInterface& hid, const std::string& path, InterfaceRole role)
{
    // The ids are parsed from the path first, so a device that is not a recognised keyboard is
    // never opened.
    if (!RecognisedKeyboard(HidInterface::VendorIdOfPath(path), HidInterface::ProductIdOfPath(path))) {
        return false;
    }
    const RoleSpec spec = specOf(role);
    if (!hid.Open(path, spec.wantRead, spec.wantWrite, true, false)) {
        return false;
    }
    const auto& attributes = hid.Attributes();
    const auto& caps = hid.Caps();
    // The ids are checked again from the opened device's attributes. A mismatch closes the
    // interface, so `hid` is never left open on a foreign interface.
    if (!RecognisedKeyboard(attributes.vendorId, attributes.productId) || caps.usagePage != spec.usagePage ||
        caps.usage != spec.usage) {
        hid.Close();
        return false;
    }
    return true;
}

bool ConnectFirstKeyboard(DeviceChannel& channel)
{
    HidInterface& hid = channel.CommandInterface();
    // The flag is cleared first, so a failed enumeration or a search with no match leaves the
    // channel disconnected.
    channel.SetConnected(false);
    if (!hid.Enumerate()) {
        return false;
    }
    bool found = false;
    while (const std::string* path = hid.NextPath()) {
        // On success IsKeyboardInterface leaves `hid` open, so the loop stops with the connection
        // in place. On failure it has already closed the interface, and the next path is tried.
        if (IsKeyboardInterface(hid, *path, InterfaceRole::Command)) {
            channel.SetLayoutFromIds(hid.Attributes().vendorId, hid.Attributes().productId);
            channel.SetConnected(true);
            found = true;
            break;
        }
    }
    // The path list is released whether a keyboard was found or not.
    hid.ReleasePathList();
    return found;
}

std::vector<std::string> NotificationPaths(const std::vector<HidNodeRecord>& nodes)
{
    // Only the first node with a command collection decides which keyboard is meant.
    const auto keyboard = std::find_if(nodes.begin(), nodes.end(), hasCommandCollection);
    if (keyboard == nodes.end()) {
        return {};
    }
    std::vector<std::string> paths;
    for (const HidNodeRecord& node : nodes) {
        // A node counts as the same keyboard when it is that node or shares its non-empty physical
        // string. With an empty physical string, only the command node itself is searched.
        const bool same = &node == &*keyboard || (!keyboard->physical.empty() && node.physical == keyboard->physical);
        if (!same || !node.problem.empty() || !RecognisedKeyboard(node.vendorId, node.productId)) {
            continue;
        }
        const auto& collections = node.descriptor.Collections();
        for (size_t i = 0; i < collections.size(); ++i) {
            if (collections[i].error.empty() && collections[i].usagePage == kNotifyUsagePage &&
                collections[i].usage == kNotifyUsage) {
                // Each matching collection index gives its own path, so a node with two
                // notification collections yields two paths.
                paths.push_back(node.PathOf(i));
            }
        }
    }
    return paths;
}

std::optional<RefusedKeyboard> FindRefusedKeyboard()
{
    std::vector<HidNodeRecord> nodes;
    if (!SurveyHidNodes(nodes)) {
        return std::nullopt;
    }
    std::optional<RefusedKeyboard> refused;
    for (const HidNodeRecord& node : nodes) {
        // Emulated nodes are passed over.
        if (node.emulated || !hasCommandCollection(node)) {
            continue;
        }
        if (HidSystem::Current().Access(node.node, R_OK | W_OK) == 0) {
            return std::nullopt; // one that may be opened: whatever failed, it was not the access
        }
        // Only the first refusal is kept, and only for EACCES or EPERM. The loop still runs on, so
        // that a later node that may be opened turns the result into nothing.
        if (!refused && (errno == EACCES || errno == EPERM)) {
            refused = RefusedKeyboard{node.node, errno};
        }
    }
    return refused;
}

std::string RefusedKeyboardAdvice(const RefusedKeyboard& refused)
{
    // The node appears twice in the message, and the reason is the strerror text of the saved
    // error.
    return "found a TALVOR VEDIDA KX7ULTRA keyboard at " + refused.node + ", but this user may not open it (" +
           std::strerror(refused.error) +
           "). Install the udev rule 70-keyvane.rules (in /usr/lib/udev/rules.d or /etc/udev/rules.d), reload it with "
           "`sudo udevadm control --reload && sudo udevadm trigger`, and work in a local graphical session: the rule "
           "grants access to the user at the seat, not over SSH. `getfacl " +
           refused.node + "` shows who may open it.";
}

} // namespace keyvane::device
