// The real-device branch (sysfs walk, open, ioctls, read/write/poll on a character device) run against FakeHidraw.
#include "device/CommandProtocol.h"
#include "device/DeviceTestSupport.h"
#include "device/FakeHidraw.h"
#include "device/HidInterface.h"
#include "device/KeyboardFinder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <thread>

namespace keyvane::device {
namespace {

using namespace std::chrono_literals;
using test::FakeHidraw;
using Clock = std::chrono::steady_clock;

// Milliseconds elapsed on the steady clock, so the time-out bounds are not affected by changes to
// the wall clock.
long long msSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// A keyboard collection that numbers its reports (id 1): modifier bits and six key slots.
const std::vector<uint8_t>& NumberedKeyboardDescriptor()
{
    // Static, so the reference returned stays valid for the whole run.
    static const std::vector<uint8_t> bytes = {
        0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x85, 0x01,             // generic desktop keyboard, report id 1
        0x05, 0x07, 0x19, 0xE0, 0x29, 0xE7, 0x15, 0x00, 0x25, 0x01, // modifiers
        0x75, 0x01, 0x95, 0x08, 0x81, 0x02,                         //
        0x95, 0x06, 0x75, 0x08, 0x15, 0x00, 0x25, 0x65,             // six key slots
        0x05, 0x07, 0x19, 0x00, 0x29, 0x65, 0x81, 0x00,             //
        0xC0,
    };
    return bytes;
}

// Keyboard, consumer control and the vendor command collection on one node, as the keyboard's first interface
// might carry them.
std::vector<uint8_t> threeCollections()
{
    // Appended in this order, the command collection becomes collection 3 of the node, which is
    // where the connection is later expected to land.
    std::vector<uint8_t> bytes = NumberedKeyboardDescriptor();
    bytes.insert(bytes.end(), test::ConsumerDescriptor().begin(), test::ConsumerDescriptor().end());
    bytes.insert(bytes.end(), test::CommandDescriptor().begin(), test::CommandDescriptor().end());
    return bytes;
}

// Starts with report id 1, so it belongs to the numbered keyboard collection and never to the
// command collection.
const std::vector<uint8_t> kKeyReport = {0x01, 0x00, 0x00, 0x04, 0, 0, 0, 0, 0};

// Answers every request on a node the way the keyboard does: a 64-byte report 4 with the request's header, status 0
// and the payload filled with the low byte of the address. `delayFor` picks a delay per request; `answerBytes` cuts
// the answer; `before` goes out ahead of each answer.
class Responder {
public:
    // FakeHidraw calls onWrite after each successful write without holding its lock. answer only
    // queues a thread, so the writing call returns before any answer is sent.
    Responder(FakeHidraw& fake, int node) : m_fake(fake), m_node(node)
    {
        fake.Configure(node, [this](FakeHidraw::Node& n) {
            n.onWrite = [this](const std::vector<uint8_t>& request) { answer(request); };
        });
    }
    // The callback is removed first so that no more threads are added, then every answer thread is
    // joined before the fake it sends through can go away.
    ~Responder()
    {
        m_fake.Configure(m_node, [](FakeHidraw::Node& n) { n.onWrite = nullptr; });
        std::lock_guard lock(m_mutex);
        for (std::thread& t : m_threads) {
            t.join();
        }
    }
    // These are read on every write, so set them before the first request goes out.
    std::function<std::chrono::milliseconds(uint16_t address)> delayFor = [](uint16_t) { return 0ms; };
    size_t answerBytes = 64;
    std::vector<std::vector<uint8_t>> before;

private:
    void answer(const std::vector<uint8_t>& request)
    {
        // Writes shorter than 8 bytes or not using report id 4 get no answer.
        if (request.size() < 8 || request[0] != 0x04) {
            return;
        }
        // The address is taken from bytes 5 and 6, low byte first. For 0x0142 those bytes are 0x42
        // and 0x01, and the payload is filled with 0x42.
        const uint16_t address = static_cast<uint16_t>(request[5] | request[6] << 8);
        std::vector<uint8_t> reply(64, static_cast<uint8_t>(address & 0xFF));
        // Echoes the 7-byte header and puts status 0 in byte 7, so the reply matches the request
        // it answers.
        std::copy_n(request.begin(), 7, reply.begin());
        reply[7] = 0;
        // Keeps only the first answerBytes bytes; the default of 64 leaves the reply whole.
        reply.resize(answerBytes);
        const auto delay = delayFor(address);
        std::lock_guard lock(m_mutex);
        // The thread copies before, so later changes to it cannot reach an answer already
        // scheduled. It sends the extra reports first and the reply last.
        m_threads.emplace_back([this, reply, delay, before = before] {
            std::this_thread::sleep_for(delay);
            for (const auto& report : before) {
                m_fake.Send(m_node, report);
            }
            m_fake.Send(m_node, reply);
        });
    }

    FakeHidraw& m_fake;
    int m_node;
    std::mutex m_mutex;
    std::vector<std::thread> m_threads;
};

std::vector<std::string> enumerate()
{
    HidInterface hid;
    std::vector<std::string> paths;
    EXPECT_TRUE(hid.Enumerate());
    while (const std::string* path = hid.NextPath()) {
        paths.push_back(*path);
    }
    return paths;
}

// Each number gets its own usbDevice, "1-" followed by number + 1, so the nodes count as separate
// keyboards. Vendor and product come from the NodeSpec defaults.
FakeHidraw::NodeSpec commandNode(int number)
{
    FakeHidraw::NodeSpec spec;
    spec.number = number;
    spec.descriptor = test::CommandDescriptor();
    spec.usbDevice = "1-" + std::to_string(number + 1);
    return spec;
}

TEST(HidrawNode, NodesInNumericOrderAndOnlyRecognisedOnesOpened)
{
    FakeHidraw fake;
    // Added out of order. As text, "hidraw10" sorts before "hidraw2", so the expected order 1, 2,
    // 9, 10 proves the sort is numeric.
    for (int number : {10, 2, 9}) {
        fake.AddNode(commandNode(number));
    }
    FakeHidraw::NodeSpec mouse = commandNode(1);
    mouse.vendorId = 0x046D;
    mouse.productId = 0xC52B;
    fake.AddNode(mouse);

    EXPECT_EQ(enumerate(), (std::vector<std::string>{fake.PathFor(1, 1), fake.PathFor(2, 1), fake.PathFor(9, 1),
                                                     fake.PathFor(10, 1)}));
    DeviceChannel channel;
    ASSERT_TRUE(ConnectFirstKeyboard(channel));
    // Node 1 carries other ids, so the first recognised node is 2. Connecting stops there, which
    // is why 9 is never opened.
    EXPECT_EQ(channel.CommandInterface().Path(), fake.PathFor(2, 1));
    EXPECT_EQ(fake.Snapshot(1).opens, 0) << "another vendor's node is never opened";
    EXPECT_EQ(fake.Snapshot(9).opens, 0);
}

TEST(HidrawNode, RefusedOpensUntilTheAclIsApplied)
{
    FakeHidraw fake;
    fake.AddNode(commandNode(0));
    // Each queued errno fails one open, so the first two connects fail and the third finds the
    // queue empty.
    fake.Configure(0, [](FakeHidraw::Node& n) { n.openErrors = {EACCES, EACCES}; });
    DeviceChannel channel;
    EXPECT_FALSE(ConnectFirstKeyboard(channel));
    EXPECT_FALSE(ConnectFirstKeyboard(channel));
    EXPECT_TRUE(ConnectFirstKeyboard(channel));
    EXPECT_TRUE(channel.IsConnected());
}

TEST(HidrawNode, ExchangesWhateverPollSaysAboutWriting)
{
    for (const bool pollOut : {true, false}) {
        SCOPED_TRACE(pollOut ? "POLLOUT reported" : "POLLOUT never reported");
        FakeHidraw fake;
        fake.AddNode(commandNode(0));
        // With pollOut false the exchange must not wait for POLLOUT. Either way exactly one
        // request is written.
        fake.Configure(0, [&](FakeHidraw::Node& n) { n.pollOut = pollOut; });
        Responder responder(fake, 0);
        DeviceChannel channel;
        ASSERT_TRUE(ConnectFirstKeyboard(channel));
        std::array<uint8_t, 56> bytes{};
        EXPECT_EQ(ReadLightingBytes(channel, bytes, 56, 0x0142), kResultSuccess);
        EXPECT_EQ(bytes[0], 0x42);
        EXPECT_EQ(fake.Snapshot(0).written.size(), 1u);
    }
}

TEST(HidrawNode, AWriteTheKernelBlocksTimesOutAndCloseDoesNotWaitForIt)
{
    FakeHidraw fake;
    fake.AddNode(commandNode(0));
    // Every write blocks for 3000 ms, so only the interface's own time-out can end a transaction
    // sooner.
    fake.Configure(0, [](FakeHidraw::Node& n) { n.writeBlockMs = 3000; });
    {
        DeviceChannel channel;
        ASSERT_TRUE(ConnectFirstKeyboard(channel));
        auto start = Clock::now();
        const Report request = BuildRequest(kCmdReadDeviceInfo, 44, 0);
        Report answer{};
        size_t transferred = 0;
        EXPECT_EQ(DeviceTransact(channel, request.data(), request.size(), answer.data(), answer.size(), transferred),
                  kResultWriteFailed);
        // The lower bound shows the write really waited; the upper bound shows it gave up near the
        // 1000 ms time-out, well before the 3000 ms block ended.
        EXPECT_GE(msSince(start), 900);
        EXPECT_LT(msSince(start), 1600) << "the 1000 ms write time-out holds";

        // The next request finds the first write still blocked and gives up within its own time-out.
        start = Clock::now();
        EXPECT_EQ(DeviceTransact(channel, request.data(), request.size(), answer.data(), answer.size(), transferred),
                  kResultWriteFailed);
        EXPECT_LT(msSince(start), 1600);

        start = Clock::now();
        channel.CommandInterface().Close();
        // The blocked write still belongs to the fake, so Close must drop the file without joining
        // that write.
        EXPECT_LT(msSince(start), 300) << "closing does not wait for the blocked write";
        start = Clock::now();
    }
    // The channel and its interface are gone while the kernel still holds the write; it ends on its own.
}

TEST(HidrawNode, CloseFromAnotherThreadEndsAWriteThatWaits)
{
    FakeHidraw fake;
    fake.AddNode(commandNode(0));
    fake.Configure(0, [](FakeHidraw::Node& n) { n.writeBlockMs = 3000; });
    HidInterface hid;
    // An infinite write on this thread can only end through Close, or through the 3000 ms block;
    // the 500 ms bound rules out the block.
    ASSERT_TRUE(hid.Open(fake.PathFor(0, 1), true, true, true, false));
    const Report request = BuildRequest(kCmdBegin, 0, 0);
    auto writing = std::async(std::launch::async, [&] {
        size_t transferred = 0;
        return hid.Write(request.data(), request.size(), transferred, HidInterface::kInfinite);
    });
    std::this_thread::sleep_for(100ms);
    const auto start = Clock::now();
    hid.Close();
    EXPECT_EQ(writing.wait_for(1s), std::future_status::ready);
    EXPECT_FALSE(writing.get());
    EXPECT_LT(msSince(start), 500);
}

TEST(HidrawNode, UnplugEndsReadsWritesAndPresence)
{
    enum class Probe { WaitingRead, Write, Presence };
    for (const Probe probe : {Probe::WaitingRead, Probe::Write, Probe::Presence}) {
        SCOPED_TRACE(static_cast<int>(probe));
        FakeHidraw fake;
        fake.AddNode(commandNode(3));
        HidInterface hid;
        ASSERT_TRUE(hid.Open(fake.PathFor(3, 1), true, true, true, false));
        EXPECT_TRUE(hid.IsPresent());
        std::vector<uint8_t> buffer(64);
        size_t transferred = 0;
        switch (probe) {
        case Probe::WaitingRead: {
            auto reading = std::async(std::launch::async, [&] {
                size_t n = 0;
                return hid.Read(buffer.data(), buffer.size(), n, HidInterface::kInfinite);
            });
            std::this_thread::sleep_for(50ms);
            // The node is unplugged while the read waits.
            fake.Unplug(3); // POLLHUP, then EIO on read
            ASSERT_EQ(reading.wait_for(1s), std::future_status::ready);
            EXPECT_FALSE(reading.get());
            break;
        }
        case Probe::Write: {
            // The node is unplugged before the write, so the write fails with ENODEV and returns
            // well within its 1000 ms time-out.
            fake.Unplug(3); // ENODEV
            const Report request = BuildRequest(kCmdBegin, 0, 0);
            const auto start = Clock::now();
            EXPECT_FALSE(hid.Write(request.data(), request.size(), transferred, 1000));
            EXPECT_LT(msSince(start), 500);
            break;
        }
        case Probe::Presence:
            // Only the unplugged flag is set; the node file stays. IsPresent must still report the
            // device as gone.
            fake.Configure(3, [](FakeHidraw::Node& n) { n.unplugged = true; }); // the node file is still there
            EXPECT_FALSE(hid.IsPresent());
            break;
        }
        // Whichever probe ran, the device counts as gone afterwards.
        EXPECT_FALSE(hid.IsPresent());
    }
}

TEST(HidrawNode, OneNodeWithKeyboardConsumerAndCommandCollections)
{
    FakeHidraw fake;
    FakeHidraw::NodeSpec spec = commandNode(0);
    spec.descriptor = threeCollections();
    fake.AddNode(spec);
    // One node yields three collections. The command interface lands on the third, and every
    // answer is preceded by key and consumer reports that Read must skip.
    EXPECT_EQ(enumerate(), (std::vector<std::string>{fake.PathFor(0, 1), fake.PathFor(0, 2), fake.PathFor(0, 3)}));

    Responder responder(fake, 0);
    responder.before = {kKeyReport, {0x03, 0xE9, 0x00, 0x00, 0x00}}; // typing and a volume key meanwhile
    DeviceChannel channel;
    ASSERT_TRUE(ConnectFirstKeyboard(channel));
    EXPECT_EQ(channel.CommandInterface().Path(), fake.PathFor(0, 3));
    std::array<uint8_t, 56> bytes{};
    for (uint16_t address : {0x11, 0x22, 0x33}) {
        EXPECT_EQ(ReadLightingBytes(channel, bytes, 56, address), kResultSuccess);
        // Each answer's payload is filled with the address's low byte, so bytes[0] equals the
        // address only when the right report was taken.
        EXPECT_EQ(bytes[0], address) << "the answer, not a key report";
    }
}

// The first request's answer comes after the read time-out, with key reports ahead of it. Those key reports are not
// answers: the debt for the second write stays, and its late answer is dropped before the next request instead of
// being taken for that request's answer.
TEST(HidrawNode, KeyReportsNeverSettleAnAnswerStillOwed)
{
    FakeHidraw fake;
    FakeHidraw::NodeSpec spec = commandNode(0);
    spec.descriptor = threeCollections();
    fake.AddNode(spec);
    Responder responder(fake, 0);
    responder.before = {kKeyReport, kKeyReport};
    // Only address 0x11 is delayed. 0x22 and 0x33 answer at once, so a stale 0x11 reply taken in
    // their place would show as bytes[0] == 0x11.
    responder.delayFor = [](uint16_t address) { return address == 0x11 ? 350ms : 0ms; };
    DeviceChannel channel;
    ASSERT_TRUE(ConnectFirstKeyboard(channel));
    std::array<uint8_t, 56> bytes{};
    EXPECT_EQ(ReadLightingBytes(channel, bytes, 56, 0x11), kResultSuccess);
    EXPECT_EQ(bytes[0], 0x11);
    for (uint16_t address : {0x22, 0x33}) {
        EXPECT_EQ(ReadLightingBytes(channel, bytes, 56, address), kResultSuccess);
        EXPECT_EQ(bytes[0], address) << "a late answer to an earlier request was taken";
    }
}

TEST(HidrawNode, ShortAnswersCountWhenTheyCarryWhatWasAskedFor)
{
    struct Case {
        size_t answerBytes;
        int length; // bytes asked for
        int expected;
    };
    // The header is 8 bytes, the status being byte 7, so success needs at least 8 + length bytes.
    // For example, 24 covers 8 + 16, while 18 stops 6 bytes short.
    const Case cases[] = {
        {64, 56, kResultSuccess},
        {24, 16, kResultSuccess},   // header and the 16 bytes
        {8, 0, kResultSuccess},     // nothing asked for: the header is enough
        {18, 16, kResultNoDevice},  // cut inside the bytes asked for
        {5, 0, kResultNoDevice},    // cut inside the header
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answerBytes);
        FakeHidraw fake;
        fake.AddNode(commandNode(0));
        Responder responder(fake, 0);
        responder.answerBytes = c.answerBytes;
        DeviceChannel channel;
        channel.SetTimeouts(1000, 100);
        ASSERT_TRUE(ConnectFirstKeyboard(channel));
        std::array<uint8_t, 56> bytes{};
        EXPECT_EQ(ReadLightingBytes(channel, bytes, c.length, 0x0155), c.expected);
        if (c.expected == kResultSuccess && c.length > 0) {
            // The last byte asked for carries the fill value 0x55, the low byte of address 0x0155.
            EXPECT_EQ(bytes[static_cast<size_t>(c.length) - 1], 0x55);
        }
    }
}

TEST(HidrawNode, AFaultyCollectionDoesNotHideTheCommandCollection)
{
    FakeHidraw fake;
    FakeHidraw::NodeSpec spec = commandNode(0);
    spec.descriptor = {
        0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x85, 0x01, // keyboard, report id 1
        0x76, 0x01, 0x01, 0x95, 0x01, 0x81, 0x02,       //   a 257-bit field: refused
        0xC0,
    };
    spec.descriptor.insert(spec.descriptor.end(), test::CommandDescriptor().begin(), test::CommandDescriptor().end());
    fake.AddNode(spec);
    // The keyboard collection with its refused field is left out, so the command collection is
    // listed as collection 2 of the node.
    EXPECT_EQ(enumerate(), (std::vector<std::string>{fake.PathFor(0, 2)}));
    DeviceChannel channel;
    EXPECT_TRUE(ConnectFirstKeyboard(channel));
}

} // namespace
} // namespace keyvane::device
