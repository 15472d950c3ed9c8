#include "emulator/Descriptors.h"

#include <cstdio>
#include <iterator>

namespace keyvane::emulator {

std::vector<uint8_t> CommandCollectionDescriptor()
{
    return {
        0x06, 0x1C, 0xFF, // Usage Page (0xFF1C)
        0x09, 0x92,       // Usage (0x92)
        0xA1, 0x01,       // Collection (Application)
        0x85, 0x04,       //   Report ID (4)
        0x15, 0x00,       //   Logical Minimum (0)
        0x26, 0xFF, 0x00, //   Logical Maximum (255)
        0x75, 0x08,       //   Report Size (8)
        0x95, 0x3F,       //   Report Count (63)
        0x09, 0x01,       //   Usage (1)
        0x81, 0x02,       //   Input (Data,Var,Abs)
        0x09, 0x02,       //   Usage (2)
        0x91, 0x02,       //   Output (Data,Var,Abs)
        0xC0,             // End Collection
    };
}

std::vector<uint8_t> ConsumerCollectionDescriptor(uint8_t reportId)
{
    static constexpr uint8_t kHead[] = {
        0x05, 0x0C, // Usage Page (Consumer)
        0x09, 0x01, // Usage (Consumer Control)
        0xA1, 0x01, // Collection (Application)
    };
    static constexpr uint8_t kBody[] = {
        0x15, 0x00,       // Logical Minimum (0)
        0x26, 0xFF, 0x3F, // Logical Maximum (0x3FFF)
        0x19, 0x00,       // Usage Minimum (0)
        0x2A, 0xFF, 0x3F, // Usage Maximum (0x3FFF)
        0x75, 0x10,       // Report Size (16)
        0x95, 0x02,       // Report Count (2)
        0x81, 0x00,       // Input (Data,Array,Abs)
        0xC0,             // End Collection
    };
    std::vector<uint8_t> d;
    d.reserve(sizeof kHead + 2 + sizeof kBody);
    d.insert(d.end(), std::begin(kHead), std::end(kHead));
    if (reportId != 0) {
        d.push_back(0x85); // Report ID
        d.push_back(reportId);
    }
    d.insert(d.end(), std::begin(kBody), std::end(kBody));
    return d;
}

std::string UeventText(const ModelInfo& model, const std::string& port, int interfaceNumber, const std::string& uniq)
{
    char buffer[512];
    std::snprintf(buffer, sizeof buffer,
                  "DRIVER=hid-generic\n"
                  "HID_ID=0003:%08X:%08X\n"
                  "HID_NAME=TALVOR VEDIDA KX7ULTRA\n"
                  "HID_PHYS=usb-%s/input%d\n"
                  "HID_UNIQ=%s\n"
                  "MODALIAS=hid:b0003g0001v%08Xp%08X\n",
                  static_cast<unsigned>(model.vendorId), static_cast<unsigned>(model.productId), port.c_str(), interfaceNumber,
                  uniq.c_str(), static_cast<unsigned>(model.vendorId), static_cast<unsigned>(model.productId));
    return buffer;
}

} // namespace keyvane::emulator
