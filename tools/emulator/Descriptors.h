#pragma once

#include "emulator/ModelInfo.h"

#include <cstdint>
#include <string>
#include <vector>

namespace keyvane::emulator {

// Vendor collection (page 0xFF1C, usage 0x92), report id 4, 63-byte input and output reports.
std::vector<uint8_t> CommandCollectionDescriptor();

// Consumer-control collection (page 0x0C, usage 0x01) with an input array of two 16-bit usages.
// reportId 0 leaves the report id out, so its reports are the four usage bytes alone.
std::vector<uint8_t> ConsumerCollectionDescriptor(uint8_t reportId);

// The uevent text of one interface of the keyboard plugged into `port` (HID_PHYS is "usb-<port>/input<N>").
std::string UeventText(const ModelInfo& model, const std::string& port, int interfaceNumber, const std::string& uniq);

} // namespace keyvane::emulator
