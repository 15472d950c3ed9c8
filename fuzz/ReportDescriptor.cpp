// Report descriptors come from the device; none may make the parser or the field readers misbehave.
#include "device/ReportDescriptor.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> bytes(data, size);
    const auto parsed = keyvane::device::ReportDescriptor::Parse(bytes);
    for (const auto& top : parsed.Collections()) {
        for (size_t t = 0; t < keyvane::device::kReportTypeCount; ++t) {
            const auto type = static_cast<keyvane::device::ReportType>(t);
            for (const auto& caps : top.buttons[t]) {
                top.MaxUsageListLength(type, caps.usagePage);
                // The input itself serves as a report of arbitrary content and length.
                keyvane::device::ReportUsages(top.buttons[t], caps.usagePage, bytes);
            }
            for (const auto& caps : top.values[t]) {
                uint32_t raw = 0;
                for (uint32_t field = 0; field < caps.layout.reportCount && field < 64; ++field) {
                    keyvane::device::ReadField(bytes, caps.layout, field, raw);
                    keyvane::device::SignExtend(raw, caps.layout.bitSize);
                }
            }
        }
    }
    return 0;
}
