/*
 * Checks the HID report descriptor parser and the report readers built on its result. Parse turns
 * descriptor bytes into top-level collections, each holding per-report-type report ids, byte
 * lengths, value fields and button capabilities; the tests index those per-type arrays with kIn,
 * kOut and kFeature. ReportUsages walks a collection's button capabilities over a received report,
 * and ReadField and SignExtend read single fields from a layout. The malformed and fault cases
 * check that a parse error is recorded in Error and ErrorOffset and on the collection it happened
 * in, while the collections around it stay whole.
 */
#include "device/DeviceTestSupport.h"
#include "device/ReportDescriptor.h"

#include <gtest/gtest.h>

namespace keyvane::device {
namespace {

using test::BootKeyboardDescriptor;
using test::CommandDescriptor;
using test::ConsumerDescriptor;
using test::SharedDescriptor;

// ReportType values used as indices into each collection's per-type arrays (reportIds,
// reportByteLength, values, buttons).
constexpr auto kIn = static_cast<size_t>(ReportType::Input);
constexpr auto kOut = static_cast<size_t>(ReportType::Output);
constexpr auto kFeature = static_cast<size_t>(ReportType::Feature);

// Joins descriptor fragments in the order given, so a test can wrap faulty items between a known
// head and tail, or chain whole descriptors.
std::vector<uint8_t> concat(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

TEST(ReportDescriptor, CommandCollectionHas64ByteReportsWithId4)
{
    const auto parsed = ReportDescriptor::Parse(CommandDescriptor());
    ASSERT_TRUE(parsed.Ok()) << parsed.Error();
    ASSERT_EQ(parsed.Collections().size(), 1u);
    const auto& top = parsed.Collections()[0];
    EXPECT_EQ(top.usagePage, 0xFF1C);
    EXPECT_EQ(top.usage, 0x92);
    EXPECT_TRUE(parsed.UsesReportIds());
    EXPECT_EQ(top.reportIds[kIn], std::vector<uint8_t>{4});
    EXPECT_EQ(top.reportIds[kOut], std::vector<uint8_t>{4});
    // The id byte plus 63 data bytes.
    EXPECT_EQ(top.reportByteLength[kIn], 64u);
    EXPECT_EQ(top.reportByteLength[kOut], 64u);
    // No feature report is declared, so its length stays 0 rather than counting an id byte.
    EXPECT_EQ(top.reportByteLength[kFeature], 0u);
    // The 63 data bytes form one value field of 63 8-bit entries, not 63 fields, and none of it is
    // a button.
    ASSERT_EQ(top.values[kIn].size(), 1u);
    EXPECT_EQ(top.values[kIn][0].layout.reportCount, 63u);
    EXPECT_EQ(top.values[kIn][0].layout.bitSize, 8);
    EXPECT_EQ(top.values[kIn][0].layout.logicalMax, 255); // 0x00FF written in two bytes
    EXPECT_TRUE(top.buttons[kIn].empty());
}

TEST(ReportDescriptor, ConsumerArrayIsOneArrayButtonCapability)
{
    const auto parsed = ReportDescriptor::Parse(ConsumerDescriptor());
    ASSERT_TRUE(parsed.Ok()) << parsed.Error();
    const auto& top = parsed.Collections().at(0);
    EXPECT_EQ(top.usagePage, 0x0C);
    EXPECT_EQ(top.usage, 0x01);
    // 5 = the id byte plus two 16-bit array slots, as the usage test below reads them.
    EXPECT_EQ(top.reportByteLength[kIn], 5u);
    ASSERT_EQ(top.buttons[kIn].size(), 1u);
    const auto& caps = top.buttons[kIn][0];
    // The whole usage range 0..0x1FFF is one array capability, not one capability per usage.
    EXPECT_TRUE(caps.isArray);
    EXPECT_EQ(caps.usageMin, 0u);
    EXPECT_EQ(caps.usageMax, 0x1FFFu);
    EXPECT_EQ(caps.layout.reportId, 3);
    // Two array slots mean at most two consumer usages can be listed from one input report.
    EXPECT_EQ(top.MaxUsageListLength(ReportType::Input, 0x0C), 2u);
}

TEST(ReportDescriptor, SharedNodeKeepsReportIdsPerCollection)
{
    const auto parsed = ReportDescriptor::Parse(SharedDescriptor());
    ASSERT_TRUE(parsed.Ok()) << parsed.Error();
    // Collections follow the order of the descriptor, and the ids stay with their own collection:
    // 4 belongs to the command collection only, 3 to the consumer collection only.
    ASSERT_EQ(parsed.Collections().size(), 2u);
    const auto& command = parsed.Collections()[0];
    const auto& consumer = parsed.Collections()[1];
    EXPECT_EQ(command.usagePage, 0xFF1C);
    EXPECT_EQ(consumer.usagePage, 0x0C);
    EXPECT_TRUE(command.UsesReportId(ReportType::Input, 4));
    EXPECT_FALSE(command.UsesReportId(ReportType::Input, 3));
    EXPECT_TRUE(consumer.UsesReportId(ReportType::Input, 3));
    EXPECT_FALSE(consumer.UsesReportId(ReportType::Input, 4));
    EXPECT_EQ(command.reportByteLength[kIn], 64u);
    EXPECT_EQ(consumer.reportByteLength[kIn], 5u);
    // The consumer collection has output length 0 even though its sibling in the same descriptor
    // has 64.
    EXPECT_EQ(consumer.reportByteLength[kOut], 0u);
}

TEST(ReportDescriptor, BootKeyboardWithoutIds)
{
    const auto parsed = ReportDescriptor::Parse(BootKeyboardDescriptor());
    ASSERT_TRUE(parsed.Ok()) << parsed.Error();
    // Even without report ids, reports are counted with a leading id byte of 0, which the lengths
    // below include.
    EXPECT_FALSE(parsed.UsesReportIds());
    const auto& top = parsed.Collections().at(0);
    EXPECT_EQ(top.usagePage, 0x01);
    EXPECT_EQ(top.usage, 0x06);
    EXPECT_EQ(top.reportByteLength[kIn], 9u);  // 0 id byte + modifiers + reserved + six keys
    EXPECT_EQ(top.reportByteLength[kOut], 2u); // 0 id byte + LED bits and padding
    // Two input capabilities: the eight modifier usages 0xE0..0xE7 as a bit field, and the key
    // slots as an array.
    ASSERT_EQ(top.buttons[kIn].size(), 2u);
    EXPECT_FALSE(top.buttons[kIn][0].isArray);
    EXPECT_EQ(top.buttons[kIn][0].usageMin, 0xE0u);
    EXPECT_EQ(top.buttons[kIn][0].usageMax, 0xE7u);
    EXPECT_TRUE(top.buttons[kIn][1].isArray);
    EXPECT_EQ(top.buttons[kIn][1].layout.bitOffset, 16u); // after the constant byte
    // 14 = 8 modifier bits plus 6 array slots, the most usages one boot keyboard report can yield.
    EXPECT_EQ(top.MaxUsageListLength(ReportType::Input, 0x07), 14u);
    ASSERT_EQ(top.buttons[kOut].size(), 1u);
    EXPECT_EQ(top.buttons[kOut][0].usagePage, 0x08);
}

TEST(ReportDescriptor, PushPopRestoresGlobalsAndLongItemsAreSkipped)
{
    const std::vector<uint8_t> bytes = {
        0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, // vendor collection
        0x85, 0x01, 0x75, 0x08, 0x95, 0x02,       // id 1, two bytes
        0xA4,                                     // push
        0x85, 0x02, 0x95, 0x10,                   // id 2, sixteen bytes
        0xFE, 0x03, 0x10, 0xAA, 0xBB, 0xCC,       // long item with three data bytes
        0x09, 0x02, 0x81, 0x02,                   // input on id 2
        0xB4,                                     // pop: id 1, two bytes again
        0x09, 0x03, 0x81, 0x02,                   // input on id 1
        0xC0,
    };
    const auto parsed = ReportDescriptor::Parse(bytes);
    ASSERT_TRUE(parsed.Ok()) << parsed.Error();
    const auto& top = parsed.Collections().at(0);
    EXPECT_EQ(top.reportIds[kIn], (std::vector<uint8_t>{1, 2}));
    // 17 = the id byte plus the 16 bytes of report 2. The length is that of the longest input
    // report, not a sum over the ids.
    EXPECT_EQ(top.reportByteLength[kIn], 17u);
    // The second value field is declared after the pop, so it shows the restored report id 1 and
    // count 2 rather than the pushed id 2 and count 16.
    ASSERT_EQ(top.values[kIn].size(), 2u);
    EXPECT_EQ(top.values[kIn][1].layout.reportId, 1);
    EXPECT_EQ(top.values[kIn][1].layout.reportCount, 2u);
}

TEST(ReportDescriptor, ExtendedUsagesCarryTheirOwnPage)
{
    const std::vector<uint8_t> bytes = {
        0x05, 0x01,                   // usage page generic desktop
        0x0B, 0x01, 0x00, 0x0C, 0x00, // usage consumer control, page in the item
        0xA1, 0x01,
        0x15, 0x00, 0x25, 0x01, 0x75, 0x01, 0x95, 0x02,
        0x0B, 0xE9, 0x00, 0x0C, 0x00, // volume up on the consumer page
        0x09, 0x30,                   // X on the generic desktop page
        0x81, 0x02,
        0x95, 0x06, 0x81, 0x01,       // padding
        0xC0,
    };
    const auto parsed = ReportDescriptor::Parse(bytes);
    ASSERT_TRUE(parsed.Ok()) << parsed.Error();
    const auto& top = parsed.Collections().at(0);
    // The collection's usage takes its page from the four-byte usage item, overriding the usage
    // page set before it.
    EXPECT_EQ(top.usagePage, 0x0C);
    EXPECT_EQ(top.usage, 0x01);
    ASSERT_EQ(top.buttons[kIn].size(), 2u);
    // The first usage carries its own page; the second, written without a page, falls back to the
    // global page, and its one-bit field follows the first at bit 1.
    EXPECT_EQ(top.buttons[kIn][0].usagePage, 0x0C);
    EXPECT_EQ(top.buttons[kIn][0].usageMin, 0xE9u);
    EXPECT_EQ(top.buttons[kIn][1].usagePage, 0x01);
    EXPECT_EQ(top.buttons[kIn][1].layout.bitOffset, 1u);
}

TEST(ReportDescriptor, MalformedInputsFailWithoutCrashing)
{
    // why is the failure message; collectionsKept is how many collections must survive the fault.
    struct Case {
        const char* why;
        std::vector<uint8_t> bytes;
        size_t collectionsKept;
    };
    // Forty nested collections with no end item exceed the parser's nesting limit.
    std::vector<uint8_t> deep;
    for (int i = 0; i < 40; ++i) {
        deep.insert(deep.end(), {0x09, 0x01, 0xA1, 0x01});
    }
    // head opens one collection, so every fault placed after it must leave exactly that
    // collection, marked with an error.
    const std::vector<uint8_t> head = {0x05, 0x01, 0x09, 0x06, 0xA1, 0x01};
    const Case cases[] = {
        {"item data cut off", {0x06, 0x1C}, 0},
        {"four-byte item cut off", {0x07, 0x1C, 0xFF}, 0},
        {"long item header cut off", {0xFE, 0x05}, 0},
        {"long item data cut off", {0xFE, 0x05, 0x10, 0x01, 0x02}, 0},
        {"pop without push", {0xB4}, 0},
        {"end collection without collection", {0xC0}, 0},
        {"collection left open keeps what was parsed", head, 1},
        {"report id 0", concat({head, {0x85, 0x00}}), 1},
        {"report count beyond any report", concat({head, {0x97, 0xFF, 0xFF, 0xFF, 0xFF}}), 1},
        {"report size beyond 256 bits", concat({head, {0x76, 0x01, 0x01}}), 1},
        {"report longer than the limit", concat({head, {0x75, 0x08, 0x96, 0x01, 0x10, 0x09, 0x01, 0x81, 0x02}}), 1},
        {"collections nested without end", deep, 1},
        {"command descriptor cut in the middle",
         std::vector<uint8_t>(CommandDescriptor().begin(), CommandDescriptor().begin() + 12), 1},
    };
    for (const Case& c : cases) {
        const auto parsed = ReportDescriptor::Parse(c.bytes);
        // Every case fails, reports an offset within the input, and keeps only the collections
        // opened before the fault.
        EXPECT_FALSE(parsed.Ok()) << c.why;
        EXPECT_LE(parsed.ErrorOffset(), c.bytes.size()) << c.why;
        EXPECT_EQ(parsed.Collections().size(), c.collectionsKept) << c.why;
        for (const HidTopCollection& top : parsed.Collections()) {
            EXPECT_FALSE(top.error.empty()) << c.why << ": the collection the fault is in is marked";
        }
    }
}

// What the kernel takes, the parser takes: a range's ends in either order, a reversed (empty) range, a maximum
// without its minimum (counted from 0), global, local and main items with tags nobody defined.
TEST(ReportDescriptor, QuirksTheKernelAcceptsAreAccepted)
{
    struct Case {
        const char* why;
        // ranges lists, per button capability, the usageMin..usageMax the input item ends up with.
        std::vector<uint8_t> items; // between the consumer collection's report id and its input item
        std::vector<std::pair<uint32_t, uint32_t>> ranges;
    };
    // In the reversed-range and dropped-minimum cases, only the lone usage 0xE9 or 0xE2 makes a
    // capability; the unknown-items case gets no capability at all.
    const Case cases[] = {
        {"maximum before minimum", {0x2A, 0xFF, 0x1F, 0x19, 0x00}, {{0, 0x1FFF}}},
        {"minimum before maximum", {0x19, 0x01, 0x2A, 0xFF, 0x1F}, {{1, 0x1FFF}}},
        {"reversed range holds no usage", {0x19, 0x05, 0x29, 0x01, 0x09, 0xE9}, {{0xE9, 0xE9}}},
        {"maximum without minimum", {0x29, 0x05}, {{0, 5}}},
        {"minimum without maximum is dropped", {0x09, 0xE2, 0x19, 0x07}, {{0xE2, 0xE2}}},
        {"unknown global items", {0xC5, 0x01, 0xF6, 0x34, 0x12, 0x09, 0xE9}, {{0xE9, 0xE9}}},
        {"unknown local and main items", {0xB8, 0x01, 0x09, 0xE9, 0xD0}, {}},
    };
    for (const Case& c : cases) {
        // The same head and tail wrap every case, so only the items under test differ.
        std::vector<uint8_t> bytes = {0x05, 0x0C, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x03, 0x15, 0x00, 0x26, 0xFF, 0x1F};
        bytes.insert(bytes.end(), c.items.begin(), c.items.end());
        bytes.insert(bytes.end(), {0x75, 0x10, 0x95, 0x02, 0x81, 0x00, 0xC0});
        const auto parsed = ReportDescriptor::Parse(bytes);
        EXPECT_TRUE(parsed.Ok()) << c.why << ": " << parsed.Error();
        ASSERT_EQ(parsed.Collections().size(), 1u) << c.why;
        const HidTopCollection& top = parsed.Collections()[0];
        EXPECT_TRUE(top.error.empty()) << c.why;
        // Whatever the items, the input report keeps the 5 bytes the tail gives it, and no
        // collection is marked.
        EXPECT_EQ(top.reportByteLength[0], 5u) << c.why;
        std::vector<std::pair<uint32_t, uint32_t>> ranges;
        for (const HidButtonCaps& caps : top.buttons[0]) {
            ranges.emplace_back(caps.usageMin, caps.usageMax);
        }
        EXPECT_EQ(ranges, c.ranges) << c.why;
    }
}

// A fault inside one collection marks that collection alone: the collections before and after it keep their report
// ids, lengths and fields.
TEST(ReportDescriptor, AFaultStaysInItsCollection)
{
    // keyboardHead and keys frame the faulty bytes inside the middle collection, so the fault has
    // parsed items on both sides.
    const std::vector<uint8_t> keyboardHead = {0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x85, 0x01};
    const std::vector<uint8_t> keys = {0x75, 0x08, 0x95, 0x06, 0x05, 0x07, 0x19, 0x00, 0x29, 0x65, 0x81, 0x00};
    std::vector<uint8_t> deep;
    // Forty nested collections, each closed again, so only the depth is at fault, not the balance.
    for (int i = 0; i < 40; ++i) {
        deep.insert(deep.end(), {0x09, 0x01, 0xA1, 0x02});
    }
    for (int i = 0; i < 40; ++i) {
        deep.push_back(0xC0);
    }
    // Seventeen pushes then seventeen pops: balanced, so only the push depth is at fault.
    std::vector<uint8_t> pushes(17, 0xA4);
    pushes.insert(pushes.end(), 17, 0xB4);
    struct Case {
        const char* why;
        std::vector<uint8_t> inside;
    };
    const Case cases[] = {
        {"field wider than 256 bits", {0x76, 0x01, 0x01, 0x95, 0x01, 0x81, 0x02}},
        {"report id 0", {0x85, 0x00}},
        {"pop without push", {0xB4}},
        {"report longer than the limit", {0x75, 0x08, 0x96, 0x01, 0x10, 0x09, 0x01, 0x81, 0x02}},
        {"collections nested too deep", deep},
        {"push nested too deep", pushes},
    };
    for (const Case& c : cases) {
        // Consumer, faulty keyboard, command: the fault sits in the middle collection.
        const auto bytes = concat({ConsumerDescriptor(), keyboardHead, c.inside, keys, {0xC0}, CommandDescriptor()});
        const auto parsed = ReportDescriptor::Parse(bytes);
        EXPECT_FALSE(parsed.Ok()) << c.why;
        ASSERT_EQ(parsed.Collections().size(), 3u) << c.why;
        const auto& all = parsed.Collections();
        EXPECT_TRUE(all[0].error.empty()) << c.why;
        EXPECT_FALSE(all[1].error.empty()) << c.why;
        EXPECT_TRUE(all[2].error.empty()) << c.why;
        // The neighbours keep their ids and lengths: id 3 with 5 bytes before the fault; id 4 with
        // 64-byte input and output after it.
        EXPECT_EQ(all[0].reportIds[0], std::vector<uint8_t>{3}) << c.why;
        EXPECT_EQ(all[0].reportByteLength[0], 5u) << c.why;
        EXPECT_EQ(all[2].usagePage, 0xFF1C) << c.why;
        EXPECT_EQ(all[2].reportIds[0], std::vector<uint8_t>{4}) << c.why;
        EXPECT_EQ(all[2].reportByteLength[0], 64u) << c.why;
        EXPECT_EQ(all[2].reportByteLength[1], 64u) << c.why;
    }

    // Cut off at the end: the collections before the cut stay.
    const auto cut = concat({CommandDescriptor(), ConsumerDescriptor()});
    // Dropping the last three bytes cuts into the second collection, the consumer one.
    const auto parsed = ReportDescriptor::Parse(std::span(cut).first(cut.size() - 3));
    ASSERT_EQ(parsed.Collections().size(), 2u);
    EXPECT_TRUE(parsed.Collections()[0].error.empty());
    EXPECT_FALSE(parsed.Collections()[1].error.empty());

    // A global item refused outside every collection spoils the state the next collection reads, and only that one.
    const auto spoilt = concat({{0x85, 0x00}, ConsumerDescriptor(), CommandDescriptor()});
    const auto outside = ReportDescriptor::Parse(spoilt);
    ASSERT_EQ(outside.Collections().size(), 2u);
    EXPECT_FALSE(outside.Collections()[0].error.empty());
    EXPECT_TRUE(outside.Collections()[1].error.empty());
}

TEST(ReportDescriptor, EmptyDescriptorHasNoCollections)
{
    // An empty input is no error: Ok with zero collections.
    const auto parsed = ReportDescriptor::Parse({});
    EXPECT_TRUE(parsed.Ok());
    EXPECT_TRUE(parsed.Collections().empty());
}

TEST(ReportUsages, FieldsAndArraysInReportOrder)
{
    const auto parsed = ReportDescriptor::Parse(BootKeyboardDescriptor());
    // The boot keyboard's input capabilities: modifier bits first, then the key array.
    const auto& caps = parsed.Collections().at(0).buttons[kIn];
    struct Case {
        const char* why;
        std::vector<uint8_t> report;
        std::vector<uint16_t> usages;
    };
    // Reports begin with id byte 0, matching a descriptor without ids. 0x82 sets modifier bits 1
    // and 7, giving 0xE1 and 0xE7 ahead of the slot usages; zero slots give nothing.
    const Case cases[] = {
        {"nothing pressed", {0, 0, 0, 0, 0, 0, 0, 0, 0}, {}},
        {"modifier bits then array slots", {0, 0x82, 0, 0x04, 0x05, 0, 0, 0, 0}, {0xE1, 0xE7, 0x04, 0x05}},
        {"slot value above the logical maximum is no usage", {0, 0, 0, 0x66, 0x04, 0, 0, 0, 0}, {0x04}},
        {"short report reads only what is there", {0, 0x01, 0, 0x04}, {0xE0, 0x04}},
        {"report with another id reads nothing", {1, 0xFF, 0, 0x04, 0, 0, 0, 0, 0}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReportUsages(caps, 0x07, c.report), c.usages) << c.why;
    }
    // An empty report yields no usages rather than failing.
    EXPECT_TRUE(ReportUsages(caps, 0x07, {}).empty());
}

TEST(ReportUsages, ConsumerArrayOf16BitUsages)
{
    const auto parsed = ReportDescriptor::Parse(ConsumerDescriptor());
    const auto& caps = parsed.Collections().at(0).buttons[kIn];
    // Slots are little-endian: bytes 0x02 0x04 read as 0x0402. A zero slot gives nothing, 0xFFFF
    // lies beyond usageMax 0x1FFF, and page 0x07 matches no capability of this collection.
    EXPECT_EQ(ReportUsages(caps, 0x0C, std::vector<uint8_t>{3, 0x02, 0x04, 0x11, 0x18}),
              (std::vector<uint16_t>{0x0402, 0x1811}));
    EXPECT_EQ(ReportUsages(caps, 0x0C, std::vector<uint8_t>{3, 0x01, 0x04, 0, 0}), std::vector<uint16_t>{0x0401});
    EXPECT_EQ(ReportUsages(caps, 0x0C, std::vector<uint8_t>{3, 0xFF, 0xFF, 0, 0}), std::vector<uint16_t>{});
    EXPECT_EQ(ReportUsages(caps, 0x07, std::vector<uint8_t>{3, 0x01, 0x04, 0, 0}), std::vector<uint16_t>{});
}

TEST(ReadField, SignedValuesAndBoundaries)
{
    // bitOffset counts from after the id byte. Field 0 takes data bits 4..15, the high nibble of
    // 0xF0 and all of 0xFF, giving 0xFFF. Field 1 takes bits 16..27, all of 0x23 and the low
    // nibble of 0x01, giving 0x123.
    HidFieldLayout layout;
    layout.bitOffset = 4;
    layout.bitSize = 12;
    layout.reportCount = 2;
    const std::vector<uint8_t> report = {0, 0xF0, 0xFF, 0x23, 0x01};
    uint32_t raw = 0;
    ASSERT_TRUE(ReadField(report, layout, 0, raw));
    EXPECT_EQ(raw, 0xFFFu);
    // SignExtend treats bit 11 as the sign, so twelve one bits give -1.
    EXPECT_EQ(SignExtend(raw, 12), -1);
    ASSERT_TRUE(ReadField(report, layout, 1, raw));
    EXPECT_EQ(raw, 0x123u);
    EXPECT_FALSE(ReadField(report, layout, 2, raw)); // beyond the report count
    // Field 1 needs report byte 4, which the four-byte report lacks, so the read fails instead of
    // reading past the end.
    EXPECT_FALSE(ReadField(std::vector<uint8_t>(report.begin(), report.begin() + 4), layout, 1, raw));
}

} // namespace
} // namespace keyvane::device
