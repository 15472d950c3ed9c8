// The keyboard's answers to command reports, spoken to through the node as the host does.
#include "HostSide.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace keyvane::emulator::test {
namespace {

// Recomputes the answer's checksum over the fixed range 3 to 63, independently of Reseal, and
// truncates it to the 16 bits of bytes 1 and 2. The caller must already have checked that there
// are 64 bytes.
uint16_t sumOfBytes3To63(const Bytes& report)
{
    unsigned sum = 0;
    for (std::size_t i = 3; i < 64; ++i)
        sum += report[i];
    return static_cast<uint16_t>(sum);
}

// Each byte is seed + 7·i modulo 256, so seed 0x31 gives 0x31, 0x38, 0x3F and so on. Because 7 is
// odd, any 256 consecutive bytes are all different, so a copy that lands shifted or in the wrong
// place shows up.
Bytes pattern(std::size_t size, uint8_t seed)
{
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(seed + i * 7);
    return bytes;
}

struct RequestCase {
    const char* name;
    std::function<Bytes()> request;
    uint8_t status; // 0x01 accepted, 0xFF malformed, 0xFE not executable
};

TEST(EmulatorProtocol, ChecksRequestsBeforeCarryingThemOut)
{
    // Edge cases are worked against 378-byte key tables and 32 640 bytes of macro memory (0xFF ×
    // 128). For the key tables, 56 bytes from 1078 end exactly at 1134 = 3 × 378, while starting
    // at 1079 crosses the end by one. A lighting read of 56 bytes at 84 passes 126 and is still
    // accepted, and key colours at 378 for 54 bytes end exactly at 432 = 144 × 3.
    const std::vector<RequestCase> cases = {
        {"well-formed read", [] { return Request(0x03, 44, 0); }, 0x01},
        {"checksum off by one",
         [] {
             Bytes r = Request(0x03, 44, 0);
             // Flipping the lowest bit puts the stored checksum exactly one away from the real
             // sum.
             r[1] ^= 1;
             return r;
         },
         0xFF},
        {"checksum ignores a payload byte",
         [] {
             Bytes r = Request(0x08, 3, 0, {1, 2, 3});
             r[63] = 9; // changed after sealing
             return r;
         },
         0xFF},
        {"63-byte report",
         [] {
             Bytes r = Request(0x01, 0, 0);
             // The dropped byte 63 was zero, so the checksum over what remains still matches and
             // only the size makes the report malformed.
             r.pop_back();
             return r;
         },
         0xFF},
        {"65-byte report",
         [] {
             Bytes r = Request(0x01, 0, 0);
             // An appended zero does not change the sum either, so again only the size is wrong.
             r.push_back(0);
             return r;
         },
         0xFF},
        {"empty report", [] { return Bytes{}; }, 0xFF},
        {"report id 3",
         [] {
             Bytes r = Request(0x01, 0, 0);
             // Byte 0 is outside the checksum, so the sum stays valid and only the id is wrong.
             r[0] = 3;
             return r;
         },
         0xFF},
        {"length 57", [] { return Request(0x07, 57, 0); }, 0xFF},
        {"unknown command 0x20", [] { return Request(0x20, 0, 0); }, 0xFE},
        {"device info past its 44 bytes", [] { return Request(0x03, 44, 1); }, 0xFE},
        {"key table past the third profile", [] { return Request(0x07, 56, 3 * 378 - 55); }, 0xFE},
        {"key table ending on the third profile", [] { return Request(0x07, 56, 3 * 378 - 56); }, 0x01},
        {"default key table past its size", [] { return Request(0x0F, 2, 377); }, 0xFE},
        {"lighting write past the three blocks", [] { return Request(0x06, 1, 126); }, 0xFE},
        {"lighting read of 56 at the third block", [] { return Request(0x05, 56, 84); }, 0x01},
        {"key colours for the last 18 keys", [] { return Request(0x11, 54, 7 * 54); }, 0x01},
        {"key colours past the 144 slots", [] { return Request(0x11, 3, 144 * 3); }, 0xFE},
        {"macro area past the capacity", [] { return Request(0x09, 1, 0xFF * 128); }, 0xFE},
        {"macro area at its last byte", [] { return Request(0x09, 1, 0xFF * 128 - 1); }, 0x01},
    };
    // One keyboard serves all the cases, so the rejection count and the request log build up
    // across the loop.
    PluggedKeyboard keyboard;
    ASSERT_TRUE(keyboard.command.Connected());
    // Counts 0xFF and 0xFE answers alike, so BadRequestCount is expected to count both kinds.
    uint64_t rejected = 0;
    for (const RequestCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes request = c.request();
        const Bytes answer = Exchange(keyboard.command, request);
        // Even malformed and empty requests must get a full 64-byte answer with id 4 and a valid
        // checksum.
        ASSERT_EQ(answer.size(), 64u);
        EXPECT_EQ(answer[0], 4);
        EXPECT_EQ(answer[7], c.status);
        EXPECT_EQ(answer[1] | (answer[2] << 8), sumOfBytes3To63(answer)) << "the answer carries its own checksum";
        // The echo check needs request bytes 3 to 6, so it is skipped for the empty report.
        if (request.size() >= 7) {
            EXPECT_TRUE(std::equal(request.begin() + 3, request.begin() + 7, answer.begin() + 3))
                << "command, length and address are echoed";
        }
        if (c.status != 0x01)
            ++rejected;
        EXPECT_EQ(keyboard.emulator.BadRequestCount(), rejected);
    }
    // Every request, accepted or not, must appear exactly once in the log.
    EXPECT_EQ(keyboard.emulator.RequestLog().size(), cases.size());
}

TEST(EmulatorProtocol, RejectedWriteLeavesTheAreaAlone)
{
    PluggedKeyboard keyboard;
    const Bytes before = keyboard.emulator.KeyTable(0);
    Bytes request = Request(0x08, 3, 0, {9, 9, 9});
    // Changing one checksum bit makes the request malformed, which must keep its payload out of
    // profile 0.
    request[1] ^= 0x10;
    EXPECT_EQ(Exchange(keyboard.command, request).at(7), 0xFF);
    // Length 56 at the last valid address but one crosses the end: nothing of it may land.
    EXPECT_EQ(Exchange(keyboard.command, Request(0x08, 56, 3 * 378 - 55, Bytes(56, 7))).at(7), 0xFE);
    // A partial copy of the crossing write would change the tail of profile 2. Comparing profile 2
    // with profile 0's old table works because every profile starts from the same factory table.
    EXPECT_EQ(keyboard.emulator.KeyTable(0), before);
    EXPECT_EQ(keyboard.emulator.KeyTable(2), before);
}

TEST(EmulatorProtocol, DeviceInfoReadAndWrite)
{
    PluggedKeyboard keyboard;
    const auto info = keyboard.emulator.DeviceInfo();
    EXPECT_EQ(info[10], 0) << "profile 0 active";
    EXPECT_EQ(info[11], 0xFF) << "32 640 bytes of macro memory";
    // Each mode number from 1 to 20 must appear somewhere from byte 12 to the end of the block.
    for (int i = 0; i < 20; ++i)
        EXPECT_NE(std::find(info.begin() + 12, info.end(), i + 1), info.end()) << "mode " << i + 1;

    Bytes answer = Exchange(keyboard.command, Request(0x03, 44, 0));
    ASSERT_EQ(answer.size(), 64u);
    EXPECT_TRUE(std::equal(info.begin(), info.end(), answer.begin() + 8));

    // Takes the 44 payload bytes of the answer (offsets 8 to 51) as the block to write back, so
    // only the edited bytes differ.
    Bytes block(answer.begin() + 8, answer.begin() + 52);
    block[10] = 2;
    EXPECT_EQ(Exchange(keyboard.command, Request(0x04, 44, 0, block)).at(7), 0x01);
    EXPECT_EQ(keyboard.emulator.DeviceInfo()[10], 2);
    answer = Exchange(keyboard.command, Request(0x03, 44, 0));
    // Byte 10 of the block sits at answer offset 18.
    EXPECT_EQ(answer.at(8 + 10), 2);

    // A host write of the capacity byte resizes the macro memory.
    block[11] = 1;
    EXPECT_EQ(Exchange(keyboard.command, Request(0x04, 44, 0, block)).at(7), 0x01);
    // The capacity byte counts 128-byte units: 1 gives 128 bytes, so the read at address 128 below
    // is one past the end.
    EXPECT_EQ(keyboard.emulator.MacroArea().size(), 128u);
    EXPECT_EQ(Exchange(keyboard.command, Request(0x09, 1, 128)).at(7), 0xFE);
}

// Runs every test below once for each model; the instantiation at the end names them m7672 and
// m5063.
class EmulatorModels : public ::testing::TestWithParam<Model> {};

TEST_P(EmulatorModels, KeyTableRoundTripAtProfileAddresses)
{
    PluggedKeyboard keyboard(GetParam());
    // The size comes from the emulator for each model, and profile p's table starts at address p ×
    // size in the space of commands 0x07 and 0x08.
    const std::size_t size = static_cast<std::size_t>(keyboard.emulator.KeyTableSize());
    const Bytes factory = keyboard.emulator.DefaultKeyTable();
    ASSERT_EQ(factory.size(), size);
    for (int p = 0; p < 3; ++p)
        EXPECT_EQ(keyboard.emulator.KeyTable(p), factory) << "profile " << p << " starts from the factory table";

    const Bytes table = pattern(size, 0x31);
    // Writing profile 1 only and checking profiles 0 and 2 catches an address that is off by a
    // whole profile in either direction.
    ASSERT_TRUE(WriteChunked(keyboard.command, 0x08, static_cast<uint16_t>(1 * size), table));
    EXPECT_EQ(keyboard.emulator.KeyTable(1), table);
    EXPECT_EQ(keyboard.emulator.KeyTable(0), factory);
    EXPECT_EQ(keyboard.emulator.KeyTable(2), factory);

    EXPECT_EQ(ReadChunked(keyboard.command, 0x07, static_cast<uint16_t>(1 * size), size), table);
    EXPECT_EQ(ReadChunked(keyboard.command, 0x07, static_cast<uint16_t>(2 * size), size), factory);
    // Command 0x0F reads the factory table from address 0, separate from the profiles.
    EXPECT_EQ(ReadChunked(keyboard.command, 0x0F, 0, size), factory);

    const Bytes third = pattern(size, 0x90);
    // Changes the emulator directly to check that host reads follow state set from outside the
    // protocol.
    keyboard.emulator.SetKeyTable(2, third);
    EXPECT_EQ(ReadChunked(keyboard.command, 0x07, static_cast<uint16_t>(2 * size), size), third);
}

TEST_P(EmulatorModels, FactoryKeyTableIsAPlausibleLayout)
{
    PluggedKeyboard keyboard(GetParam());
    const Bytes table = keyboard.emulator.DefaultKeyTable();
    const int keys = keyboard.emulator.KeyCount();
    ASSERT_EQ(table.size(), static_cast<std::size_t>(keyboard.emulator.KeyTableSize()));
    std::vector<int> gKeys, usages, modifiers;
    int consumer = 0;
    for (int i = 0; i < keys; ++i) {
        // Each key takes three bytes: a type followed by two values. The bytes after the last
        // key's three must all be zero.
        const uint8_t* a = &table[3 * static_cast<std::size_t>(i)];
        SCOPED_TRACE(i);
        switch (a[0]) {
        case 0:
            EXPECT_EQ(a[1] | a[2], 0);
            break;
        case 2:
            // The assertion stops the test at an unexpected second byte, so nothing is filed into
            // the wrong list.
            ASSERT_TRUE(a[1] == 1 || a[1] == 2);
            (a[1] == 2 ? usages : modifiers).push_back(a[2]);
            break;
        case 3:
            ++consumer;
            break;
        case 6:
            EXPECT_EQ(a[1], 0xA2);
            gKeys.push_back(a[2]);
            break;
        default:
            ADD_FAILURE() << "unexpected action type " << int(a[0]);
        }
    }
    EXPECT_TRUE(std::all_of(table.begin() + 3 * keys, table.end(), [](uint8_t b) { return b == 0; }));
    std::sort(gKeys.begin(), gKeys.end());
    // The type-6 values must be exactly 1 to 9, each once; the type-2/1 values must be the eight
    // single-bit values, each once.
    EXPECT_EQ(gKeys, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    std::sort(modifiers.begin(), modifiers.end());
    EXPECT_EQ(modifiers, (std::vector<int>{0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80}));
    std::sort(usages.begin(), usages.end());
    // After sorting, any repeated usage sits next to its twin, which adjacent_find reports.
    EXPECT_EQ(std::adjacent_find(usages.begin(), usages.end()), usages.end()) << "no key twice";
    // binary_search relies on the sort done above.
    for (int usage : {0x04, 0x1D, 0x29, 0x2C, 0x3A, 0x45, 0x4F, 0x53, 0x58, 0x63})
        EXPECT_TRUE(std::binary_search(usages.begin(), usages.end(), usage)) << std::hex << usage;
    EXPECT_GE(consumer, 3);
}

INSTANTIATE_TEST_SUITE_P(BothModels, EmulatorModels, ::testing::Values(Model::Kx7_0C45_7672, Model::Kx7_320F_5063),
                         [](const auto& info) {
                             return info.param == Model::Kx7_0C45_7672 ? std::string("m7672") : std::string("m5063");
                         });

TEST(EmulatorProtocol, MacroAreaStartsEmptyAndKeepsWhatIsWritten)
{
    PluggedKeyboard keyboard;
    // value_or turns a failed read into an empty vector, so the comparison fails instead of
    // dereferencing nothing.
    const Bytes header = ReadChunked(keyboard.command, 0x09, 0, 16).value_or(Bytes{});
    EXPECT_EQ(header, (Bytes{0xAA, 0x55, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})) << "a valid empty area";

    Bytes area = pattern(300, 3);
    // The first two bytes are set to those of the empty area's header, the rest comes from the
    // pattern.
    area[0] = 0xAA;
    area[1] = 0x55;
    ASSERT_TRUE(WriteChunked(keyboard.command, 0x0A, 0, area));
    EXPECT_EQ(ReadChunked(keyboard.command, 0x09, 0, area.size()), area);
    const Bytes stored = keyboard.emulator.MacroArea();
    // The stored area always has the full capacity of 32 640 bytes, however little was written.
    ASSERT_EQ(stored.size(), 0xFFu * 128);
    EXPECT_TRUE(std::equal(area.begin(), area.end(), stored.begin()));

    // The top of the memory is reachable; a chunk crossing it is not.
    EXPECT_TRUE(WriteChunked(keyboard.command, 0x0A, 0xFF * 128 - 56, Bytes(56, 1)));
    // The last 56 bytes, from 32 584, fit exactly; starting one byte later at 32 585 crosses the
    // end.
    EXPECT_EQ(Exchange(keyboard.command, Request(0x0A, 56, 0xFF * 128 - 55, Bytes(56, 1))).at(7), 0xFE);

    // Two units give 256 bytes, so address 256 below is one past the end.
    keyboard.emulator.SetMacroCapacityUnits(2);
    EXPECT_EQ(keyboard.emulator.MacroArea().size(), 256u);
    EXPECT_EQ(ReadChunked(keyboard.command, 0x09, 0, 16).value_or(Bytes{}), Bytes(area.begin(), area.begin() + 16))
        << "shrinking keeps the start";
    EXPECT_EQ(Exchange(keyboard.command, Request(0x09, 1, 256)).at(7), 0xFE);
}

TEST(EmulatorProtocol, LightingBlocksAndKeyColours)
{
    PluggedKeyboard keyboard;
    const Bytes lighting = keyboard.emulator.LightingArea();
    // Three blocks of 42 bytes; the loop checks offsets 0, 1, 2 and 15 of each block.
    ASSERT_EQ(lighting.size(), 126u);
    for (std::size_t p = 0; p < 3; ++p) {
        SCOPED_TRACE(p);
        EXPECT_GE(lighting[42 * p], 1) << "a mode";
        EXPECT_LE(lighting[42 * p + 1], 4) << "brightness";
        EXPECT_LE(lighting[42 * p + 2], 4) << "speed";
        EXPECT_LE(lighting[42 * p + 15], 3) << "report rate";
    }
    EXPECT_NE(Bytes(lighting.begin(), lighting.begin() + 42), Bytes(lighting.begin() + 42, lighting.begin() + 84))
        << "blocks differ, so a read at the wrong address shows";

    // Reads carry 56 bytes whatever the length; past the third block they read zero.
    for (uint16_t address : {0, 42, 84}) {
        SCOPED_TRACE(address);
        const Bytes answer = Exchange(keyboard.command, Request(0x05, 42, address));
        ASSERT_EQ(answer.size(), 64u);
        for (std::size_t i = 0; i < 56; ++i)
            EXPECT_EQ(answer[8 + i], address + i < 126 ? lighting[address + i] : 0) << i;
    }

    // Offset 47 lies in the second block, so bytes 47 to 49 change and the first block must stay
    // as it was.
    EXPECT_EQ(Exchange(keyboard.command, Request(0x06, 3, 42 + 5, {10, 20, 30})).at(7), 0x01);
    const Bytes after = keyboard.emulator.LightingArea();
    EXPECT_EQ(Bytes(after.begin() + 47, after.begin() + 50), (Bytes{10, 20, 30}));
    EXPECT_EQ(Bytes(after.begin(), after.begin() + 42), Bytes(lighting.begin(), lighting.begin() + 42));

    // Key colours at key index × 3: keys 18..35 in one request, then a single key.
    const Bytes colours = pattern(54, 0x40);
    // Offset 54 = 18 × 3 and 54 bytes cover 18 keys, so keys 18 to 35 start at area offset 54; key
    // 125 lands at 375 to 377.
    EXPECT_EQ(Exchange(keyboard.command, Request(0x11, 54, 18 * 3, colours)).at(7), 0x01);
    EXPECT_EQ(Exchange(keyboard.command, Request(0x11, 3, 125 * 3, {1, 2, 3})).at(7), 0x01);
    const Bytes area = keyboard.emulator.KeyColourArea();
    ASSERT_EQ(area.size(), 144u * 3);
    EXPECT_TRUE(std::equal(colours.begin(), colours.end(), area.begin() + 54));
    EXPECT_EQ(Bytes(area.begin() + 375, area.begin() + 378), (Bytes{1, 2, 3}));
}

TEST(EmulatorProtocol, WritesAreTakenWithAndWithoutBeginEnd)
{
    PluggedKeyboard keyboard;
    // One write is sent before the 0x01 request and one between 0x01 and 0x02; both must end up in
    // the lighting area.
    EXPECT_EQ(Exchange(keyboard.command, Request(0x06, 1, 1, {2})).at(7), 0x01);
    EXPECT_EQ(Exchange(keyboard.command, Request(0x01, 0, 0)).at(7), 0x01);
    EXPECT_EQ(Exchange(keyboard.command, Request(0x06, 1, 2, {3})).at(7), 0x01);
    EXPECT_EQ(Exchange(keyboard.command, Request(0x02, 0, 0)).at(7), 0x01);
    const Bytes lighting = keyboard.emulator.LightingArea();
    EXPECT_EQ(lighting[1], 2);
    EXPECT_EQ(lighting[2], 3);
}

} // namespace
} // namespace keyvane::emulator::test
