/*
 * Exercises HidInterface against FakeNode folders built in a temporary directory. The tests cover
 * parsing vendor and product ids out of path strings, enumerating collections with their ordering
 * and skipping rules, opening one collection, moving reports over the node's connection, and
 * unpacking input reports into data items. Every collection is addressed by a path of the form
 * "hid#vid_XXXX&pid_XXXX&colNN#<node path>", which FakeNode::PathFor builds from the node folder.
 * FakeNode's Accept, Send, Receive and PeerClosed play the device end of the connection that each
 * Open makes. ScopedHidRoot points Enumerate at a chosen root for its lifetime.
 */
#include "device/DeviceTestSupport.h"
#include "device/HidInterface.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <future>
#include <thread>
#include <unistd.h>

namespace keyvane::device {
namespace {

using namespace std::chrono_literals;
using test::FakeNode;
using test::ScopedHidRoot;
using test::TempDir;

// The HID_ID line carries the vendor and product ids that the tests later pass to PathFor. This
// text adds DRIVER and HID_NAME lines, while the 5063 text has only HID_ID, so parsing must not
// depend on the extra lines.
const std::string kUevent7672 = "DRIVER=hid-generic\nHID_ID=0003:00000C45:00007672\nHID_NAME=Test Keyboard\n";
const std::string kUevent5063 = "HID_ID=0003:0000320F:00005063\n";

// Drains the enumeration cursor. NextPath hands out each listed path in turn and returns null once
// the list is used up. Call it after Enumerate, or it sees an empty list.
std::vector<std::string> allPaths(HidInterface& hid)
{
    std::vector<std::string> paths;
    while (const std::string* path = hid.NextPath()) {
        paths.push_back(*path);
    }
    return paths;
}

// A missing marker gives 0. Hex digits are read in either case up to the first non-hex character,
// and only the low 16 bits are kept: "vid_12345678" gives 0x5678 and "pid_76g2" stops at 'g',
// giving 0x76.
TEST(HidInterfacePath, VendorAndProductIdsOfPath)
{
    struct Case {
        const char* path;
        uint16_t vid;
        uint16_t pid;
    };
    const Case cases[] = {
        {"hid#vid_0c45&pid_7672&col01#/dev/hidraw3", 0x0C45, 0x7672},
        {"HID#VID_320F&PID_5063&COL02#x", 0x320F, 0x5063},
        {"no markers at all", 0, 0},
        {"hid#vid_&pid_12#x", 0, 0x12},           // marker without digits
        {"hid#vid_12345678&pid_1#x", 0x5678, 0x1}, // only the low 16 bits count
        {"hid#vid_0c45xyz&pid_76g2#x", 0x0C45, 0x76},
        {"a#pid_1111#vid_2222#vid_3333", 0x2222, 0x1111}, // the first occurrence wins
        {"vid_FFFFFFFFFFFFFFFFF0", 0xFFF0, 0},              // overlong numbers keep their low bits
    };
    for (const Case& c : cases) {
        // Streaming c.path names the failing row, because the loop has no other trace.
        EXPECT_EQ(HidInterface::VendorIdOfPath(c.path), c.vid) << c.path;
        EXPECT_EQ(HidInterface::ProductIdOfPath(c.path), c.pid) << c.path;
    }
}

// The nodes are created out of name order, yet the list follows folder names, so a-command comes
// before b-shared. The shared descriptor contributes two collections. c-no-id has a HID_ID whose
// vendor field is not hex, d-bad has a descriptor the parser rejects, and e-gone has no node file,
// so none of these three is listed and none makes Enumerate fail.
TEST(HidInterfaceEnumerate, ListsEveryCollectionInNameOrderAndSkipsBrokenNodes)
{
    TempDir root;
    ScopedHidRoot env(root.Path());
    FakeNode shared(root.Path(), "b-shared", kUevent5063, test::SharedDescriptor());
    FakeNode command(root.Path(), "a-command", kUevent7672, test::CommandDescriptor());
    FakeNode noHidId(root.Path(), "c-no-id", "DRIVER=x\nHID_ID=0003:zz:00007672\n", test::CommandDescriptor());
    FakeNode badDescriptor(root.Path(), "d-bad", kUevent7672, {0x06, 0x1C});
    FakeNode gone(root.Path(), "e-gone", kUevent7672, test::CommandDescriptor());
    // Only the node file is removed, leaving the folder with its uevent and descriptor.
    // Enumeration therefore has to check for the node itself, not just the folder.
    std::filesystem::remove(gone.NodePath());

    HidInterface hid;
    ASSERT_TRUE(hid.Enumerate());
    const std::vector<std::string> expected = {
        command.PathFor(1, 0x0C45, 0x7672),
        shared.PathFor(1, 0x320F, 0x5063),
        shared.PathFor(2, 0x320F, 0x5063),
    };
    EXPECT_EQ(allPaths(hid), expected);
    // Past the end, NextPath keeps returning null rather than wrapping around.
    EXPECT_EQ(hid.NextPath(), nullptr);
    EXPECT_EQ(expected[0], "hid#vid_0C45&pid_7672&col01#" + (root.Path() / "a-command" / "node").string());
    // After ReleasePathList the cursor stays at null; it does not start over on a fresh copy.
    hid.ReleasePathList();
    EXPECT_EQ(hid.NextPath(), nullptr);
}

TEST(HidInterfaceEnumerate, MissingRootIsAnEmptyList)
{
    TempDir root;
    ScopedHidRoot env(root.Path() / "not-there");
    HidInterface hid;
    // A root that does not exist is an empty list, not a failure, so a scan with no device
    // attached still succeeds.
    EXPECT_TRUE(hid.Enumerate());
    EXPECT_EQ(hid.NextPath(), nullptr);
}

// Another user who can write into the root or a device folder could pose as the keyboard and receive what the
// program sends it.
TEST(HidInterfaceEnumerate, SkipsFoldersOthersCouldHaveWritten)
{
    namespace fs = std::filesystem;
    // Only an effective uid of 0 may chown a folder to another user, so the ownership cases are
    // skipped otherwise.
    const bool asRoot = ::geteuid() == 0;
    struct Case {
        const char* why;
        bool onRoot; // the root folder rather than the device folder
        fs::perms mode;
        // This only matters when running as root, where 4242 is bound to differ from the test's
        // own uid.
        uid_t owner; // 0: leave as created
        const char* message;
    };
    const Case cases[] = {
        {"device folder writable by others", false, fs::perms::owner_all | fs::perms::others_all, 0,
         "writable by others"},
        {"device folder writable by its group", false, fs::perms::owner_all | fs::perms::group_write, 0,
         "writable by its group"},
        {"root writable by others", true, fs::perms::all, 0, "writable by others"},
        {"device folder of another user", false, fs::perms::owner_all, 4242, "owned by another user"},
        {"root of another user", true, fs::perms::owner_all, 4242, "owned by another user"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        if (c.owner != 0 && !asRoot) {
            continue; // only root can give a folder away
        }
        TempDir base;
        const fs::path rootPath = base.Path() / "root";
        fs::create_directory(rootPath);
        // The new root starts owner-only, so that the one change made by each case is the only
        // thing that makes a folder unsafe.
        fs::permissions(rootPath, fs::perms::owner_all);
        ScopedHidRoot env(rootPath);
        FakeNode good(rootPath, "a-good", kUevent7672, test::CommandDescriptor());
        FakeNode bad(rootPath, "b-bad", kUevent7672, test::CommandDescriptor());
        // Either the whole root or just the b-bad device folder becomes unsafe; a-good is never
        // touched.
        const fs::path changed = c.onRoot ? rootPath : rootPath / "b-bad";
        fs::permissions(changed, c.mode);
        if (c.owner != 0) {
            ASSERT_EQ(::chown(changed.c_str(), c.owner, c.owner), 0);
        }

        HidInterface hid;
        // The skip message goes to stderr, which is captured across both scans so it can be
        // counted.
        testing::internal::CaptureStderr();
        ASSERT_TRUE(hid.Enumerate());
        const std::vector<std::string> paths = allPaths(hid);
        // A second Enumerate on the same object must not repeat the message. Because the line
        // further down finds it, find equal to rfind means it appears exactly once over both
        // scans.
        ASSERT_TRUE(hid.Enumerate()); // a scan repeated every second says it once
        const std::string said = testing::internal::GetCapturedStderr();
        const std::vector<std::string> expected =
            c.onRoot ? std::vector<std::string>{} : std::vector<std::string>{good.PathFor(1, 0x0C45, 0x7672)};
        EXPECT_EQ(paths, expected);
        EXPECT_NE(said.find(changed.string() + " skipped: " + c.message), std::string::npos) << said;
        EXPECT_EQ(said.find("skipped"), said.rfind("skipped")) << said;
        // Permissions and ownership are restored so that TempDir can delete the tree afterwards.
        fs::permissions(changed, fs::perms::owner_all);
        if (c.owner != 0) {
            ASSERT_EQ(::chown(changed.c_str(), ::geteuid(), ::getegid()), 0);
        }
    }
}

// The shared descriptor has two collections. Each Open loads the attributes, caps and data items
// of the collection named by colNN only, so the second Open's values replace the first's.
TEST(HidInterfaceOpen, FillsAttributesCapsAndItemsOfTheChosenCollection)
{
    TempDir root;
    FakeNode node(root.Path(), "kbd", kUevent5063, test::SharedDescriptor());
    HidInterface hid;
    // Opening collection 2 with the second flag false, which per the refused-write test means no
    // write access; this collection has an output length of 0 anyway.
    ASSERT_TRUE(hid.Open(node.PathFor(2, 0x320F, 0x5063), true, false, true, false));
    EXPECT_TRUE(hid.IsOpen());
    EXPECT_EQ(hid.Attributes().vendorId, 0x320F);
    EXPECT_EQ(hid.Attributes().productId, 0x5063);
    EXPECT_EQ(hid.Caps().usagePage, 0x0C);
    EXPECT_EQ(hid.Caps().usage, 0x01);
    EXPECT_EQ(hid.Caps().inputReportByteLength, 5);
    EXPECT_EQ(hid.Caps().outputReportByteLength, 0);
    const auto& items = hid.DataItems(ReportType::Input);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_TRUE(items[0].isButton);
    EXPECT_EQ(items[0].maxUsageCount, 2u);
    EXPECT_EQ(items[0].reportId, 3u);

    // Reopening the same object on collection 1 switches the caps to that collection, including
    // its 64-byte input and output lengths.
    ASSERT_TRUE(hid.Open(node.PathFor(1, 0x320F, 0x5063), true, true, true, false));
    EXPECT_EQ(hid.Caps().usagePage, 0xFF1C);
    EXPECT_EQ(hid.Caps().usage, 0x92);
    EXPECT_EQ(hid.Caps().inputReportByteLength, 64);
    EXPECT_EQ(hid.Caps().outputReportByteLength, 64);
    EXPECT_EQ(hid.DataItems(ReportType::Input).size(), 1u); // one usage over all 63 bytes
}

// Every case first opens the good node, so a failing Open must also drop the connection that was
// already open. Path still returns the path that failed, for the caller's messages.
TEST(HidInterfaceOpen, FailuresLeaveTheObjectClosed)
{
    TempDir root;
    FakeNode good(root.Path(), "good", kUevent7672, test::CommandDescriptor());
    FakeNode badDescriptor(root.Path(), "bad", kUevent7672, {0xA1, 0x01, 0x85});
    FakeNode noUevent(root.Path(), "nouevent", "", test::CommandDescriptor());
    // Removing uevent leaves the node with no source for its ids, and Open must then refuse it.
    std::filesystem::remove(root.Path() / "nouevent" / "uevent");
    const std::string cases[] = {
        "",
        "not a path",
        "hid#vid_0C45&pid_7672#" + good.NodePath(),        // no collection number
        "hid#vid_0C45&pid_7672&col00#" + good.NodePath(),  // collections count from 1
        good.PathFor(2, 0x0C45, 0x7672),                   // only one collection there
        good.PathFor(1, 0x0C45, 0x7672) + "-missing",
        badDescriptor.PathFor(1, 0x0C45, 0x7672),
        noUevent.PathFor(1, 0x0C45, 0x7672),
        "hid#vid_0C45&pid_7672&col01#" + (root.Path() / "good" / "uevent").string(), // not a node
    };
    HidInterface hid;
    for (const std::string& path : cases) {
        ASSERT_TRUE(hid.Open(good.PathFor(1, 0x0C45, 0x7672), true, true, true, false));
        EXPECT_FALSE(hid.Open(path, true, true, true, false)) << path;
        EXPECT_FALSE(hid.IsOpen()) << path;
        EXPECT_EQ(hid.Path(), path); // kept for the caller after a failed open
    }
}

// The 150-character folder name alone is longer than the path field of a Unix socket address, yet
// Open must still connect, as the accepted connection shows.
TEST(HidInterfaceOpen, NodeBehindAPathLongerThanASocketAddress)
{
    TempDir root;
    const std::string longName(150, 'n');
    FakeNode node(root.Path() / longName, "kbd", kUevent7672, test::CommandDescriptor());
    HidInterface hid;
    ASSERT_TRUE(hid.Open(node.PathFor(1, 0x0C45, 0x7672), true, true, true, false));
    EXPECT_GE(node.Accept(), 0);
}

// Reopening moves the object to the second node. PeerClosed confirms that the first node's end saw
// its connection close, instead of the connection being leaked.
TEST(HidInterfaceOpen, OpeningAnotherPathClosesTheFirstConnection)
{
    TempDir root;
    FakeNode first(root.Path(), "first", kUevent7672, test::CommandDescriptor());
    FakeNode second(root.Path(), "second", kUevent7672, test::CommandDescriptor());
    HidInterface hid;
    ASSERT_TRUE(hid.Open(first.PathFor(1, 0x0C45, 0x7672), true, true, true, false));
    const int connection = first.Accept();
    ASSERT_GE(connection, 0);
    ASSERT_TRUE(hid.Open(second.PathFor(1, 0x0C45, 0x7672), true, true, true, false));
    EXPECT_TRUE(first.PeerClosed(connection));
}

// One Write delivers the 64 bytes exactly as given, report id 4 in byte 0, and one Read returns
// one whole report. A third read with nothing pending fails after 50 ms and reports 0 transferred.
TEST(HidInterfaceTransfer, WriteSendsOneReportAndReadDeliversOne)
{
    TempDir root;
    FakeNode node(root.Path(), "kbd", kUevent7672, test::CommandDescriptor());
    HidInterface hid;
    ASSERT_TRUE(hid.Open(node.PathFor(1, 0x0C45, 0x7672), true, true, true, false));
    const int connection = node.Accept();
    ASSERT_GE(connection, 0);

    std::vector<uint8_t> request(64, 0);
    request[0] = 4;
    request[3] = 0x03;
    size_t transferred = 0;
    ASSERT_TRUE(hid.Write(request.data(), request.size(), transferred, 1000));
    EXPECT_EQ(transferred, 64u);
    EXPECT_EQ(node.Receive(connection), request);

    std::vector<uint8_t> answer(64, 0x5A);
    answer[0] = 4;
    ASSERT_TRUE(node.Send(connection, answer));
    std::vector<uint8_t> buffer(64);
    ASSERT_TRUE(hid.Read(buffer.data(), buffer.size(), transferred, 2000));
    EXPECT_EQ(transferred, 64u);
    EXPECT_EQ(buffer, answer);

    EXPECT_FALSE(hid.Read(buffer.data(), buffer.size(), transferred, 50)); // nothing more: time-out
    EXPECT_EQ(transferred, 0u);
}

// Each interface gets its own connection, and the node sends every report to every opener, as
// hidraw does. Read keeps only the report ids of its own collection: the command interface skips
// ids 3 and 9 and returns the id-4 reply, while the consumer interface returns the id-3
// notification. Id 9 belongs to no collection.
TEST(HidInterfaceTransfer, ReadSkipsReportsOfOtherCollectionsOnTheSameNode)
{
    TempDir root;
    FakeNode node(root.Path(), "kbd", kUevent5063, test::SharedDescriptor());
    HidInterface command, consumer;
    ASSERT_TRUE(command.Open(node.PathFor(1, 0x320F, 0x5063), true, true, true, false));
    const int commandConnection = node.Accept();
    ASSERT_TRUE(consumer.Open(node.PathFor(2, 0x320F, 0x5063), true, false, true, false));
    const int consumerConnection = node.Accept();
    ASSERT_GE(commandConnection, 0);
    ASSERT_GE(consumerConnection, 0);

    std::vector<uint8_t> answer(64, 0);
    answer[0] = 4;
    answer[7] = 0x01;
    // An alias, so that the reports can be listed by address in the loop.
    const std::vector<uint8_t>& reply = answer;
    const std::vector<uint8_t> notification = {3, 0x02, 0x04, 0, 0};
    const std::vector<uint8_t> unknown = {9, 1, 2, 3};
    for (int connection : {commandConnection, consumerConnection}) { // the node sends to every opener
        for (const auto* report : {&notification, &unknown, &reply}) {
            ASSERT_TRUE(node.Send(connection, *report));
        }
    }
    std::vector<uint8_t> buffer(64);
    size_t transferred = 0;
    ASSERT_TRUE(command.Read(buffer.data(), buffer.size(), transferred, 2000));
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + transferred), answer);
    // The consumer reads into only 5 bytes, the length of its own report, so the 64-byte reply
    // would not fit here anyway.
    ASSERT_TRUE(consumer.Read(buffer.data(), 5, transferred, 2000));
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + transferred), notification);
    // The reply with id 4 is still queued on the consumer's connection, but it is dropped as
    // foreign, so the read times out.
    EXPECT_FALSE(consumer.Read(buffer.data(), 5, transferred, 50)); // the answer is not the consumer's
}

// Without report ids the device sends 8 bytes, and Read puts a 0 in front, giving 9. The 0xEE fill
// shows that every byte of the buffer was written.
TEST(HidInterfaceTransfer, ReportsWithoutIdsGetALeadingZero)
{
    TempDir root;
    FakeNode node(root.Path(), "boot", kUevent7672, test::BootKeyboardDescriptor());
    HidInterface hid;
    ASSERT_TRUE(hid.Open(node.PathFor(1, 0x0C45, 0x7672), true, false, true, false));
    const int connection = node.Accept();
    ASSERT_TRUE(node.Send(connection, {0x02, 0, 0x04, 0, 0, 0, 0, 0}));
    std::vector<uint8_t> buffer(9, 0xEE);
    size_t transferred = 0;
    ASSERT_TRUE(hid.Read(buffer.data(), buffer.size(), transferred, 2000));
    EXPECT_EQ(transferred, 9u);
    EXPECT_EQ(buffer, (std::vector<uint8_t>{0, 0x02, 0, 0x04, 0, 0, 0, 0, 0}));
}

TEST(HidInterfaceTransfer, AccessNotAskedForIsRefused)
{
    TempDir root;
    FakeNode node(root.Path(), "kbd", kUevent7672, test::CommandDescriptor());
    HidInterface hid;
    ASSERT_TRUE(hid.Open(node.PathFor(1, 0x0C45, 0x7672), true, false, true, false));
    std::vector<uint8_t> report(64, 0);
    report[0] = 4;
    size_t transferred = 0;
    EXPECT_FALSE(hid.Write(report.data(), report.size(), transferred, 100));
    hid.Close();
    // After Close, Read fails at once even with a zero timeout, instead of touching a connection
    // that is gone.
    EXPECT_FALSE(hid.Read(report.data(), report.size(), transferred, 0));
}

TEST(HidInterfaceTransfer, CloseFromAnotherThreadEndsAnInfiniteRead)
{
    TempDir root;
    FakeNode node(root.Path(), "kbd", kUevent7672, test::ConsumerDescriptor());
    HidInterface hid;
    ASSERT_TRUE(hid.Open(node.PathFor(1, 0x0C45, 0x7672), true, false, true, false));
    std::promise<void> started;
    // The promise ensures the reader thread is running before the sleep. The sleep then gives it
    // time to block in an infinite Read, so Close really has to wake a waiting reader.
    auto reader = std::async(std::launch::async, [&] {
        std::vector<uint8_t> buffer(5);
        size_t transferred = 0;
        started.set_value();
        return hid.Read(buffer.data(), buffer.size(), transferred, HidInterface::kInfinite);
    });
    started.get_future().wait();
    std::this_thread::sleep_for(100ms); // let the reader reach its wait
    hid.Close();
    ASSERT_EQ(reader.wait_for(2s), std::future_status::ready);
    EXPECT_FALSE(reader.get());
    EXPECT_FALSE(hid.IsOpen());

    // The object can be opened and used again afterwards.
    ASSERT_TRUE(hid.Open(node.PathFor(1, 0x0C45, 0x7672), true, false, true, false));
    // The first Accept takes the connection left over from the first Open, which was never
    // accepted. The second returns the one made by the reopen.
    node.Accept();
    const int connection = node.Accept();
    ASSERT_TRUE(node.Send(connection, {3, 0x01, 0x04, 0, 0}));
    std::vector<uint8_t> buffer(5);
    size_t transferred = 0;
    EXPECT_TRUE(hid.Read(buffer.data(), buffer.size(), transferred, 2000));
}

TEST(HidInterfaceTransfer, UnplugEndsReadsAndWritesAndThePresenceCheck)
{
    TempDir root;
    FakeNode node(root.Path(), "kbd", kUevent7672, test::CommandDescriptor());
    HidInterface hid;
    ASSERT_TRUE(hid.Open(node.PathFor(1, 0x0C45, 0x7672), true, true, true, false));
    ASSERT_GE(node.Accept(), 0);
    EXPECT_TRUE(hid.IsPresent());

    auto reader = std::async(std::launch::async, [&] {
        std::vector<uint8_t> buffer(64);
        size_t transferred = 0;
        return hid.Read(buffer.data(), buffer.size(), transferred, HidInterface::kInfinite);
    });
    std::this_thread::sleep_for(50ms);
    // Unplugging must wake the infinite read with a failure. Afterwards the presence check and any
    // write also fail.
    node.Unplug();
    ASSERT_EQ(reader.wait_for(2s), std::future_status::ready);
    EXPECT_FALSE(reader.get());
    EXPECT_FALSE(hid.IsPresent());
    std::vector<uint8_t> report(64, 0);
    report[0] = 4;
    size_t transferred = 0;
    EXPECT_FALSE(hid.Write(report.data(), report.size(), transferred, 1000));
}

TEST(HidInterfaceTransfer, PresenceCheckNoticesANewNodeUnderTheSameName)
{
    TempDir root;
    auto node = std::make_unique<FakeNode>(root.Path(), "kbd", kUevent7672, test::CommandDescriptor());
    const std::string path = node->PathFor(1, 0x0C45, 0x7672);
    HidInterface hid;
    ASSERT_TRUE(hid.Open(path, true, true, true, false));
    hid.Close();
    // IsPresent looks at the node, not at the open connection, so a closed object still sees the
    // node.
    EXPECT_TRUE(hid.IsPresent()); // closed, but the node is still there
    // Keep a file alive at the old inode so the new node cannot reuse its number.
    const auto keep = root.Path() / "old-node";
    // The hard link keeps the old inode allocated, so the recreated node gets a different inode
    // number. IsPresent then fails, which shows that it compares the node's identity and not just
    // its name.
    std::filesystem::create_hard_link(node->NodePath(), keep);
    node.reset();
    node = std::make_unique<FakeNode>(root.Path(), "kbd", kUevent7672, test::CommandDescriptor());
    EXPECT_FALSE(hid.IsPresent());
}

TEST(HidInterfaceTransfer, WriteToAStalledPeerTimesOut)
{
    TempDir root;
    FakeNode node(root.Path(), "kbd", kUevent7672, test::CommandDescriptor());
    HidInterface hid;
    ASSERT_TRUE(hid.Open(node.PathFor(1, 0x0C45, 0x7672), true, true, true, false));
    ASSERT_GE(node.Accept(), 0); // accepted but never read
    std::vector<uint8_t> report(64, 0);
    report[0] = 4;
    size_t transferred = 0;
    bool refused = false;
    // The peer never reads, so writes pile up until one cannot finish within 20 ms. The loop stops
    // at the first refused write and is capped so that a write that never times out still ends the
    // test.
    for (int i = 0; i < 100000 && !refused; ++i) {
        refused = !hid.Write(report.data(), report.size(), transferred, 20);
    }
    EXPECT_TRUE(refused);
    // A refused write reports 0 bytes, not a partial count.
    EXPECT_EQ(transferred, 0u);
}

TEST(HidInterfaceUnpack, ButtonItemsKeepTheirRangeInReportOrder)
{
    TempDir root;
    FakeNode node(root.Path(), "boot", kUevent7672, test::BootKeyboardDescriptor());
    HidInterface hid;
    ASSERT_TRUE(hid.Open(node.PathFor(1, 0x0C45, 0x7672), true, false, true, false));
    const auto& items = hid.DataItems(ReportType::Input);
    ASSERT_EQ(items.size(), 2u);
    // The modifier item's usage list holds 14 entries, room for its range plus the terminating 0.
    ASSERT_EQ(items[0].usageList.size(), 14u);

    // Byte 0 is the leading 0 that Read adds. 0x82 sets modifier bits 1 and 7, giving usages
    // 0xE0+1 = 0xE1 and 0xE0+7 = 0xE7. The key slots 0x05 and 0x04 are kept in the order the
    // report lists them.
    const uint8_t report[] = {0, 0x82, 0, 0x05, 0x04, 0, 0, 0, 0};
    ASSERT_TRUE(hid.UnpackInputReport(report, sizeof report));
    EXPECT_TRUE(items[0].isSet);
    EXPECT_EQ(items[0].status, kHidStatusSuccess);
    // Modifier item: only E0-E7, then the terminator.
    EXPECT_EQ(std::vector<uint16_t>(items[0].usageList.begin(), items[0].usageList.begin() + 3),
              (std::vector<uint16_t>{0xE1, 0xE7, 0}));
    // Key item: only 0-0x65, in report order.
    EXPECT_EQ(std::vector<uint16_t>(items[1].usageList.begin(), items[1].usageList.begin() + 3),
              (std::vector<uint16_t>{0x05, 0x04, 0}));
}

// Report id 3 carries 16-bit consumer usages, low byte first, so {3, 0x02, 0x04} gives 0x0402. A
// report whose id matches no item still returns true but leaves the previous usages in place, and
// an all-zero body clears them.
TEST(HidInterfaceUnpack, ConsumerUsagesAndUnknownReportIds)
{
    TempDir root;
    FakeNode node(root.Path(), "kbd", kUevent5063, test::SharedDescriptor());
    HidInterface hid;
    ASSERT_TRUE(hid.Open(node.PathFor(2, 0x320F, 0x5063), true, false, true, false));
    const auto& item = hid.DataItems(ReportType::Input).at(0);
    struct Step {
        const char* why;
        std::vector<uint8_t> report;
        uint16_t firstUsage;
    };
    const Step steps[] = {
        {"profile change", {3, 0x02, 0x04, 0, 0}, 0x0402},
        {"report id of no item leaves the items as they were", {4, 0x01, 0x04, 0, 0}, 0x0402},
        {"release", {3, 0, 0, 0, 0}, 0},
        {"lighting change", {3, 0x01, 0x04, 0, 0}, 0x0401},
        {"tray states", {3, 0x11, 0x18, 0x10, 0x18}, 0x1811},
    };
    for (const Step& step : steps) {
        EXPECT_TRUE(hid.UnpackInputReport(step.report.data(), step.report.size())) << step.why;
        EXPECT_EQ(item.usageList.at(0), step.firstUsage) << step.why;
    }
    // The tray report carries two usages, 0x1811 and 0x1810, and the second lands in the second
    // slot.
    EXPECT_EQ(item.usageList.at(1), 0x1810);
}

TEST(HidInterfaceUnpack, ValueItemsAndTooShortReports)
{
    const std::vector<uint8_t> descriptor = {
        0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0x85, 0x02,
        0x16, 0x01, 0x80, 0x26, 0xFF, 0x7F, 0x75, 0x10, 0x95, 0x02, // -32767..32767, 16 bits
        0x09, 0x30, 0x09, 0x31, 0x81, 0x06,                         // X, Y relative
        0xC0,
    };
    TempDir root;
    FakeNode node(root.Path(), "mouse", kUevent7672, descriptor);
    HidInterface hid;
    ASSERT_TRUE(hid.Open(node.PathFor(1, 0x0C45, 0x7672), true, false, true, false));
    const auto& items = hid.DataItems(ReportType::Input);
    ASSERT_EQ(items.size(), 2u);
    // The report is id 2, then two 16-bit fields, low byte first. X is 0xFFFE, which read as
    // signed 16 bits is -2; Y is 0x0010, which is 16.
    const uint8_t report[] = {2, 0xFE, 0xFF, 0x10, 0x00};
    ASSERT_TRUE(hid.UnpackInputReport(report, sizeof report));
    EXPECT_EQ(items[0].usage, 0x30);
    EXPECT_EQ(items[0].rawValue, 0xFFFEu);
    EXPECT_EQ(items[0].scaledValue, -2);
    EXPECT_EQ(items[1].scaledValue, 16);
    // Y lies beyond a three-byte report: the unpacking stops there, X stays filled from this report.
    const uint8_t shortReport[] = {2, 0x05, 0x00};
    // The three bytes hold only X, so Unpack returns false. X already has 5 from this report, and
    // Y keeps the 16 left from the earlier report.
    EXPECT_FALSE(hid.UnpackInputReport(shortReport, sizeof shortReport));
    EXPECT_EQ(items[0].scaledValue, 5);
    EXPECT_EQ(items[1].scaledValue, 16);
}

} // namespace
} // namespace keyvane::device

namespace keyvane::device {
namespace {

// 32-bit value fields whose limits are the extremes of the type: the scaling spans 2^32 - 1 logical and physical
// steps, whose product does not fit in a signed 64-bit number.
TEST(HidInterfaceUnpack, ValuesWithThirtyTwoBitLimitsScaleExactly)
{
    // The logical limits are fixed at the extremes of int32, and each case chooses the physical
    // limits. Each four-byte value follows its prefix byte, low byte first.
    auto descriptor = [](int32_t physicalMin, int32_t physicalMax) {
        // Casting to uint32_t first makes the shifts work on the two's-complement bits, so
        // INT32_MIN becomes 00 00 00 80.
        auto le = [](int32_t v) {
            const auto u = static_cast<uint32_t>(v);
            return std::vector<uint8_t>{static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8),
                                        static_cast<uint8_t>(u >> 16), static_cast<uint8_t>(u >> 24)};
        };
        std::vector<uint8_t> d = {0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0x85, 0x01, 0x75, 0x20, 0x95, 0x01};
        for (const auto& [prefix, value] : {std::pair<uint8_t, int32_t>{0x17, INT32_MIN},
                                            {0x27, INT32_MAX},
                                            {0x37, physicalMin},
                                            {0x47, physicalMax}}) {
            d.push_back(prefix);
            const auto bytes = le(value);
            d.insert(d.end(), bytes.begin(), bytes.end());
        }
        d.insert(d.end(), {0x09, 0x30, 0x81, 0x02, 0xC0});
        return d;
    };
    struct Case {
        const char* why;
        int32_t physicalMin, physicalMax;
        int32_t logical;
        int32_t scaled;
    };
    // Worked example for the middle case: logical 0 lies 2^31 steps above INT32_MIN out of 2^32 -
    // 1. Then 1000 * 2^31 / (2^32 - 1) is just over 500, which gives 500.
    const Case cases[] = {
        {"whole range onto itself, top", INT32_MIN, INT32_MAX, INT32_MAX, INT32_MAX},
        {"whole range onto itself, bottom", INT32_MIN, INT32_MAX, INT32_MIN, INT32_MIN},
        {"whole range onto itself, middle", INT32_MIN, INT32_MAX, -1, -1},
        {"whole range onto 0-1000, top", 0, 1000, INT32_MAX, 1000},
        {"whole range onto 0-1000, middle", 0, 1000, 0, 500},
        {"whole range onto 0-1000, bottom", 0, 1000, INT32_MIN, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        HidInterface hid;
        // LoadLayout builds the items straight from descriptor bytes, with no node or connection,
        // and a fresh object is used for each case.
        ASSERT_TRUE(hid.LoadLayout(descriptor(c.physicalMin, c.physicalMax), 0, {}));
        const auto u = static_cast<uint32_t>(c.logical);
        // The report is id 1 followed by the logical value, low byte first.
        const uint8_t report[] = {1, static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8),
                                  static_cast<uint8_t>(u >> 16), static_cast<uint8_t>(u >> 24)};
        ASSERT_TRUE(hid.UnpackInputReport(report, sizeof report));
        const HidDataItem& item = hid.DataItems(ReportType::Input).at(0);
        EXPECT_EQ(item.status, kHidStatusSuccess);
        EXPECT_EQ(item.scaledValue, c.scaled);
    }
}

} // namespace
} // namespace keyvane::device
