// What a host enumerating the root sees: folders, uevent, report descriptors, nodes, notifications, unplugging.
#include "HostSide.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <map>
#include <sys/stat.h>
#include <thread>

namespace keyvane::emulator::test {
namespace {

namespace fs = std::filesystem;

// What a descriptor declares per top-level application collection: its usage, and the bits of input and
// output data for each report id. Only the items the keyboard uses are understood; anything malformed
// (a truncated item, unbalanced collections) is reported.
struct Collection {
    // The usage page and usage in force when the top-level application collection opened.
    uint16_t page = 0;
    uint16_t usage = 0;
    // Bits are summed as report size times report count over every Input or Output item. Id 0
    // means no Report ID item came first.
    std::map<int, int> inputBits, outputBits; // report id → bits
};

// Set to false on a truncated item, an End Collection with nothing open, a main item outside a
// collection, or a collection left open.
struct ParsedDescriptor {
    bool valid = true;
    std::vector<Collection> collections;
};

// Reads HID short items. The prefix's low two bits give the data length (0, 1, 2, or 4 when they
// are 3), and the data is little-endian. For example, 0x06 0x1C 0xFF is tag 0x04 with value
// 0xFF1C.
ParsedDescriptor parseDescriptor(const Bytes& d)
{
    ParsedDescriptor out;
    uint16_t page = 0;
    uint32_t usage = 0, size = 0, count = 0;
    int reportId = 0, depth = 0;
    for (std::size_t i = 0; i < d.size();) {
        const uint8_t prefix = d[i];
        const std::size_t n = (prefix & 3) == 3 ? 4 : (prefix & 3);
        // The item's data would run past the end of the descriptor.
        if (i + 1 + n > d.size()) {
            out.valid = false;
            break;
        }
        uint32_t value = 0;
        for (std::size_t k = 0; k < n; ++k)
            value |= static_cast<uint32_t>(d[i + 1 + k]) << (8 * k);
        // The tags follow the HID item codes: 0x04 Usage Page, 0x08 Usage, 0x74 Report Size, 0x94
        // Report Count, 0x84 Report ID, 0xA0 Collection, 0xC0 End Collection, 0x80 Input and 0x90
        // Output. All other tags are skipped.
        switch (prefix & 0xFC) {
        case 0x04:
            page = static_cast<uint16_t>(value);
            break;
        case 0x08:
            usage = value;
            break;
        case 0x74:
            size = value;
            break;
        case 0x94:
            count = value;
            break;
        case 0x84:
            reportId = static_cast<int>(value);
            break;
        case 0xA0:
            // Only a collection opened at depth 0 with value 1 (Application) starts a new entry.
            // Nested collections only raise the depth.
            if (depth++ == 0 && value == 1)
                out.collections.push_back({page, static_cast<uint16_t>(usage), {}, {}});
            break;
        case 0xC0:
            // An End Collection with nothing open takes the depth to -1, which also fails the
            // final depth check.
            if (depth-- == 0)
                out.valid = false;
            break;
        case 0x80:
        case 0x90:
            // A Report Size of 8 with a Report Count of 63 adds 504 bits under the current report
            // id.
            if (out.collections.empty() || depth == 0) {
                out.valid = false;
                break;
            }
            ((prefix & 0xFC) == 0x80 ? out.collections.back().inputBits
                                     : out.collections.back().outputBits)[reportId] += static_cast<int>(size * count);
            break;
        default:
            break;
        }
        i += 1 + n;
    }
    // A collection still open at the end makes the descriptor invalid.
    if (depth != 0)
        out.valid = false;
    return out;
}

// Sorted so that comparisons do not depend on directory order. Regular files and hidden entries
// are listed as well.
std::vector<std::string> folderNames(const fs::path& root)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(root))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(EmulatorFolders, TwoDevicesWithUeventAndDescriptors)
{
    // Each model's uevent must carry bus 0003 with its own vendor and product in HID_ID.
    for (const auto& [model, id] : {std::pair{Model::Kx7_0C45_7672, "HID_ID=0003:00000C45:00007672\n"},
                                    std::pair{Model::Kx7_320F_5063, "HID_ID=0003:0000320F:00005063\n"}}) {
        SCOPED_TRACE(id);
        TempRoot root;
        EmulatorOptions options;
        options.root = root.Path();
        options.model = model;
        options.name = "board";
        Emulator emulator(options);
        EXPECT_TRUE(emulator.DeviceFolders().empty());
        EXPECT_TRUE(folderNames(root.Path()).empty()) << "nothing before plugging";
        emulator.Plug();
        ASSERT_TRUE(emulator.IsPlugged());
        const auto folders = emulator.DeviceFolders();
        ASSERT_EQ(folders.size(), 2u);
        EXPECT_EQ(folderNames(root.Path()), (std::vector<std::string>{"board-if0", "board-if1"}));
        EXPECT_EQ(folders[0], root.Path() / "board-if0") << "command interface first";

        for (const fs::path& folder : folders) {
            const std::string uevent = ReadText(folder / "uevent");
            EXPECT_NE(uevent.find(id), std::string::npos);
            // The leading newline requires each key to start a line.
            for (const char* key : {"\nHID_NAME=", "\nHID_PHYS=", "\nHID_UNIQ="})
                EXPECT_NE(uevent.find(key), std::string::npos) << key;
            EXPECT_EQ(fs::status(folder / "node").type(), fs::file_type::socket);
        }

        const ParsedDescriptor command = parseDescriptor(ReadBytes(folders[0] / "report_descriptor"));
        ASSERT_TRUE(command.valid);
        ASSERT_EQ(command.collections.size(), 1u);
        EXPECT_EQ(command.collections[0].page, 0xFF1C);
        EXPECT_EQ(command.collections[0].usage, 0x92);
        // The command reports are id 4 plus 63 data bytes each way, which makes 64 bytes. The
        // consumer side is 32 input bits with no id, matching its 4-byte notifications.
        EXPECT_EQ(command.collections[0].inputBits, (std::map<int, int>{{4, 63 * 8}}));
        EXPECT_EQ(command.collections[0].outputBits, (std::map<int, int>{{4, 63 * 8}}));

        const ParsedDescriptor consumer = parseDescriptor(ReadBytes(folders[1] / "report_descriptor"));
        ASSERT_TRUE(consumer.valid);
        ASSERT_EQ(consumer.collections.size(), 1u);
        EXPECT_EQ(consumer.collections[0].page, 0x0C);
        EXPECT_EQ(consumer.collections[0].usage, 0x01);
        EXPECT_EQ(consumer.collections[0].inputBits, (std::map<int, int>{{0, 32}})) << "no report id";
        EXPECT_TRUE(consumer.collections[0].outputBits.empty());
    }
}

// Whatever the umask, everything the emulator creates is the user's alone: folders 0700, files and sockets 0600.
TEST(EmulatorFolders, ModesAreExplicitWhateverTheUmask)
{
    // The masks include 0277, which would deny even the owner write access if the emulator relied
    // on the umask.
    for (const mode_t mask : {mode_t{0000}, mode_t{0022}, mode_t{0277}}) {
        SCOPED_TRACE(testing::Message() << "umask " << std::oct << mask);
        TempRoot base;
        // The root is two levels below an existing folder, so the emulator must create both, and
        // the new parent's mode is checked too.
        const fs::path root = base.Path() / "new" / "root";
        const mode_t previous = ::umask(mask);
        {
            EmulatorOptions options;
            options.root = root;
            Emulator emulator(options);
            emulator.Plug();
            ::umask(previous);
            // symlink_status inspects the entry itself without following a link.
            auto mode = [](const fs::path& path) { return fs::symlink_status(path).permissions() & fs::perms::all; };
            const fs::perms folder = fs::perms::owner_all;
            const fs::perms file = fs::perms::owner_read | fs::perms::owner_write;
            EXPECT_EQ(mode(base.Path() / "new"), folder);
            EXPECT_EQ(mode(root), folder);
            for (const fs::path& device : emulator.DeviceFolders()) {
                EXPECT_EQ(mode(device), folder) << device;
                EXPECT_EQ(mode(device / "uevent"), file) << device;
                EXPECT_EQ(mode(device / "report_descriptor"), file) << device;
                EXPECT_EQ(mode(device / "node"), file) << device;
                EXPECT_TRUE(fs::is_socket(fs::symlink_status(device / "node")));
            }
            // Only the two interface folders remain, so nothing temporary is left behind.
            EXPECT_EQ(folderNames(root), (std::vector<std::string>{"kx7-if0", "kx7-if1"})) << "nothing left over";
            HostNode command(root / "kx7-if0");
            EXPECT_EQ(Exchange(command, Request(0x01, 0, 0)).size(), 64u);
        }
        ::umask(previous);
    }
}

TEST(EmulatorFolders, SharedNodeHoldsBothCollectionsWithDistinctIds)
{
    // The second argument asks for a shared node: one folder holding both collections, with a
    // consumer report id that is neither 4 nor 0.
    PluggedKeyboard keyboard(Model::Kx7_0C45_7672, true);
    const auto folders = keyboard.emulator.DeviceFolders();
    ASSERT_EQ(folders.size(), 1u);
    const ParsedDescriptor parsed = parseDescriptor(ReadBytes(folders[0] / "report_descriptor"));
    ASSERT_TRUE(parsed.valid);
    ASSERT_EQ(parsed.collections.size(), 2u);
    EXPECT_EQ(parsed.collections[0].page, 0xFF1C);
    EXPECT_EQ(parsed.collections[0].inputBits, (std::map<int, int>{{4, 63 * 8}}));
    EXPECT_EQ(parsed.collections[1].page, 0x0C);
    EXPECT_EQ(parsed.collections[1].usage, 0x01);
    ASSERT_EQ(parsed.collections[1].inputBits.size(), 1u);
    const int consumerId = parsed.collections[1].inputBits.begin()->first;
    EXPECT_NE(consumerId, 4);
    EXPECT_NE(consumerId, 0);

    // Answers and notifications share the node, told apart by their first byte.
    keyboard.emulator.SendNotification(0x0401);
    // On the shared node a notification is prefixed by the consumer id, while answers keep id 4.
    EXPECT_EQ(keyboard.command.Receive(), (Bytes{static_cast<uint8_t>(consumerId), 0x01, 0x04, 0, 0}));
    EXPECT_EQ(keyboard.command.Receive(), (Bytes{static_cast<uint8_t>(consumerId), 0, 0, 0, 0}));
    const Bytes answer = Exchange(keyboard.command, Request(0x03, 44, 0));
    ASSERT_EQ(answer.size(), 64u);
    EXPECT_EQ(answer[0], 4);
}

// Each consumer connection gets its own press and release.
TEST(EmulatorFolders, NotificationsReachEveryConsumerConnection)
{
    PluggedKeyboard keyboard;
    const fs::path consumerFolder = keyboard.emulator.DeviceFolders().at(1);
    HostNode first(consumerFolder), second(consumerFolder);
    ASSERT_TRUE(first.Connected() && second.Connected());

    keyboard.emulator.SendNotification(0x1811);
    for (HostNode* node : {&first, &second}) {
        EXPECT_EQ(node->Receive(), (Bytes{0x11, 0x18, 0, 0}));
        EXPECT_EQ(node->Receive(), (Bytes{0, 0, 0, 0})) << "then the release";
    }
    EXPECT_FALSE(keyboard.command.Receive(std::chrono::milliseconds(200))) << "nothing on the command node";

    // PressProfileKey changes byte 10 and sends the profile press. SetActiveProfile changes the
    // byte and sends nothing.
    keyboard.emulator.PressProfileKey(2);
    EXPECT_EQ(keyboard.emulator.DeviceInfo()[10], 2);
    EXPECT_EQ(first.Receive(), (Bytes{0x02, 0x04, 0, 0}));
    EXPECT_EQ(first.Receive(), (Bytes{0, 0, 0, 0}));

    keyboard.emulator.SetActiveProfile(1);
    EXPECT_EQ(keyboard.emulator.DeviceInfo()[10], 1);
    EXPECT_FALSE(first.Receive(std::chrono::milliseconds(200))) << "the silent change sends nothing";
}

// A second command connection receives the same answer as the one that asked.
TEST(EmulatorFolders, AnswersGoToEveryCommandConnection)
{
    PluggedKeyboard keyboard;
    HostNode other(keyboard.emulator.DeviceFolders().at(0));
    ASSERT_TRUE(other.Connected());
    const Bytes answer = Exchange(keyboard.command, Request(0x03, 44, 0));
    ASSERT_EQ(answer.size(), 64u);
    EXPECT_EQ(other.Receive(), answer);
}

TEST(EmulatorFolders, UnplugClosesConnectionsAndRemovesFolders)
{
    PluggedKeyboard keyboard;
    const auto folders = keyboard.emulator.DeviceFolders();
    HostNode consumer(folders.at(1));
    ASSERT_TRUE(consumer.Connected());
    // 378 bytes written through 0x08 are read back through 0x07 after replugging, to show that
    // stored data survives unplugging.
    const Bytes table(378, 0x22);
    ASSERT_TRUE(WriteChunked(keyboard.command, 0x08, 0, table));

    keyboard.emulator.Unplug();
    EXPECT_FALSE(keyboard.emulator.IsPlugged());
    EXPECT_TRUE(keyboard.emulator.DeviceFolders().empty());
    EXPECT_TRUE(keyboard.command.WaitClosed());
    EXPECT_TRUE(consumer.WaitClosed());
    EXPECT_TRUE(folderNames(keyboard.root.Path()).empty()) << "no folder left behind, temporary ones included";
    EXPECT_FALSE(HostNode(folders[0]).Connected());
    keyboard.emulator.SendNotification(0x0401); // nobody to send to; must not fail
    keyboard.emulator.Unplug();                 // twice is harmless

    // Plugged again, the keyboard still holds what was written to it.
    keyboard.emulator.Plug();
    HostNode again(keyboard.emulator.DeviceFolders().at(0));
    ASSERT_TRUE(again.Connected());
    EXPECT_EQ(ReadChunked(again, 0x07, 0, 378), table);
}

// Destroying an Emulator unplugs it and removes only its own folders, leaving another keyboard's
// in the shared root.
TEST(EmulatorFolders, DestructionUnplugsAndSeveralKeyboardsShareARoot)
{
    TempRoot root;
    EmulatorOptions a, b;
    a.root = b.root = root.Path();
    a.name = "kx7a";
    b.name = "kx7b";
    b.model = Model::Kx7_320F_5063;
    Emulator first(a);
    first.Plug();
    {
        Emulator second(b);
        second.Plug();
        EXPECT_EQ(folderNames(root.Path()), (std::vector<std::string>{"kx7a-if0", "kx7a-if1", "kx7b-if0", "kx7b-if1"}));
        EXPECT_NE(ReadText(root.Path() / "kx7b-if0" / "uevent").find("0000320F:00005063"), std::string::npos);
    }
    EXPECT_EQ(folderNames(root.Path()), (std::vector<std::string>{"kx7a-if0", "kx7a-if1"}));
}

// A leftover folder with a foreign uevent is replaced by a working node.
TEST(EmulatorFolders, PlugReplacesAStaleFolderOfTheSameName)
{
    TempRoot root;
    fs::create_directories(root.Path() / "kx7-if0");
    std::ofstream(root.Path() / "kx7-if0" / "uevent") << "HID_ID=0003:00000000:00000000\n";
    EmulatorOptions options;
    options.root = root.Path();
    Emulator emulator(options);
    emulator.Plug();
    EXPECT_NE(ReadText(root.Path() / "kx7-if0" / "uevent").find("00000C45:00007672"), std::string::npos);
    HostNode node(root.Path() / "kx7-if0");
    EXPECT_EQ(Exchange(node, Request(0x01, 0, 0)).size(), 64u);
}

TEST(EmulatorFolders, FailedPlugThrowsAndLeavesNothing)
{
    TempRoot root;
    std::ofstream(root.Path() / "file") << "x";
    const std::string longName(110, 'n'); // the node path no longer fits a socket address
    struct Case {
        const char* why;
        fs::path root;
        std::string name;
    };
    for (const Case& c :
         {Case{"root is a file", root.Path() / "file", "kx7"}, Case{"path too long", root.Path(), longName}}) {
        SCOPED_TRACE(c.why);
        EmulatorOptions options;
        options.root = c.root;
        options.name = c.name;
        Emulator emulator(options);
        EXPECT_ANY_THROW(emulator.Plug());
        EXPECT_FALSE(emulator.IsPlugged());
        // Nothing new appears next to the plain file.
        EXPECT_EQ(folderNames(root.Path()), (std::vector<std::string>{"file"}));
    }
}

TEST(EmulatorFolders, HostsOnSeveralThreadsEachGetTheirAnswers)
{
    PluggedKeyboard keyboard;
    const fs::path folder = keyboard.emulator.DeviceFolders().at(0);
    // Host t writes i at lighting offset t, and the answer echoes that offset in byte 5. Writes
    // from one host land in order, so each offset ends at kRequests - 1 = 19.
    constexpr int kHosts = 4, kRequests = 20;
    std::vector<std::thread> hosts;
    std::atomic<int> answered{0};
    for (int t = 0; t < kHosts; ++t)
        hosts.emplace_back([&, t] {
            HostNode node(folder);
            for (int i = 0; i < kRequests; ++i) {
                if (!node.Send(Request(0x06, 1, static_cast<uint16_t>(t), {uint8_t(i)})))
                    return;
                // Every connection sees every answer; this host waits for the one echoing its address.
                for (auto answer = node.Receive(); answer; answer = node.Receive()) {
                    if (answer->size() == 64 && answer->at(5) == t) {
                        ++answered;
                        break;
                    }
                }
            }
        });
    // Sends notifications and takes dumps while the hosts run, so those calls overlap with request
    // handling.
    std::thread poker([&] {
        for (int i = 0; i < 20; ++i) {
            keyboard.emulator.SendNotification(0x0401);
            (void)keyboard.emulator.DumpState();
        }
    });
    for (auto& h : hosts)
        h.join();
    poker.join();
    // All 4 × 20 = 80 requests must be answered and logged.
    EXPECT_EQ(answered.load(), kHosts * kRequests);
    EXPECT_EQ(keyboard.emulator.RequestLog().size(), static_cast<std::size_t>(kHosts * kRequests));
    const Bytes lighting = keyboard.emulator.LightingArea();
    for (int t = 0; t < kHosts; ++t)
        EXPECT_EQ(lighting[static_cast<std::size_t>(t)], kRequests - 1);
}

} // namespace
} // namespace keyvane::emulator::test
