#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace keyvane::device {

enum class ReportType : uint8_t { Input = 0, Output = 1, Feature = 2 };
inline constexpr size_t kReportTypeCount = 3;

// Where a main item's fields sit in a report and how their values are read. Bit offsets count from the
// first byte after the report id byte; the report id byte is always present in the reports this layer
// handles (0 when the descriptor declares no report ids).
struct HidFieldLayout {
    uint8_t reportId = 0;
    uint32_t bitOffset = 0;   // of the first field
    uint16_t bitSize = 0;     // of one field
    uint32_t reportCount = 0; // number of fields covered
    int32_t logicalMin = 0;
    int32_t logicalMax = 0;
    uint32_t fieldId = 0;     // main item the capability comes from (several array capabilities share one)
};

// A button capability: one-bit variable fields, or an array whose field values select usages.
struct HidButtonCaps {
    HidFieldLayout layout;
    uint16_t usagePage = 0;
    bool isArray = false;
    bool isRange = false;
    uint32_t usageMin = 0; // equal to usageMax for a single usage
    uint32_t usageMax = 0;
    uint32_t arrayIndex = 0; // arrays: position of usageMin in the main item's usage list
};

// A value capability: variable fields wider than one bit.
struct HidValueCaps {
    HidFieldLayout layout;
    uint16_t usagePage = 0;
    bool isRange = false;
    uint32_t usageMin = 0; // equal to usageMax for a single usage
    uint32_t usageMax = 0;
    int32_t physicalMin = 0;
    int32_t physicalMax = 0;
    bool hasNull = false;
};

// One collection at the top of the descriptor's collection tree, with every field found inside it.
struct HidTopCollection {
    uint16_t usagePage = 0;
    uint16_t usage = 0;
    // Per report type: the report ids used inside this collection (sorted, unique), the report byte length
    // (id byte + the longest of those reports; 0 when the collection has no report of that type) and the
    // capabilities in descriptor order.
    std::array<std::vector<uint8_t>, kReportTypeCount> reportIds;
    std::array<uint32_t, kReportTypeCount> reportByteLength{};
    std::array<std::vector<HidButtonCaps>, kReportTypeCount> buttons;
    std::array<std::vector<HidValueCaps>, kReportTypeCount> values;
    // A fault inside this collection: the collection is unusable, the others are not. Empty when it parsed.
    std::string error;
    size_t errorOffset = 0;

    bool UsesReportId(ReportType type, uint8_t id) const;
    // Longest list of button usages of one page a single report of this type can carry.
    uint32_t MaxUsageListLength(ReportType type, uint16_t usagePage) const;
};

class ReportDescriptor {
public:
    // Largest report the parser accepts, in bytes after the id byte; larger ones are treated as malformed.
    static constexpr uint32_t kMaxReportBytes = 4096;

    // Never reads outside `bytes`. A fault inside a top-level collection marks that collection (its `error`) and
    // parsing goes on after its end, so that the other collections stay usable; Ok() is then false and Error()
    // names the first fault. A fault outside every collection leaves the collections as they are.
    static ReportDescriptor Parse(std::span<const uint8_t> bytes);

    bool Ok() const { return m_error.empty(); }
    const std::string& Error() const { return m_error; }
    size_t ErrorOffset() const { return m_errorOffset; }
    bool UsesReportIds() const { return m_usesReportIds; }
    const std::vector<HidTopCollection>& Collections() const { return m_collections; }

private:
    friend class DescriptorParser;
    std::vector<HidTopCollection> m_collections;
    bool m_usesReportIds = false;
    std::string m_error;
    size_t m_errorOffset = 0;
};

// Field access on one report whose first byte is the report id. Fields that lie beyond `report` read as
// absent: ReadField returns false and nothing is read past the end.
bool ReadField(std::span<const uint8_t> report, const HidFieldLayout& layout, uint32_t fieldIndex, uint32_t& raw);
int32_t SignExtend(uint32_t raw, uint16_t bitSize);

// The button usages of `usagePage` set in `report`, in report order, over the given capabilities (only those
// whose report id is the report's first byte). Usage 0 means "no usage" and is never returned.
std::vector<uint16_t> ReportUsages(std::span<const HidButtonCaps> caps, uint16_t usagePage,
                                   std::span<const uint8_t> report);

} // namespace keyvane::device
