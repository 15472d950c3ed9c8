/*
 * Checks the fixed-size binary macro record. NewMacroRecord followed by WriteMacroRecord must give
 * an exact little-endian layout, and ReadMacroRecord must round-trip a valid record byte for byte
 * while pulling bad input back into range. SetName must cut a name to fit its field. The expected
 * offsets fix the layout: name units at bytes 0 to 499, loop count at 500, a flag word at 502, id
 * at 506, action count at 508 and 8-byte steps from 512. That makes 512 + 4000 × 8 = 32512 bytes,
 * and 4000 is the largest action count.
 */
#include "model/MacroRecord.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace keyvane::macros {

using model::MacroRecord;
using model::NewMacroRecord;
using model::ReadMacroRecord;
using model::WriteMacroRecord;
using model::kMacroRecordSize;
using model::kStepPress;
using model::kStepRelease;
namespace {

std::vector<std::uint8_t> Written(const MacroRecord& record)
{
    // Prefilling with 0xEE shows up any byte the writer leaves untouched, which a zero fill would
    // hide behind a cleared field.
    std::vector<std::uint8_t> bytes(kMacroRecordSize, 0xEE);
    WriteMacroRecord(record, std::span(bytes).first<kMacroRecordSize>());
    return bytes;
}

std::uint16_t Word(const std::vector<std::uint8_t>& bytes, std::size_t at)
{
    // Little-endian 16-bit read: bytes {0x07, 0x00} give 7.
    return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

TEST(MacroRecordTest, NewRecordLayout)
{
    // make_unique keeps the 32512-byte record off the stack.
    auto record = std::make_unique<MacroRecord>(NewMacroRecord(u"Ab", 7));
    record->actionCount = 2;
    record->actions[0] = {40950, 0x11D, kStepPress};
    record->actions[1] = {0x01020304, 0x200, kStepRelease};
    const std::vector<std::uint8_t> bytes = Written(*record);
    ASSERT_EQ(bytes.size(), 32512u);
    EXPECT_EQ(Word(bytes, 0), u'A');
    EXPECT_EQ(Word(bytes, 2), u'b');
    EXPECT_EQ(Word(bytes, 4), 0);
    EXPECT_EQ(Word(bytes, 498), 0);
    EXPECT_EQ(bytes[500], 1) << "loop count";
    EXPECT_EQ(bytes[501], 0);
    EXPECT_EQ(Word(bytes, 502), 1) << "fresh flag";
    EXPECT_EQ(Word(bytes, 504), 0);
    EXPECT_EQ(Word(bytes, 506), 7) << "id";
    EXPECT_EQ(Word(bytes, 508), 2) << "action count";
    EXPECT_EQ(Word(bytes, 510), 0);
    const std::vector<std::uint8_t> steps(bytes.begin() + 512, bytes.begin() + 528);
    // Each step is a 32-bit value, a 16-bit code and a 16-bit kind, all little-endian. 40950 is
    // 0x9FF6, hence F6 9F 00 00, then 0x11D as 1D 01 and kStepPress as 00 00; the second step
    // gives 04 03 02 01, then 00 02, then kStepRelease as 01 00.
    EXPECT_EQ(steps, (std::vector<std::uint8_t>{0xF6, 0x9F, 0, 0, 0x1D, 0x01, 0, 0, 0x04, 0x03, 0x02, 0x01, 0x00, 0x02,
                                                0x01, 0x00}));
    // Step slots past actionCount are written as zeros.
    EXPECT_TRUE(std::all_of(bytes.begin() + 528, bytes.end(), [](std::uint8_t b) { return b == 0; }));
}

TEST(MacroRecordTest, ReadKeepsEveryByteOfASoundRecord)
{
    std::vector<std::uint8_t> bytes(kMacroRecordSize);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 13 + 1);
    bytes[0] = bytes[1] = 0;              // empty name
    // 0x0FA0 is 4000, the largest count accepted. The equality below shows that every byte
    // survives a read and a write, including unused step slots.
    bytes[508] = 0xA0, bytes[509] = 0x0F; // 4000 actions
    auto record = std::make_unique<MacroRecord>();
    ASSERT_TRUE(ReadMacroRecord(bytes, *record));
    EXPECT_EQ(record->actionCount, 4000);
    EXPECT_EQ(Written(*record), bytes);
}

TEST(MacroRecordTest, UntrustedRecords)
{
    struct Case {
        const char* name;
        std::size_t size;
        std::uint16_t actionCount;
        bool fillName;
        std::uint16_t id;
        bool accepted;
        std::uint16_t countAfter;
        std::size_t nameLengthAfter;
    };
    // A rejected record is still left in range. Short input leaves it empty, and a count above
    // 4000 is clamped to 4000 while the name keeps its two units. An unterminated name is accepted
    // but cut to 249 units, and ids 0 and 0xFFFF are taken unchanged.
    const Case cases[] = {
        {"short input", kMacroRecordSize - 1, 1, false, 1, false, 0, 0},
        {"4001 actions", kMacroRecordSize, 4001, false, 1, false, 4000, 2},
        {"65535 actions", kMacroRecordSize, 65535, false, 1, false, 4000, 2},
        {"name without terminator", kMacroRecordSize, 3, true, 1, true, 3, 249},
        {"id 0", kMacroRecordSize, 3, false, 0, true, 3, 2},
        {"id above 100", kMacroRecordSize, 3, false, 0xFFFF, true, 3, 2},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> bytes(c.size);
        if (c.size >= kMacroRecordSize) {
            bytes[0] = 'x';
            bytes[2] = 'y';
            if (c.fillName)
                for (std::size_t i = 0; i < 500; i += 2)
                    bytes[i] = 'n';
            bytes[506] = static_cast<std::uint8_t>(c.id);
            bytes[507] = static_cast<std::uint8_t>(c.id >> 8);
            bytes[508] = static_cast<std::uint8_t>(c.actionCount);
            bytes[509] = static_cast<std::uint8_t>(c.actionCount >> 8);
        }
        auto record = std::make_unique<MacroRecord>();
        // Starting from 55 shows that the read overwrites the id with whatever the input holds.
        record->id = 55;
        EXPECT_EQ(ReadMacroRecord(bytes, *record), c.accepted) << c.name;
        EXPECT_EQ(record->actionCount, c.countAfter) << c.name;
        EXPECT_EQ(record->Steps().size(), c.countAfter) << c.name;
        EXPECT_EQ(record->Name().size(), c.nameLengthAfter) << c.name;
        // The last name unit is zero in every case, so Name() always finds a terminator.
        EXPECT_EQ(record->name[249], 0) << c.name;
        if (c.size >= kMacroRecordSize) {
            EXPECT_EQ(record->id, c.id) << c.name;
        }
    }
}

TEST(MacroRecordTest, SetNameCutsAtTheFieldWithoutSplittingAPair)
{
    auto record = std::make_unique<MacroRecord>();
    std::u16string longName(300, u'a');
    record->SetName(longName);
    EXPECT_EQ(record->Name(), std::u16string(249, u'a'));

    // 248 units plus the two units of the surrogate pair make 250, one over the 249-unit limit.
    // The whole pair is dropped rather than half of it.
    std::u16string pairAtEnd(248, u'a');
    pairAtEnd += u"\U0001F600";
    record->SetName(pairAtEnd);
    EXPECT_EQ(record->Name(), std::u16string(248, u'a'));

    record->SetName(u"short");
    EXPECT_EQ(record->Name(), u"short");
    EXPECT_EQ(record->name[5], 0);
    EXPECT_EQ(record->name[248], 0) << "a shorter name clears the rest of the field";
}

} // namespace
} // namespace keyvane::macros
