#pragma once

#include "device/ReportDescriptor.h"

#include <cstdint>
#include <string>
#include <vector>

namespace keyvane::device {

// One HID node as the system lists it, before anything opens it: a hidraw node from the sysfs class folder, or an
// emulated node from the folder KEYVANE_HID_ROOT names.
struct HidNodeRecord {
    std::string name; // hidrawN, or the emulated node's folder name
    std::string node; // what Open opens: /dev/hidrawN, or <root>/<name>/node
    bool emulated = false;
    bool idsKnown = false;
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    std::string hidName; // HID_NAME, when given
    // Equal for the interfaces of one physical device: HID_PHYS without its "/inputN", or else the sysfs device above
    // the USB interface. Empty when neither is known.
    std::string physical;
    // Why the node is not listed at all (uevent unreadable, HID_ID garbled, descriptor unreadable); empty otherwise.
    std::string problem;
    // The parsed descriptor; a collection with a fault of its own is not listed, the others are.
    ReportDescriptor descriptor;
    bool descriptorRead = false;

    // The interface paths of the collections that parsed ("hid#vid_VVVV&pid_PPPP&colNN#<node>").
    std::vector<std::string> Paths() const;
    std::string PathOf(size_t collection) const;
};

// Every node in enumeration order: emulated folders in byte order of name, hidraw nodes in numeric order of N.
// False only when the folder exists but cannot be listed.
bool SurveyHidNodes(std::vector<HidNodeRecord>& nodes);

// The physical device key of the node an interface path names (see HidNodeRecord::physical); empty when unknown.
std::string PhysicalDeviceOfPath(const std::string& path);

} // namespace keyvane::device

namespace keyvane::device {

// Shared by the survey and by HidInterface.
// A whole small file; false when it cannot be read or is longer than `limit`.
bool ReadNodeFile(const std::string& path, size_t limit, std::vector<uint8_t>& out);
// Vendor and product from uevent text ("HID_ID=0003:0000VVVV:0000PPPP"); false when absent or garbled.
bool ParseHidId(const std::vector<uint8_t>& uevent, uint16_t& vendor, uint16_t& product);
// "hid#vid_VVVV&pid_PPPP&colNN#<node>" into the node and the collection number (from 1).
bool SplitInterfacePath(const std::string& path, std::string& node, size_t& collection);

inline constexpr size_t kMaxDescriptorFileBytes = 64 * 1024;
inline constexpr size_t kMaxUeventFileBytes = 64 * 1024;

} // namespace keyvane::device
