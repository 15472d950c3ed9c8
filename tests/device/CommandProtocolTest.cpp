/*
 * Tests the keyboard command protocol against an emulated keyboard plugged into a temporary HID
 * root. The first tests need no device: they check the 64-byte request layout and checksum, the
 * device-information accessors and the channel's key layout. The fixture plugs an emulator, opens
 * its command interface through openCommandInterface and clears the emulator's request log. Each
 * test therefore counts only the requests its own calls send, and it compares returned results,
 * emulator state and that log. Later tests drive retries, late, stray and cut answers, status
 * codes, busy locks between two channels, threads sharing one channel, unplugging, stalling and
 * the notification interface.
 */
#include "device/CommandProtocol.h"
#include "device/DeviceTestSupport.h"
#include "emulator/Emulator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <numeric>
#include <thread>

namespace keyvane::device {
namespace {

using namespace std::chrono_literals;
using emulator::Emulator;
using emulator::EmulatorOptions;
using emulator::Model;

// Reads the little-endian address from request bytes 5 (low) and 6 (high); at() throws on a
// request shorter than seven bytes, failing the test instead of reading past it.
uint16_t addressOf(const std::vector<uint8_t>& request)
{
    return static_cast<uint16_t>(request.at(5) | request.at(6) << 8);
}

// Recomputes the checksum as the sum of every byte from index 3 to the end and compares its low
// byte with byte 1 and its high byte with byte 2; a request that is not 64 bytes never holds.
bool checksumHolds(const std::vector<uint8_t>& request)
{
    const unsigned sum = std::accumulate(request.begin() + 3, request.end(), 0u);
    return request.size() == 64 && request[1] == (sum & 0xFF) && request[2] == (sum >> 8);
}

TEST(CommandRequest, LayoutAndChecksum)
{
    // Report id 0x04 sits at byte 0 and command 0x01 at byte 3; with no length, address or data
    // the sum from byte 3 is just 1, so byte 1 is 0x01 and byte 2 is zero.
    const Report begin = BuildRequest(kCmdBegin, 0, 0);
    Report expected{};
    expected[0] = 0x04;
    expected[1] = 0x01;
    expected[3] = 0x01;
    EXPECT_EQ(begin, expected);

    // Byte 3 carries the command (3) and byte 4 the length 44 = 0x2C, so the checksum is 3 + 0x2C
    // = 0x2F with a zero high byte.
    const Report info = BuildRequest(kCmdReadDeviceInfo, 44, 0);
    EXPECT_EQ(std::vector<uint8_t>(info.begin() + 3, info.begin() + 7), (std::vector<uint8_t>{0x03, 0x2C, 0, 0}));
    EXPECT_EQ(info[1], 0x2F);
    EXPECT_EQ(info[2], 0x00);

    DeviceInfoBlock block{};
    block.fill(0xFF); // 44 × 255 + 4 + 44 = 11268 = 0x2C04: the checksum needs both bytes
    const Report write = BuildRequest(kCmdWriteDeviceInfo, 44, 0, block);
    EXPECT_EQ(std::vector<uint8_t>(write.begin() + 3, write.begin() + 7), (std::vector<uint8_t>{0x04, 0x2C, 0, 0}));
    // The data starts at byte 8 and fills bytes 8 to 51; everything from byte 52 on must stay
    // zero.
    EXPECT_TRUE(std::equal(block.begin(), block.end(), write.begin() + 8));
    EXPECT_TRUE(std::all_of(write.begin() + 52, write.end(), [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(write[1], 0x04);
    EXPECT_EQ(write[2], 0x2C);

    const Report addressed = BuildRequest(kCmdWriteLightingBytes, 3, 0x1234, std::vector<uint8_t>{1, 2, 3});
    EXPECT_EQ(addressed[5], 0x34);
    EXPECT_EQ(addressed[6], 0x12);
    // Address 0x1234 goes in low byte first; the checksum adds the command byte, the length 3,
    // both address bytes and the data 1 + 2 + 3 = 6.
    EXPECT_EQ(RequestChecksum(addressed), 0x06 + 3 + 0x34 + 0x12 + 6);
}

TEST(CommandRequest, DeviceInfoFields)
{
    DeviceInfoBlock block{};
    // Byte 10 is the active profile and byte 11 the macro capacity in units of 128 bytes, so 0x50
    // gives 10240 bytes.
    block[10] = 2;
    block[11] = 0x50;
    block[12] = 5;
    block[14] = 20;
    EXPECT_EQ(ActiveProfileOf(block), 2);
    EXPECT_EQ(MacroCapacityOf(block), 0x50 * 128);
    // With bytes 12 and 14 set and byte 13 left zero, the mode list is {5, 20}.
    EXPECT_EQ(ModeListOf(block), (std::vector<uint8_t>{5, 20}));
    SetActiveProfileOf(block, 1);
    EXPECT_EQ(block[10], 1);
}

TEST(DeviceChannel, LayoutFollowsTheRecognisedKeyboard)
{
    DeviceChannel channel;
    // A new channel assumes 126 keys of three bytes each (378); the 0x320F/0x5063 ids switch it to
    // 128 keys of four bytes (512), and 0x0C45/0x7672 switches it back.
    EXPECT_EQ(channel.KeyCount(), 126);
    EXPECT_EQ(channel.KeyTableSize(), 378);
    channel.SetLayoutFromIds(0x320F, 0x5063);
    EXPECT_EQ(channel.KeyCount(), 128);
    EXPECT_EQ(channel.KeyTableSize(), 512);
    channel.SetLayoutFromIds(0x0C45, 0x7672);
    EXPECT_EQ(channel.KeyCount(), 126);
    EXPECT_EQ(channel.KeyTableSize(), 378);
}

// Opens the first command interface of KEYVANE_HID_ROOT on the channel and marks it connected.
bool openCommandInterface(DeviceChannel& channel)
{
    // Walks the enumerated paths until one opens with usage page 0xFF1C and usage 0x92; the path
    // list is released whether or not one matched.
    HidInterface& hid = channel.CommandInterface();
    if (!hid.Enumerate()) {
        return false;
    }
    bool found = false;
    while (const std::string* path = hid.NextPath()) {
        if (hid.Open(*path, true, true, true, false) && hid.Caps().usagePage == 0xFF1C && hid.Caps().usage == 0x92) {
            found = true;
            break;
        }
    }
    hid.ReleasePathList();
    if (found) {
        // The layout is set from the opened interface's vendor and product ids before the channel
        // is marked connected.
        channel.SetLayoutFromIds(hid.Attributes().vendorId, hid.Attributes().productId);
        channel.SetConnected(true);
    }
    return found;
}

// A channel connected to an emulated keyboard's command interface.
class EmulatedKeyboard : public ::testing::Test {
protected:
    // Plugs a fresh emulator of the given model under this test's root and opens its command
    // interface; sharedNode is passed to the emulator unchanged, and a failed open ends the test.
    void Connect(Model model, bool sharedNode = false)
    {
        EmulatorOptions options;
        options.root = m_root.Path();
        options.model = model;
        options.sharedNode = sharedNode;
        m_emulator = std::make_unique<Emulator>(options);
        m_emulator->Plug();
        ASSERT_TRUE(openCommandInterface(m_channel));
        // Clearing after the open means every assertion on Log() sees only requests sent by the
        // test itself.
        m_emulator->ClearRequestLog();
    }

    Emulator& Emu() { return *m_emulator; }
    std::vector<std::vector<uint8_t>> Log() { return m_emulator->RequestLog(); }

    test::TempDir m_root;
    // Constructed after m_root, whose path it takes, and destroyed before it.
    test::ScopedHidRoot m_env{m_root.Path()};
    DeviceChannel m_channel;
    // Declared last, so the emulator is destroyed before the channel that still has its interface
    // open.
    std::unique_ptr<Emulator> m_emulator;
};

TEST_F(EmulatedKeyboard, NotConnectedWritesNothing)
{
    Connect(Model::Kx7_0C45_7672);
    // Only the flag is cleared and the interface stays open, so an empty log proves each command
    // checks the flag before writing.
    m_channel.SetConnected(false);
    DeviceInfoBlock block{};
    std::vector<uint8_t> table(512);
    std::array<uint8_t, 56> lighting{};
    EXPECT_EQ(Begin(m_channel), kResultNoDevice);
    EXPECT_EQ(End(m_channel), kResultNoDevice);
    EXPECT_EQ(ReadDeviceInfo(m_channel, block), kResultNoDevice);
    EXPECT_EQ(WriteDeviceInfo(m_channel, block), kResultNoDevice);
    EXPECT_EQ(ReadLightingBytes(m_channel, lighting, 42, 0), kResultNoDevice);
    EXPECT_EQ(WriteLightingBytes(m_channel, std::span(lighting).first(42), 0), kResultNoDevice);
    EXPECT_EQ(ReadKeyTable(m_channel, table, 0), kResultNoDevice);
    EXPECT_EQ(WriteKeyTable(m_channel, table, 0), kResultNoDevice);
    EXPECT_EQ(ReadMacroArea(m_channel, table), kResultNoDevice);
    EXPECT_EQ(WriteMacroArea(m_channel, table), kResultNoDevice);
    EXPECT_EQ(ReadDefaultKeyTable(m_channel, table), kResultNoDevice);
    EXPECT_EQ(WriteKeyColours(m_channel, std::span(lighting).first(54), 0), kResultNoDevice);
    // Gives any request that was written anyway time to reach the emulator's log before the log is
    // checked.
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(Log().empty());
}

TEST_F(EmulatedKeyboard, DeviceInfoRoundTrip)
{
    Connect(Model::Kx7_0C45_7672);
    DeviceInfoBlock block{};
    // The block holds 0xA0 upwards, with byte 10 then set so the active profile reads 1.
    std::iota(block.begin(), block.end(), uint8_t{0xA0});
    block[10] = 1;
    Emu().SetDeviceInfo(block);
    DeviceInfoBlock read{};
    ASSERT_EQ(ReadDeviceInfo(m_channel, read), kResultSuccess);
    EXPECT_EQ(read, block);

    SetActiveProfileOf(read, 2);
    ASSERT_EQ(WriteDeviceInfo(m_channel, read), kResultSuccess);
    EXPECT_EQ(ActiveProfileOf(Emu().DeviceInfo()), 2);
    const auto log = Log();
    // One read request (command 3) and one write request (command 4), both of length 44, with the
    // written block at byte 8 of the second.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(std::vector<uint8_t>(log[0].begin() + 3, log[0].begin() + 7), (std::vector<uint8_t>{3, 0x2C, 0, 0}));
    EXPECT_EQ(std::vector<uint8_t>(log[1].begin() + 3, log[1].begin() + 7), (std::vector<uint8_t>{4, 0x2C, 0, 0}));
    EXPECT_TRUE(std::equal(read.begin(), read.end(), log[1].begin() + 8));
    EXPECT_EQ(Emu().BadRequestCount(), 0u);
}

TEST_F(EmulatedKeyboard, KeyTableOf378BytesMovesInSevenChunks)
{
    Connect(Model::Kx7_0C45_7672);
    ASSERT_EQ(m_channel.KeyTableSize(), 378);
    std::vector<uint8_t> table(378);
    for (size_t i = 0; i < table.size(); ++i) {
        table[i] = static_cast<uint8_t>(i * 7 + 1);
    }
    // Profile 1's table starts at 378 × 1 = 378; its 378 bytes go as six chunks of 56 (336 bytes)
    // and one of 42, at addresses 378 + 56 × i.
    ASSERT_EQ(WriteKeyTable(m_channel, table, 1), kResultSuccess);
    EXPECT_EQ(Emu().KeyTable(1), table);

    const auto log = Log();
    ASSERT_EQ(log.size(), 7u);
    const uint16_t addresses[] = {378, 434, 490, 546, 602, 658, 714};
    for (size_t i = 0; i < log.size(); ++i) {
        EXPECT_EQ(log[i][3], kCmdWriteKeyTable);
        EXPECT_EQ(addressOf(log[i]), addresses[i]) << i;
        EXPECT_EQ(log[i][4], i < 6 ? 56 : 42) << i;
        EXPECT_TRUE(checksumHolds(log[i])) << i;
    }
    // The short last chunk keeps the previous chunk's bytes after its own 42.
    EXPECT_TRUE(std::equal(log[6].begin() + 8 + 42, log[6].end(), log[5].begin() + 8 + 42));
    // The last chunk's own 42 bytes are table bytes 336 to 377.
    EXPECT_TRUE(std::equal(table.begin() + 336, table.end(), log[6].begin() + 8));

    Emu().ClearRequestLog();
    std::vector<uint8_t> back(378, 0xEE);
    ASSERT_EQ(ReadKeyTable(m_channel, back, 1), kResultSuccess);
    EXPECT_EQ(back, table);
    EXPECT_EQ(Log().size(), 7u);
}

TEST_F(EmulatedKeyboard, KeyTableOf512BytesMovesInTenChunks)
{
    Connect(Model::Kx7_320F_5063);
    ASSERT_EQ(m_channel.KeyTableSize(), 512);
    std::vector<uint8_t> table(512);
    for (size_t i = 0; i < table.size(); ++i) {
        table[i] = static_cast<uint8_t>(i ^ 0x5A);
    }
    // Profile 2 starts at address 2 × 512 = 1024; 512 bytes make nine chunks of 56 (504 bytes) and
    // a final chunk of 8 at 1024 + 504.
    Emu().SetKeyTable(2, table);
    std::vector<uint8_t> back(512);
    ASSERT_EQ(ReadKeyTable(m_channel, back, 2), kResultSuccess);
    EXPECT_EQ(back, table);
    const auto log = Log();
    ASSERT_EQ(log.size(), 10u);
    EXPECT_EQ(addressOf(log[0]), 1024);
    EXPECT_EQ(addressOf(log[9]), 1024 + 504);
    EXPECT_EQ(log[9][4], 8);
    for (const auto& request : log) {
        EXPECT_EQ(request[3], kCmdReadKeyTable);
        // Read requests carry only command, length and address: every byte from 8 on is zero.
        EXPECT_TRUE(std::all_of(request.begin() + 8, request.end(), [](uint8_t b) { return b == 0; }));
    }
}

TEST_F(EmulatedKeyboard, DefaultKeyTableAndMacroArea)
{
    Connect(Model::Kx7_320F_5063);
    std::vector<uint8_t> defaults(512);
    ASSERT_EQ(ReadDefaultKeyTable(m_channel, defaults), kResultSuccess);
    EXPECT_EQ(defaults, Emu().DefaultKeyTable());

    std::vector<uint8_t> area(200);
    for (size_t i = 0; i < area.size(); ++i) {
        area[i] = static_cast<uint8_t>(255 - i);
    }
    Emu().ClearRequestLog();
    // The macro area starts at address 0, and 200 bytes need four chunks, the last of 32 bytes at
    // 3 × 56 = 168; the four writes come first in the log, so log[4] is the first read.
    ASSERT_EQ(WriteMacroArea(m_channel, area), kResultSuccess);
    std::vector<uint8_t> back(area.size());
    ASSERT_EQ(ReadMacroArea(m_channel, back), kResultSuccess);
    EXPECT_EQ(back, area);
    const auto log = Log();
    ASSERT_EQ(log.size(), 8u); // 56 + 56 + 56 + 32, written and read
    EXPECT_EQ(addressOf(log[3]), 168);
    EXPECT_EQ(log[3][4], 32);
    EXPECT_EQ(log[3][3], kCmdWriteMacroArea);
    EXPECT_EQ(log[4][3], kCmdReadMacroArea);

    Emu().ClearRequestLog();
    EXPECT_EQ(ReadMacroArea(m_channel, {}), kResultSuccess); // nothing to move: no exchange
    EXPECT_TRUE(Log().empty());
}

TEST_F(EmulatedKeyboard, LightingAndKeyColours)
{
    Connect(Model::Kx7_0C45_7672);
    // 182 bytes: three 42-byte blocks and 56 more, so a read at address 42 has a whole 56-byte
    // answer to copy.
    std::vector<uint8_t> area(3 * 42 + 56);
    for (size_t i = 0; i < area.size(); ++i) {
        area[i] = static_cast<uint8_t>(i + 3);
    }
    Emu().SetLightingArea(area);
    std::array<uint8_t, 56> out{};
    ASSERT_EQ(ReadLightingBytes(m_channel, out, 42, 42), kResultSuccess);
    // All 56 answer bytes are copied, whatever length was asked for.
    EXPECT_TRUE(std::equal(out.begin(), out.end(), area.begin() + 42));
    EXPECT_EQ(Log().at(0)[4], 42);

    const std::vector<uint8_t> block(42, 0x11);
    // A 42-byte write at address 84 lands at that offset of the emulator's lighting area.
    ASSERT_EQ(WriteLightingBytes(m_channel, block, 84), kResultSuccess);
    EXPECT_TRUE(std::equal(block.begin(), block.end(), Emu().LightingArea().begin() + 84));

    std::vector<uint8_t> colours(54);
    std::iota(colours.begin(), colours.end(), uint8_t{1});
    // The argument 18 comes out as address 54 in the request, and the 54 colour bytes land at
    // offset 54 of the emulator's key-colour area.
    ASSERT_EQ(WriteKeyColours(m_channel, colours, 18), kResultSuccess);
    const auto log = Log();
    EXPECT_EQ(log.back()[3], kCmdWriteKeyColours);
    EXPECT_EQ(addressOf(log.back()), 54);
    EXPECT_EQ(log.back()[4], 54);
    const auto keyColours = Emu().KeyColourArea();
    ASSERT_GE(keyColours.size(), 108u);
    EXPECT_TRUE(std::equal(colours.begin(), colours.end(), keyColours.begin() + 54));

    // 56 bytes is the most one request carries, so 57 is refused for writes and reads alike.
    EXPECT_EQ(WriteLightingBytes(m_channel, std::vector<uint8_t>(57), 0), kResultBadArgument);
    EXPECT_EQ(ReadLightingBytes(m_channel, out, 57, 0), kResultBadArgument);
}

TEST_F(EmulatedKeyboard, BeginAndEnd)
{
    Connect(Model::Kx7_0C45_7672);
    EXPECT_EQ(Begin(m_channel), kResultSuccess);
    EXPECT_EQ(End(m_channel), kResultSuccess);
    const auto log = Log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0][3], kCmdBegin);
    // Neither request carries length, address or data, so each checksum is just its command byte.
    EXPECT_EQ(log[0][1], 0x01);
    EXPECT_EQ(log[1][3], kCmdEnd);
    EXPECT_EQ(log[1][1], 0x02);
}

TEST_F(EmulatedKeyboard, BadProfileSendsNothing)
{
    Connect(Model::Kx7_0C45_7672);
    std::vector<uint8_t> table(378);
    // Profiles 0 to 2 are used elsewhere in these tests; 3, negatives and 255 are refused before
    // any request is sent.
    for (int profile : {3, -1, 255}) {
        EXPECT_EQ(ReadKeyTable(m_channel, table, profile), kResultBadProfile) << profile;
        EXPECT_EQ(WriteKeyTable(m_channel, table, profile), kResultBadProfile) << profile;
    }
    // A buffer shorter than a key table is refused rather than read or written past its end.
    std::vector<uint8_t> tooShort(377);
    // 377 is one byte short of this model's 378-byte table.
    EXPECT_EQ(ReadKeyTable(m_channel, tooShort, 0), kResultBadArgument);
    EXPECT_EQ(WriteKeyTable(m_channel, tooShort, 0), kResultBadArgument);
    EXPECT_EQ(ReadDefaultKeyTable(m_channel, tooShort), kResultBadArgument);
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(Log().empty());
}

TEST_F(EmulatedKeyboard, KeyboardStatusCodes)
{
    Connect(Model::Kx7_0C45_7672);
    DeviceInfoBlock block{};
    block.fill(0x77);
    // The emulator answers with the given status byte until it is set again; 0x00 answers
    // normally.
    Emu().AnswerStatus(0xFF);
    EXPECT_EQ(ReadDeviceInfo(m_channel, block), kResultStatusFF);
    EXPECT_EQ(block[0], 0x77); // the answer's data is not used
    Emu().AnswerStatus(0xFE);
    EXPECT_EQ(WriteDeviceInfo(m_channel, block), kResultStatusFE);
    Emu().AnswerStatus(0x00);
    EXPECT_EQ(Begin(m_channel), kResultSuccess);
    // Each call sent exactly one request: an answer carrying a failure status ends the exchange
    // without a retry.
    EXPECT_EQ(Log().size(), 3u);
}

TEST_F(EmulatedKeyboard, StatusFFInTheMiddleOfAChunkedReadKeepsEarlierChunks)
{
    Connect(Model::Kx7_0C45_7672);
    std::vector<uint8_t> table(378);
    std::iota(table.begin(), table.end(), uint8_t{9});
    Emu().SetKeyTable(0, table);
    // The first two chunks' 112 bytes (2 × 56) are copied, the third chunk's failure stops the
    // read, and no later chunk is requested.
    Emu().AnswerStatus(0xFF, 2); // the third chunk fails
    std::vector<uint8_t> back(378, 0xEE);
    EXPECT_EQ(ReadKeyTable(m_channel, back, 0), kResultStatusFF);
    EXPECT_TRUE(std::equal(back.begin(), back.begin() + 112, table.begin()));
    EXPECT_TRUE(std::all_of(back.begin() + 112, back.end(), [](uint8_t b) { return b == 0xEE; }));
    EXPECT_EQ(Log().size(), 3u);
}

TEST_F(EmulatedKeyboard, UnansweredRequestsAreWrittenFourTimesThenGiveUp)
{
    Connect(Model::Kx7_0C45_7672);
    m_channel.SetTimeouts(1000, 100);
    DeviceInfoBlock block{};
    // With four answers dropped, all four attempts go unanswered and the read reports no device;
    // every attempt writes the identical request.
    Emu().DropNextAnswers(4);
    EXPECT_EQ(ReadDeviceInfo(m_channel, block), kResultNoDevice);
    auto log = Log();
    ASSERT_EQ(log.size(), 4u);
    for (const auto& request : log) {
        EXPECT_EQ(request, log[0]);
    }

    Emu().ClearRequestLog();
    // With three dropped, the fourth attempt is answered, so the read succeeds after four
    // requests.
    Emu().DropNextAnswers(3);
    EXPECT_EQ(ReadDeviceInfo(m_channel, block), kResultSuccess);
    EXPECT_EQ(Log().size(), 4u);
}

TEST_F(EmulatedKeyboard, LateAnswerIsDiscardedBeforeTheNextRequest)
{
    Connect(Model::Kx7_0C45_7672);
    m_channel.SetTimeouts(1000, 100);
    DeviceInfoBlock info{};
    std::iota(info.begin(), info.end(), uint8_t{0x40});
    Emu().SetDeviceInfo(info);
    std::vector<uint8_t> table(378);
    std::iota(table.begin(), table.end(), uint8_t{0x80});
    Emu().SetKeyTable(0, table);

    // The device information answer arrives after all four attempts have given up.
    Emu().DelayNextAnswers(4, 600ms);
    DeviceInfoBlock block{};
    EXPECT_EQ(ReadDeviceInfo(m_channel, block), kResultNoDevice);
    std::this_thread::sleep_for(2600ms); // every late answer is queued by now, even if sent one after another

    std::vector<uint8_t> back(378);
    // Four late device-information answers are queued when this read starts; it must discard them
    // and return the key table.
    ASSERT_EQ(ReadKeyTable(m_channel, back, 0), kResultSuccess);
    EXPECT_EQ(back, table);

    // An unsolicited answer already waiting is not taken for the next request's answer either.
    Emu().SendStrayAnswer();
    std::this_thread::sleep_for(200ms);
    // The read must return the device information set above, not the stray answer waiting before
    // it.
    ASSERT_EQ(ReadDeviceInfo(m_channel, block), kResultSuccess);
    EXPECT_EQ(block, info);
}

// Answers 400 ms late against a 300 ms read time-out: each request is written again and its first answer taken;
// the answer owed by the second write must not be taken for the next chunk.
TEST_F(EmulatedKeyboard, LateAnswersAreNeverTakenForTheNextChunk)
{
    Connect(Model::Kx7_320F_5063);
    // 8 units of 128 bytes give the 1024-byte macro area that the cases move.
    Emu().SetMacroCapacityUnits(8);
    std::vector<uint8_t> table(512), area(1024);
    std::iota(table.begin(), table.end(), uint8_t{0x21});
    std::iota(area.begin(), area.end(), uint8_t{0x90});
    Emu().SetKeyTable(1, table);
    struct Case {
        const char* what;
        std::function<int()> run; // starts from a keyboard whose key table 2 and macro area are zero
        std::function<bool()> right;
    };
    std::vector<uint8_t> back;
    const Case cases[] = {
        {"key table read",
         [&] {
             back.assign(512, 0);
             return ReadKeyTable(m_channel, back, 1);
         },
         [&] { return back == table; }},
        {"macro area read",
         [&] {
             Emu().SetMacroArea(area);
             back.assign(1024, 0);
             return ReadMacroArea(m_channel, back);
         },
         [&] { return back == area; }},
        {"key table write", [&] { return WriteKeyTable(m_channel, table, 2); },
         [&] { return Emu().KeyTable(2) == table; }},
        {"macro area write", [&] { return WriteMacroArea(m_channel, area); },
         [&] { return Emu().MacroArea() == area; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Emu().SetKeyTable(2, std::vector<uint8_t>(512, 0));
        Emu().SetMacroArea(std::vector<uint8_t>(1024, 0));
        // Each case starts from zeroed key table 2 and macro area, with its first three answers
        // each 400 ms late.
        Emu().DelayNextAnswers(3, 400ms);
        ASSERT_EQ(c.run(), kResultSuccess);
        EXPECT_TRUE(c.right());
        EXPECT_EQ(m_channel.Keyboard().OwedAnswers(), 0u) << "nothing owed once the keyboard is let go";
    }
}

// An answer later than the exchange that asked for it reaches every open descriptor: another program's exchange
// must not take it.
TEST_F(EmulatedKeyboard, LateAnswerDoesNotReachTheNextProgram)
{
    Connect(Model::Kx7_320F_5063);
    std::vector<uint8_t> table(512);
    std::iota(table.begin(), table.end(), uint8_t{3});
    Emu().SetKeyTable(0, table);
    DeviceChannel other;
    ASSERT_TRUE(openCommandInterface(other));

    Emu().DelayNextAnswers(1, 700ms);
    DeviceInfoBlock block{};
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(ReadDeviceInfo(m_channel, block), kResultSuccess); // the second write's answer
    int wrong = 0, rounds = 0;
    // The other channel keeps reading key tables for 1200 ms from the start, past the 700 ms mark
    // when the delayed answer arrives, so a read that took it would count as wrong.
    while (std::chrono::steady_clock::now() - start < 1200ms) {
        std::vector<uint8_t> back(512);
        wrong += ReadKeyTable(other, back, 0) != kResultSuccess || back != table;
        ++rounds;
    }
    EXPECT_EQ(wrong, 0) << "of " << rounds;
}

TEST_F(EmulatedKeyboard, AnswerCutBeforeTheBytesAskedForIsAFailedAttempt)
{
    Connect(Model::Kx7_0C45_7672);
    m_channel.SetTimeouts(1000, 100);
    DeviceInfoBlock info{};
    std::iota(info.begin(), info.end(), uint8_t{0x50});
    Emu().SetDeviceInfo(info);
    struct Case {
        int shortAnswers;
        size_t bytes;
        int result;
        size_t requests;
    };
    const Case cases[] = {
        {1, 1, kResultSuccess, 2},  // a one-byte answer, then a whole one
        {2, 51, kResultSuccess, 3}, // cut one byte inside the 44 bytes asked for
        {1, 52, kResultSuccess, 1}, // header and the 44 bytes: used
        {4, 8, kResultNoDevice, 4}, // never the bytes asked for: no data, no success
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.shortAnswers << " answers of " << c.bytes << " bytes");
        Emu().ClearRequestLog();
        Emu().ShortenNextAnswers(c.shortAnswers, c.bytes);
        DeviceInfoBlock block{};
        block.fill(0xEE);
        EXPECT_EQ(ReadDeviceInfo(m_channel, block), c.result);
        // A failed read leaves the 0xEE fill in place, so block matches info only on success.
        EXPECT_EQ(block == info, c.result == kResultSuccess);
        EXPECT_EQ(Log().size(), c.requests);
    }
}

// Another program on the same keyboard: a second channel with its own descriptor.
TEST_F(EmulatedKeyboard, TransactionKeepsOtherProgramsOut)
{
    Connect(Model::Kx7_0C45_7672);
    DeviceChannel other;
    ASSERT_TRUE(openCommandInterface(other));
    // 2000 ms of lock wait is well beyond the holder's 300 ms, so the other read waits instead of
    // failing busy.
    other.SetLockWaitMs(2000);

    std::promise<void> begun;
    std::thread holder([&] {
        Begin(m_channel);
        begun.set_value();
        std::this_thread::sleep_for(300ms);
        WriteLightingBytes(m_channel, std::vector<uint8_t>(42, 7), 0);
        End(m_channel);
    });
    // Waiting on the promise ensures the holder's Begin has returned before the other program
    // tries to read.
    begun.get_future().wait();
    DeviceInfoBlock block{};
    EXPECT_EQ(ReadDeviceInfo(other, block), kResultSuccess);
    holder.join();
    const auto log = Log();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0][3], kCmdBegin);
    EXPECT_EQ(log[1][3], kCmdWriteLightingBytes);
    EXPECT_EQ(log[2][3], kCmdEnd);
    EXPECT_EQ(log[3][3], kCmdReadDeviceInfo) << "the other program's request waits for the End";
    // FoundBusy stays false because the read got the keyboard within its lock wait.
    EXPECT_FALSE(other.FoundBusy());
}

TEST_F(EmulatedKeyboard, BusyKeyboardFailsAfterTheLockWait)
{
    Connect(Model::Kx7_0C45_7672);
    DeviceChannel other;
    ASSERT_TRUE(openCommandInterface(other));
    other.SetLockWaitMs(200);
    std::vector<uint8_t> table(378, 1);
    DeviceInfoBlock block{};

    // m_channel's open transaction holds the keyboard; the other channel waits 200 ms for it, then
    // fails busy and records FoundBusy.
    ASSERT_EQ(Begin(m_channel), kResultSuccess);
    EXPECT_EQ(ReadDeviceInfo(other, block), kResultBusy);
    EXPECT_TRUE(other.FoundBusy());

    // A transaction that finds the keyboard busy fails each of its commands at once, not after another wait.
    // With a minute's wait allowed, a second wait would be unmistakable even on a loaded machine.
    EXPECT_EQ(Begin(other), kResultBusy);
    other.SetLockWaitMs(60000);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(WriteKeyTable(other, table, 0), kResultBusy);
    EXPECT_EQ(End(other), kResultBusy);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);

    // Once m_channel's End frees the keyboard, the other channel's new commands go through again.
    EXPECT_EQ(End(m_channel), kResultSuccess);
    EXPECT_EQ(ReadDeviceInfo(other, block), kResultSuccess);
    EXPECT_EQ(WriteKeyTable(other, table, 0), kResultSuccess);
    std::vector<uint8_t> codes;
    for (const auto& request : Log()) {
        codes.push_back(request[3]);
    }
    // The other channel's refused Begin, WriteKeyTable and End wrote nothing: only m_channel's
    // Begin and End appear, then the read and the seven key-table chunks.
    EXPECT_EQ(codes, (std::vector<uint8_t>{kCmdBegin, kCmdEnd, kCmdReadDeviceInfo, kCmdWriteKeyTable, kCmdWriteKeyTable,
                                           kCmdWriteKeyTable, kCmdWriteKeyTable, kCmdWriteKeyTable, kCmdWriteKeyTable,
                                           kCmdWriteKeyTable}));
    EXPECT_EQ(Emu().KeyTable(0), table);
}

TEST_F(EmulatedKeyboard, TwoProgramsInLoopsEachGetTheirOwnAnswers)
{
    Connect(Model::Kx7_320F_5063);
    DeviceInfoBlock info{};
    std::iota(info.begin(), info.end(), uint8_t{1});
    Emu().SetDeviceInfo(info);
    std::vector<uint8_t> table(512);
    std::iota(table.begin(), table.end(), uint8_t{100});
    Emu().SetKeyTable(1, table);
    DeviceChannel other;
    ASSERT_TRUE(openCommandInterface(other));

    std::atomic<int> infoFailures{0};
    // Sixty Begin/read/End transactions on the second channel race fifteen chunked key-table reads
    // on the first; any answer delivered to the wrong program shows up as a mismatch.
    std::thread second([&] {
        for (int i = 0; i < 60; ++i) {
            DeviceInfoBlock block{};
            Begin(other);
            if (ReadDeviceInfo(other, block) != kResultSuccess || block != info) {
                ++infoFailures;
            }
            End(other);
        }
    });
    int tableFailures = 0;
    for (int i = 0; i < 15; ++i) {
        std::vector<uint8_t> back(512);
        if (ReadKeyTable(m_channel, back, 1) != kResultSuccess || back != table) {
            ++tableFailures;
        }
    }
    second.join();
    EXPECT_EQ(infoFailures.load(), 0);
    EXPECT_EQ(tableFailures, 0);
}

TEST_F(EmulatedKeyboard, UnpluggedKeyboardFailsTheWriteAtOnce)
{
    Connect(Model::Kx7_0C45_7672);
    m_channel.SetTimeouts(10000, 300);
    // After Unplug the write itself fails and is reported as kResultWriteFailed, and the interface
    // then reports itself absent.
    Emu().Unplug();
    DeviceInfoBlock block{};
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ReadDeviceInfo(m_channel, block), kResultWriteFailed);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s); // a gone node is not waited on for the time-out
    EXPECT_FALSE(m_channel.CommandInterface().IsPresent());
}

TEST_F(EmulatedKeyboard, StalledKeyboardFailsTheWriteOnceItsBuffersAreFull)
{
    Connect(Model::Kx7_0C45_7672);
    m_channel.SetTimeouts(200, 1);
    // While stalled, Begin keeps returning no device until the writes fill the buffers and one
    // fails; 20000 attempts bound the loop.
    Emu().StallRequests(true);
    int result = kResultNoDevice;
    for (int i = 0; i < 20000 && result == kResultNoDevice; ++i) {
        result = Begin(m_channel);
    }
    EXPECT_EQ(result, kResultWriteFailed);
    // Requests flow again before the fixture tears down.
    Emu().StallRequests(false);
}

TEST_F(EmulatedKeyboard, ExchangesOfTwoThreadsDoNotMix)
{
    Connect(Model::Kx7_320F_5063);
    DeviceInfoBlock info{};
    std::iota(info.begin(), info.end(), uint8_t{1});
    Emu().SetDeviceInfo(info);
    std::vector<uint8_t> table(512);
    std::iota(table.begin(), table.end(), uint8_t{100});
    Emu().SetKeyTable(1, table);

    std::atomic<int> infoFailures{0};
    // Both threads use the same m_channel: forty device-information reads against eight chunked
    // key-table reads, each of which must get its own answers.
    std::thread other([&] {
        for (int i = 0; i < 40; ++i) {
            DeviceInfoBlock block{};
            if (ReadDeviceInfo(m_channel, block) != kResultSuccess || block != info) {
                ++infoFailures;
            }
        }
    });
    int tableFailures = 0;
    for (int i = 0; i < 8; ++i) {
        std::vector<uint8_t> back(512);
        if (ReadKeyTable(m_channel, back, 1) != kResultSuccess || back != table) {
            ++tableFailures;
        }
    }
    other.join();
    EXPECT_EQ(infoFailures.load(), 0);
    EXPECT_EQ(tableFailures, 0);
}

TEST_F(EmulatedKeyboard, CommandLinkAdapterReachesTheKeyboard)
{
    Connect(Model::Kx7_320F_5063);
    // The link forwards to the channel, so it reports the 320F model's 128 keys and 512-byte
    // table, and its write reaches profile 0 in the emulator.
    ChannelCommandLink link(m_channel);
    EXPECT_TRUE(link.IsConnected());
    EXPECT_EQ(link.KeyCount(), 128);
    EXPECT_EQ(link.KeyTableSize(), 512);
    std::vector<uint8_t> table(512, 0x33);
    EXPECT_EQ(link.WriteKeyTable(table, 0), kResultSuccess);
    EXPECT_EQ(Emu().KeyTable(0), table);
}

// The notification interface as the listener uses it: one report per read, the first usage of the first item.
TEST_F(EmulatedKeyboard, NotificationsArriveAsConsumerUsages)
{
    for (bool shared : {false, true}) {
        SCOPED_TRACE(shared ? "shared node" : "separate nodes");
        // Drops the previous round's emulator before the next one is plugged; a no-op in the first
        // round.
        m_emulator.reset();
        Connect(Model::Kx7_0C45_7672, shared);
        HidInterface listener;
        ASSERT_TRUE(listener.Enumerate());
        bool found = false;
        while (const std::string* path = listener.NextPath()) {
            // The listener opens the consumer interface, usage page 0x0C and usage 0x01, instead
            // of the command interface.
            if (listener.Open(*path, true, false, true, false) && listener.Caps().usagePage == 0x0C &&
                listener.Caps().usage == 0x01) {
                found = true;
                break;
            }
        }
        ASSERT_TRUE(found);
        ASSERT_FALSE(listener.DataItems(ReportType::Input).empty());
        std::this_thread::sleep_for(50ms); // the emulator takes the connection
        std::vector<uint8_t> report(listener.Caps().inputReportByteLength);
        // Each notification arrives as two reports: one with the usage, then a release whose first
        // usage is 0.
        for (uint16_t usage : {0x0401, 0x0402, 0x1810, 0x1811}) {
            Emu().SendNotification(usage);
            size_t transferred = 0;
            ASSERT_TRUE(listener.Read(report.data(), report.size(), transferred, 2000)) << usage;
            ASSERT_TRUE(listener.UnpackInputReport(report.data(), transferred));
            const auto& item = listener.DataItems(ReportType::Input).front();
            EXPECT_EQ(item.usageList.at(0), usage);
            ASSERT_TRUE(listener.Read(report.data(), report.size(), transferred, 2000)); // the release
            ASSERT_TRUE(listener.UnpackInputReport(report.data(), transferred));
            // item was taken from DataItems before the second unpack and is read again after it,
            // so the check expects that unpack to refill the same item.
            EXPECT_EQ(item.usageList.at(0), 0);
        }
        // The command interface on the same keyboard still answers, and sees no notification.
        DeviceInfoBlock block{};
        EXPECT_EQ(ReadDeviceInfo(m_channel, block), kResultSuccess);
    }
}

} // namespace
} // namespace keyvane::device
