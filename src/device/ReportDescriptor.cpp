/*
 * Turns a HID report descriptor's bytes into top-level collections with per-field capabilities,
 * then uses those to pull usages out of reports. DescriptorParser reads each item in one pass. It
 * keeps global state with a push/pop stack, local usages that are cleared after every main item,
 * and a running bit count for each report type and report id. Each Input, Output or Feature item
 * becomes a field layout whose capabilities join the current top-level collection. The first fault
 * is kept for the whole descriptor, and a faulty collection skips its remaining fields. ReadField,
 * SignExtend and ReportUsages read reports whose first byte is the report id.
 */
#include "device/ReportDescriptor.h"

#include <algorithm>
#include <map>

namespace keyvane::device {

namespace {

// Bounds on the parse for any input: collection depth, push stack depth, usages per main item, and
// capabilities across the whole descriptor.
constexpr size_t kMaxNesting = 32;
constexpr size_t kMaxPushDepth = 16;
constexpr size_t kMaxLocalUsages = 1024;
constexpr size_t kMaxCapabilities = 8192;
constexpr uint32_t kMaxReportSize = 256; // bits per field
constexpr uint32_t kMaxReportBytes = ReportDescriptor::kMaxReportBytes;

// The item type sits in bits 2 and 3 of each short item's prefix byte.
enum ItemType : uint8_t { kMain = 0, kGlobal = 1, kLocal = 2, kReserved = 3 };

// Main item tags.
constexpr uint8_t kTagInput = 0x8, kTagOutput = 0x9, kTagCollection = 0xA, kTagFeature = 0xB, kTagEndCollection = 0xC;
// Global item tags.
constexpr uint8_t kTagUsagePage = 0x0, kTagLogicalMin = 0x1, kTagLogicalMax = 0x2, kTagPhysicalMin = 0x3,
                  kTagPhysicalMax = 0x4, kTagReportSize = 0x7, kTagReportId = 0x8, kTagReportCount = 0x9,
                  kTagPush = 0xA, kTagPop = 0xB;
// Local item tags.
constexpr uint8_t kTagUsage = 0x0, kTagUsageMin = 0x1, kTagUsageMax = 0x2, kTagDelimiter = 0xA;

// Main item flags.
constexpr uint32_t kFlagConstant = 0x01, kFlagVariable = 0x02, kFlagNullState = 0x40;

// Keeps the raw bytes with their count so the sign is applied only when read. One byte 0xFF gives
// -1, while the same raw value with size 2 gives 255. Size 0 gives 0.
struct SignedValue {
    uint32_t raw = 0;
    uint8_t size = 0; // bytes the item carried
    int32_t AsSigned() const
    {
        switch (size) {
        case 1: return static_cast<int8_t>(raw);
        case 2: return static_cast<int16_t>(raw);
        case 4: return static_cast<int32_t>(raw);
        default: return 0;
        }
    }
};

// Survives every main item and is copied whole onto the stack by Push and restored by Pop.
// reportId 0 means no Report ID item has been seen.
struct GlobalState {
    uint16_t usagePage = 0;
    SignedValue logicalMin, logicalMax, physicalMin, physicalMax;
    uint32_t reportSize = 0;
    uint32_t reportCount = 0;
    uint8_t reportId = 0;
};

// A usage as written: 16-bit id with an explicit page (4-byte item) or the page in effect at the main item.
struct LocalUsage {
    bool hasPage = false;
    uint16_t page = 0;
    uint32_t min = 0;
    uint32_t max = 0; // equal to min for a single usage
};

// Cleared after every main item, so usages belong only to the next field or collection.
struct LocalState {
    std::vector<LocalUsage> usages;
    // A range's ends may come in either order; the range is formed once both are there.
    bool minPending = false;
    bool maxPending = false;
    LocalUsage pendingMin;
    LocalUsage pendingMax;
    void Clear()
    {
        usages.clear();
        minPending = false;
        maxPending = false;
    }
};

// The logical maximum is written signed, but devices commonly write e.g. 0xFF in one byte meaning 255 when
// the minimum is not negative; read it unsigned then.
int32_t ResolveLogicalMax(const SignedValue& min, const SignedValue& max)
{
    // A minimum of 0 with a one-byte maximum of 0xFF yields 255 instead of -1. A four-byte raw
    // value above the int32 range is clamped to 0x7FFFFFFF.
    if (min.AsSigned() < 0) {
        return max.AsSigned();
    }
    return static_cast<int32_t>(std::min<uint32_t>(max.raw, 0x7FFFFFFF));
}

} // namespace

class DescriptorParser {
public:
    explicit DescriptorParser(std::span<const uint8_t> bytes) : m_bytes(bytes) {}

    ReportDescriptor Run()
    {
        size_t pos = 0;
        while (pos < m_bytes.size()) {
            const size_t itemStart = pos;
            const uint8_t prefix = m_bytes[pos++];
            if (prefix == 0xFE) { // long item: size byte, tag byte, data; no long tags are defined, so skipped
                // A long item needs at least its size and tag bytes; only the size byte is read,
                // and the tag is stepped over.
                if (m_bytes.size() - pos < 2) {
                    Fail(itemStart, "truncated long item");
                    break;
                }
                const size_t dataSize = m_bytes[pos];
                pos += 2;
                if (m_bytes.size() - pos < dataSize) {
                    Fail(itemStart, "truncated long item data");
                    break;
                }
                pos += dataSize;
                continue;
            }
            // Prefix 0x26 has size code 2, so two data bytes follow. Its type is (0x26 >> 2) & 3 =
            // 1 (global) and its tag is 0x26 >> 4 = 2 (logical maximum).
            const size_t sizeCode = prefix & 0x3;
            const size_t size = sizeCode == 3 ? 4 : sizeCode;
            if (m_bytes.size() - pos < size) {
                Fail(itemStart, "truncated item");
                break;
            }
            // Data is little-endian: the bytes FF 00 give 0x00FF. pos never passes the end, so the
            // length checks above cannot wrap.
            uint32_t data = 0;
            for (size_t i = 0; i < size; ++i) {
                data |= static_cast<uint32_t>(m_bytes[pos + i]) << (8 * i);
            }
            pos += size;
            const auto type = static_cast<ItemType>((prefix >> 2) & 0x3);
            const uint8_t tag = prefix >> 4;
            const SignedValue value{data, static_cast<uint8_t>(size)};
            switch (type) {
            case kMain: Main(itemStart, tag, data); break;
            case kGlobal: Global(itemStart, tag, value); break;
            case kLocal: Local(itemStart, tag, value); break;
            case kReserved: break; // reserved item type: skipped
            }
        }
        // The fault is placed at the end offset; with depth still above zero, Fail also marks the
        // last top-level collection.
        if (m_depth != 0) {
            Fail(m_bytes.size(), "collection not closed");
        }
        // Runs even after a fault, so a partly parsed result still gets its report lengths.
        FinishLengths();
        return std::move(m_result);
    }

private:
    // Inside a collection the fault belongs to the top-level collection, whose remaining items are skipped.
    void Fail(size_t offset, const char* text)
    {
        // Only the first fault is kept on the descriptor; later ones only affect the collection.
        if (m_result.m_error.empty()) {
            m_result.m_error = text;
            m_result.m_errorOffset = offset;
        }
        // At depth 0 no collection is marked and skipping stays unchanged.
        if (m_depth > 0 && !m_result.m_collections.empty()) {
            HidTopCollection& top = m_result.m_collections.back();
            if (top.error.empty()) {
                top.error = text;
                top.errorOffset = offset;
            }
            m_skipping = true;
        }
    }

    // A global item that could not be taken leaves the state that every later field reads from wrong: outside a
    // collection it spoils the next one.
    void GlobalFault(size_t at, const char* text)
    {
        Fail(at, text);
        // Only the first fault at depth 0 is held, and it is handed to the next top-level
        // collection when that collection opens.
        if (m_depth == 0 && !m_globalFault) {
            m_globalFault = text;
            m_globalFaultOffset = at;
        }
    }

    void Global(size_t at, uint8_t tag, const SignedValue& value)
    {
        switch (tag) {
        case kTagUsagePage: m_global.usagePage = static_cast<uint16_t>(value.raw); break;
        case kTagLogicalMin: m_global.logicalMin = value; break;
        case kTagLogicalMax: m_global.logicalMax = value; break;
        case kTagPhysicalMin: m_global.physicalMin = value; break;
        case kTagPhysicalMax: m_global.physicalMax = value; break;
        case kTagReportSize:
            if (value.raw > kMaxReportSize) {
                GlobalFault(at, "report size too large");
                return;
            }
            m_global.reportSize = value.raw;
            break;
        case kTagReportId:
            // Zero and values wider than one byte are refused. Any accepted id marks the
            // descriptor as using report ids.
            if (value.raw == 0 || value.raw > 0xFF) {
                GlobalFault(at, "invalid report id");
                return;
            }
            m_global.reportId = static_cast<uint8_t>(value.raw);
            m_result.m_usesReportIds = true;
            break;
        case kTagReportCount:
            // Every field takes at least one bit, so a count above the report's bit capacity can
            // never fit.
            if (value.raw > kMaxReportBytes * 8) {
                GlobalFault(at, "report count too large");
                return;
            }
            m_global.reportCount = value.raw;
            break;
        case kTagPush:
            if (m_globalStack.size() >= kMaxPushDepth) {
                GlobalFault(at, "push nested too deep");
                return;
            }
            m_globalStack.push_back(m_global);
            break;
        case kTagPop:
            if (m_globalStack.empty()) {
                GlobalFault(at, "pop without push");
                return;
            }
            // Pop restores every global, including report id and size, from the matching Push.
            m_global = m_globalStack.back();
            m_globalStack.pop_back();
            break;
        default: break; // unit, unit exponent and reserved tags carry nothing this parser uses
        }
    }

    void Local(size_t at, uint8_t tag, const SignedValue& value)
    {
        LocalUsage usage;
        // Four-byte usages carry their own page in the high half: 0x000C00E9 gives page 0x0C and
        // usage 0xE9. Shorter usages take the page in effect when the main item arrives, through
        // PageOf.
        if (value.size == 4) {
            usage.hasPage = true;
            usage.page = static_cast<uint16_t>(value.raw >> 16);
            usage.min = usage.max = value.raw & 0xFFFF;
        } else {
            usage.min = usage.max = value.raw;
        }
        switch (tag) {
        case kTagUsage:
            AddUsage(at, usage);
            break;
        case kTagUsageMin:
            m_local.pendingMin = usage;
            m_local.minPending = true;
            PairRange(at);
            break;
        case kTagUsageMax:
            m_local.pendingMax = usage;
            m_local.maxPending = true;
            PairRange(at);
            break;
        case kTagDelimiter:
            break; // alternative usage sets: every usage listed is kept, which is enough to identify fields
        default: break; // designators and strings are not used
        }
    }

    // Usage Minimum and Usage Maximum in either order make one range; a reversed range holds no usage, as the
    // kernel reads it.
    void PairRange(size_t at)
    {
        if (!m_local.minPending || !m_local.maxPending) {
            return;
        }
        m_local.minPending = m_local.maxPending = false;
        LocalUsage range = m_local.pendingMin;
        // Single usages keep their value in min, so the maximum is read from pendingMax.min. The
        // page comes from the minimum. Min 4 with max 0x1D makes 4..0x1D, while min 5 with max 3
        // adds nothing.
        range.max = m_local.pendingMax.min;
        if (range.max >= range.min) {
            AddUsage(at, range);
        }
    }

    // A Usage Maximum left without its minimum counts from usage 0, as the kernel reads it; a lone minimum is
    // dropped.
    void FinishLocalRange(size_t at)
    {
        // Called at each main item, so a trailing maximum is turned into a range before the field
        // uses it.
        if (m_local.maxPending && !m_local.minPending) {
            m_local.pendingMin = m_local.pendingMax;
            m_local.pendingMin.min = 0;
            m_local.minPending = true;
            PairRange(at);
        }
    }

    void AddUsage(size_t at, const LocalUsage& usage)
    {
        // Inside a collection this fault also sets skipping, so the rest of that collection yields
        // no fields.
        if (m_local.usages.size() >= kMaxLocalUsages) {
            Fail(at, "too many usages");
            return;
        }
        m_local.usages.push_back(usage);
    }

    uint16_t PageOf(const LocalUsage& usage) const { return usage.hasPage ? usage.page : m_global.usagePage; }

    void Main(size_t at, uint8_t tag, uint32_t data)
    {
        FinishLocalRange(at);
        switch (tag) {
        case kTagCollection:
            // Depth still rises so the matching End Collection keeps the count balanced. No
            // collection is added for an item nested this deep.
            if (m_depth >= kMaxNesting) {
                Fail(at, "collections nested too deep");
                ++m_depth;
                break;
            }
            if (m_depth == 0) {
                HidTopCollection top;
                // The first usage names the collection; without usages its page and usage stay 0.
                if (!m_local.usages.empty()) {
                    top.usagePage = PageOf(m_local.usages.front());
                    top.usage = static_cast<uint16_t>(m_local.usages.front().min);
                }
                // Skipping is reset at every new top-level collection and set again only when a
                // global fault is waiting.
                m_skipping = m_globalFault != nullptr;
                if (m_globalFault) {
                    top.error = m_globalFault;
                    top.errorOffset = m_globalFaultOffset;
                    m_globalFault = nullptr;
                }
                m_result.m_collections.push_back(std::move(top));
            }
            ++m_depth;
            break;
        case kTagEndCollection:
            if (m_depth == 0) {
                Fail(at, "end of collection without collection");
                break;
            }
            --m_depth;
            break;
        case kTagInput:
        case kTagOutput:
        case kTagFeature:
            // A skipped field is not passed to Field, so its bits are not added to the report's
            // length either.
            if (!m_skipping) {
                const ReportType type = tag == kTagInput    ? ReportType::Input
                                        : tag == kTagOutput ? ReportType::Output
                                                            : ReportType::Feature;
                Field(at, type, data);
            }
            break;
        default: break;
        }
        m_local.Clear();
    }

    void Field(size_t at, ReportType type, uint32_t flags)
    {
        const auto t = static_cast<size_t>(type);
        // One offset per report type and report id, shared by every collection using that id, so
        // fields follow one another across collections.
        uint32_t& bits = m_reportBits[t][m_global.reportId];
        // Computed in 64 bits so the product cannot wrap before the length check.
        const uint64_t fieldBits = static_cast<uint64_t>(m_global.reportSize) * m_global.reportCount;
        if (bits + fieldBits > static_cast<uint64_t>(kMaxReportBytes) * 8) {
            Fail(at, "report too long");
            return;
        }
        HidFieldLayout layout;
        layout.reportId = m_global.reportId;
        layout.bitOffset = bits;
        layout.bitSize = static_cast<uint16_t>(m_global.reportSize);
        layout.logicalMin = m_global.logicalMin.AsSigned();
        layout.logicalMax = ResolveLogicalMax(m_global.logicalMin, m_global.logicalMax);
        // One id per main item, shared by all its capabilities; array capabilities are grouped by
        // it.
        layout.fieldId = m_nextFieldId++;
        bits += static_cast<uint32_t>(fieldBits);

        if (m_depth == 0 || m_result.m_collections.empty()) {
            return; // a field outside every collection belongs to no interface; its bits still count
        }
        HidTopCollection& top = m_result.m_collections.back();
        auto& ids = top.reportIds[t];
        // Inserting in order keeps the ids sorted and unique for the binary search in
        // UsesReportId.
        if (std::find(ids.begin(), ids.end(), layout.reportId) == ids.end()) {
            ids.insert(std::upper_bound(ids.begin(), ids.end(), layout.reportId), layout.reportId);
        }
        // The id and the bits still count for padding; only capabilities are left out.
        if ((flags & kFlagConstant) || m_local.usages.empty() || fieldBits == 0) {
            return; // padding
        }
        // Arrays go to ArrayField, one-bit variables to VariableButtons, and wider variables to
        // VariableValues.
        if (!(flags & kFlagVariable)) {
            ArrayField(at, top, t, layout);
        } else if (layout.bitSize == 1) {
            VariableButtons(at, top, t, layout);
        } else {
            VariableValues(at, top, t, layout, (flags & kFlagNullState) != 0);
        }
    }

    bool RoomForCaps(size_t at)
    {
        if (m_capCount >= kMaxCapabilities) {
            Fail(at, "too many capabilities");
            return false;
        }
        ++m_capCount;
        return true;
    }

    // All capabilities share one layout whose reportCount is the number of slots. arrayIndex is
    // where each usage starts in the joined usage list: usage 2, range 4..6, then usage 9 gives
    // indices 0, 1 and 4.
    void ArrayField(size_t at, HidTopCollection& top, size_t t, HidFieldLayout layout)
    {
        layout.reportCount = m_global.reportCount;
        uint32_t index = 0;
        for (const LocalUsage& usage : m_local.usages) {
            if (!RoomForCaps(at)) {
                return;
            }
            HidButtonCaps caps;
            caps.layout = layout;
            caps.usagePage = PageOf(usage);
            caps.isArray = true;
            caps.isRange = usage.min != usage.max;
            caps.usageMin = usage.min;
            caps.usageMax = usage.max;
            caps.arrayIndex = index;
            index += usage.max - usage.min + 1;
            top.buttons[t].push_back(caps);
        }
    }

    // Each bit carries one usage, and ranges cover consecutive bits clipped by the count. With
    // count 5 and ranges 1..3 and 4..9, the second range covers 2 bits, so its usageMax is 5.
    // Usages past the count are ignored.
    void VariableButtons(size_t at, HidTopCollection& top, size_t t, const HidFieldLayout& layout)
    {
        uint32_t field = 0;
        for (const LocalUsage& usage : m_local.usages) {
            if (field >= m_global.reportCount) {
                break;
            }
            if (!RoomForCaps(at)) {
                return;
            }
            const uint32_t covered = std::min<uint32_t>(usage.max - usage.min + 1, m_global.reportCount - field);
            HidButtonCaps caps;
            caps.layout = layout;
            caps.layout.bitOffset = layout.bitOffset + field;
            caps.layout.reportCount = covered;
            caps.usagePage = PageOf(usage);
            caps.isRange = usage.min != usage.max;
            caps.usageMin = usage.min;
            caps.usageMax = usage.min + covered - 1;
            top.buttons[t].push_back(caps);
            field += covered;
        }
    }

    // The offset advances by bitSize per field. With count 4 and single usages X and Y, X covers 1
    // field and the last, Y, covers the remaining 3.
    void VariableValues(size_t at, HidTopCollection& top, size_t t, const HidFieldLayout& layout, bool hasNull)
    {
        uint32_t field = 0;
        for (size_t i = 0; i < m_local.usages.size() && field < m_global.reportCount; ++i) {
            const LocalUsage& usage = m_local.usages[i];
            if (!RoomForCaps(at)) {
                return;
            }
            const uint32_t remaining = m_global.reportCount - field;
            const bool last = i + 1 == m_local.usages.size();
            uint32_t covered = std::min<uint32_t>(usage.max - usage.min + 1, remaining);
            if (last && usage.min == usage.max) {
                covered = remaining; // the last usage applies to every field left over
            }
            HidValueCaps caps;
            caps.layout = layout;
            caps.layout.bitOffset = layout.bitOffset + field * layout.bitSize;
            caps.layout.reportCount = covered;
            caps.usagePage = PageOf(usage);
            caps.isRange = usage.min != usage.max;
            caps.usageMin = usage.min;
            // A single usage keeps usageMax equal to usageMin even when it covers several fields.
            caps.usageMax = caps.isRange ? usage.min + covered - 1 : usage.min;
            caps.physicalMin = m_global.physicalMin.AsSigned();
            caps.physicalMax = m_global.physicalMax.AsSigned();
            caps.hasNull = hasNull;
            top.values[t].push_back(caps);
            field += covered;
        }
    }

    // A report of 13 bits needs 2 bytes, and one byte is added for the leading id byte, giving 3.
    // A type with no report ids gets length 0.
    void FinishLengths()
    {
        for (HidTopCollection& top : m_result.m_collections) {
            for (size_t t = 0; t < kReportTypeCount; ++t) {
                uint32_t longest = 0;
                for (uint8_t id : top.reportIds[t]) {
                    longest = std::max(longest, (m_reportBits[t][id] + 7) / 8);
                }
                top.reportByteLength[t] = top.reportIds[t].empty() ? 0 : longest + 1;
            }
        }
    }

    std::span<const uint8_t> m_bytes;
    ReportDescriptor m_result;
    GlobalState m_global;
    std::vector<GlobalState> m_globalStack;
    LocalState m_local;
    size_t m_depth = 0;
    bool m_skipping = false; // the current top-level collection has a fault: its fields are left out
    const char* m_globalFault = nullptr; // a global item outside collections that could not be taken
    size_t m_globalFaultOffset = 0;
    size_t m_capCount = 0;
    uint32_t m_nextFieldId = 0;
    // Running bit totals indexed by report type and then by the one-byte report id.
    std::array<std::array<uint32_t, 256>, kReportTypeCount> m_reportBits{};
};

ReportDescriptor ReportDescriptor::Parse(std::span<const uint8_t> bytes)
{
    return DescriptorParser(bytes).Run();
}

bool HidTopCollection::UsesReportId(ReportType type, uint8_t id) const
{
    const auto& ids = reportIds[static_cast<size_t>(type)];
    // This relies on Field inserting ids in sorted order.
    return std::binary_search(ids.begin(), ids.end(), id);
}

// An array field can report at most one usage per slot, so it adds its reportCount once, however
// many capabilities share its fieldId. A variable capability adds its range width. Only
// capabilities on the given page count.
uint32_t HidTopCollection::MaxUsageListLength(ReportType type, uint16_t usagePage) const
{
    uint32_t total = 0;
    uint32_t lastArrayField = UINT32_MAX;
    for (const HidButtonCaps& caps : buttons[static_cast<size_t>(type)]) {
        if (caps.usagePage != usagePage) {
            continue;
        }
        if (caps.isArray) {
            if (caps.layout.fieldId != lastArrayField) { // one array field yields at most reportCount usages
                total += caps.layout.reportCount;
                lastArrayField = caps.layout.fieldId;
            }
        } else {
            total += caps.usageMax - caps.usageMin + 1;
        }
    }
    return total;
}

// Bits are read least-significant first after the leading id byte. With bitOffset 3, bitSize 4 and
// fieldIndex 1, bits 15 to 18 are read: bit 7 of byte 1 and bits 0 to 2 of byte 2. raw is 0
// whenever false is returned.
bool ReadField(std::span<const uint8_t> report, const HidFieldLayout& layout, uint32_t fieldIndex, uint32_t& raw)
{
    raw = 0;
    if (report.empty() || fieldIndex >= layout.reportCount || layout.bitSize == 0) {
        return false;
    }
    const uint64_t first = 8 + layout.bitOffset + static_cast<uint64_t>(fieldIndex) * layout.bitSize;
    const uint64_t end = first + layout.bitSize;
    if (end > static_cast<uint64_t>(report.size()) * 8) {
        return false;
    }
    const uint32_t wanted = std::min<uint32_t>(layout.bitSize, 32); // wider fields: their low 32 bits
    for (uint32_t i = 0; i < wanted; ++i) {
        const uint64_t bit = first + i;
        if ((report[bit / 8] >> (bit % 8)) & 1) {
            raw |= 1u << i;
        }
    }
    return true;
}

int32_t SignExtend(uint32_t raw, uint16_t bitSize)
{
    // For raw 0xF with bitSize 4: sign is 8 and mask is 0xF, giving (0xF ^ 8) - 8 = -1.
    if (bitSize == 0 || bitSize >= 32) {
        return static_cast<int32_t>(raw);
    }
    const uint32_t sign = 1u << (bitSize - 1);
    const uint32_t mask = (1u << bitSize) - 1;
    raw &= mask;
    return static_cast<int32_t>((raw ^ sign) - sign);
}

// Matches capabilities by the report's first byte as id. A variable capability reports usageMin +
// f for each set bit. An array slot's value minus logicalMin is an index into the field's joined
// usage list. With ranges 4..6 at index 0 and usage 9 at index 3, a value of 3 gives 9 and a value
// of 1 gives 5. Usage 0 is never returned.
std::vector<uint16_t> ReportUsages(std::span<const HidButtonCaps> caps, uint16_t usagePage,
                                   std::span<const uint8_t> report)
{
    std::vector<uint16_t> found;
    if (report.empty()) {
        return found;
    }
    const uint8_t id = report[0];
    for (size_t i = 0; i < caps.size(); ++i) {
        const HidButtonCaps& cap = caps[i];
        if (cap.layout.reportId != id) {
            continue;
        }
        if (!cap.isArray) {
            if (cap.usagePage != usagePage) {
                continue;
            }
            for (uint32_t f = 0; f < cap.layout.reportCount; ++f) {
                uint32_t raw = 0;
                const uint32_t usage = cap.usageMin + f;
                if (ReadField(report, cap.layout, f, raw) && raw != 0 && usage != 0) {
                    found.push_back(static_cast<uint16_t>(usage));
                }
            }
            continue;
        }
        // An array field is shared by consecutive capabilities; handle it once, at its first capability.
        if (i > 0 && caps[i - 1].isArray && caps[i - 1].layout.fieldId == cap.layout.fieldId) {
            continue;
        }
        const bool isSigned = cap.layout.logicalMin < 0;
        for (uint32_t f = 0; f < cap.layout.reportCount; ++f) {
            uint32_t raw = 0;
            if (!ReadField(report, cap.layout, f, raw)) {
                // A failed read means the report ends before this slot, so the later slots cannot
                // be read either.
                break;
            }
            const int64_t value = isSigned ? SignExtend(raw, cap.layout.bitSize) : static_cast<int64_t>(raw);
            if (value < cap.layout.logicalMin || value > cap.layout.logicalMax) {
                continue; // outside the logical range: no usage in this slot
            }
            const uint64_t index = static_cast<uint64_t>(value - cap.layout.logicalMin);
            // Only capabilities of this same field, starting at i, are searched for the index.
            for (size_t j = i; j < caps.size() && caps[j].isArray && caps[j].layout.fieldId == cap.layout.fieldId;
                 ++j) {
                const HidButtonCaps& c = caps[j];
                const uint64_t count = static_cast<uint64_t>(c.usageMax) - c.usageMin + 1;
                if (index >= c.arrayIndex && index < c.arrayIndex + count) {
                    const uint64_t usage = c.usageMin + (index - c.arrayIndex);
                    if (c.usagePage == usagePage && usage != 0) {
                        found.push_back(static_cast<uint16_t>(usage));
                    }
                    break;
                }
            }
        }
    }
    return found;
}

} // namespace keyvane::device
