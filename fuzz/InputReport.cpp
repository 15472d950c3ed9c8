// Input reports are unpacked as the notification listener does it, against a report descriptor that also comes
// from the device: neither may make the unpacking misbehave, whatever values, limits and lengths they hold.
//
// Input layout: two bytes (little-endian) giving the descriptor's length, the descriptor, then the reports: each
// one byte of length and that many bytes, so that one layout meets several reports in turn.
#include "device/HidInterface.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace keyvane::device;
    if (size < 2) {
        return 0;
    }
    const size_t descriptorLength = std::min<size_t>(data[0] | (data[1] << 8), size - 2);
    const std::span<const uint8_t> descriptor(data + 2, descriptorLength);
    std::span<const uint8_t> rest(data + 2 + descriptorLength, size - 2 - descriptorLength);

    HidInterface hid;
    for (size_t collection = 0; collection < 4 && hid.LoadLayout(descriptor, collection, {}); ++collection) {
        std::span<const uint8_t> reports = rest;
        while (!reports.empty()) {
            const size_t length = std::min<size_t>(reports[0], reports.size() - 1);
            hid.UnpackInputReport(reports.data() + 1, length);
            reports = reports.subspan(1 + length);
        }
        // What the listener reads back: the first usage of the first item.
        const auto& items = hid.DataItems(ReportType::Input);
        if (!items.empty() && !items.front().usageList.empty()) {
            volatile uint16_t first = items.front().usageList.front();
            (void)first;
        }
    }
    return 0;
}
