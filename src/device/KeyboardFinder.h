#pragma once

#include "device/DeviceChannel.h"
#include "device/HidInterface.h"
#include "device/HidNodeSurvey.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace keyvane::device {

// The two keyboards the program drives, and the layout values each implies.
struct KeyboardModel {
    uint16_t vendorId;
    uint16_t productId;
    int keyCount;
    int keyTableSize;
};

// The recognised model for a vendor/product pair, or nullptr.
const KeyboardModel* RecognisedKeyboard(uint16_t vendorId, uint16_t productId);

// The top-level usages of the two interfaces.
inline constexpr uint16_t kCommandUsagePage = 0xFF1C;
inline constexpr uint16_t kCommandUsage = 0x92;
inline constexpr uint16_t kNotifyUsagePage = 0x000C;
inline constexpr uint16_t kNotifyUsage = 0x0001;

// The two interfaces of a keyboard the program opens, with their open options.
enum class InterfaceRole {
    Command,      // usage page 0xFF1C, usage 0x92: read and write
    Notification, // consumer control, usage page 0x0C, usage 0x01: read only
};

// The candidate test: the path's ids must be a recognised pair (otherwise the path is not opened), the interface
// must open with the role's options, and its attributes and top-level usage must match. On success `hid` stays
// open on the path; otherwise it is closed.
bool IsKeyboardInterface(HidInterface& hid, const std::string& path, InterfaceRole role);

// Enumerates the HID interfaces and opens the first command interface of a recognised keyboard on the channel's
// command interface, in enumeration order. Sets the channel's layout values and its connected flag. False when no
// keyboard was found (or the enumeration failed); the channel is then left disconnected.
bool ConnectFirstKeyboard(DeviceChannel& channel);

// The consumer-control interfaces the notification listener opens: every one of the physical keyboard whose command
// collection comes first in `nodes` (matched by HidNodeRecord::physical).
std::vector<std::string> NotificationPaths(const std::vector<HidNodeRecord>& nodes);

// A recognised keyboard's node with a command collection that this user may not open (udev has not granted the
// access yet, the rule is missing, or the session is not a local one).
struct RefusedKeyboard {
    std::string node;
    int error = 0;
};
// The first such node when no recognised keyboard's command node may be opened; nothing otherwise.
std::optional<RefusedKeyboard> FindRefusedKeyboard();
// What to tell the user about it: the node, the reason and the fix, in one paragraph without a trailing newline.
std::string RefusedKeyboardAdvice(const RefusedKeyboard& refused);

} // namespace keyvane::device
