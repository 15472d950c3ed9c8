// keyvanectl devices, and what keyvanectl says when the keyboard is there but may not be opened.
#include "CtlTestSupport.h"
#include "device/DeviceTestSupport.h"
#include "device/FakeHidraw.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace keyvane::ctl::test {
namespace {

using device::test::FakeHidraw;
using emulator::Emulator;
using emulator::Model;

// A fake hidraw node with the given number that carries the shared descriptor.
FakeHidraw::NodeSpec commandNode(int number)
{
    FakeHidraw::NodeSpec spec;
    spec.number = number;
    spec.descriptor = device::test::SharedDescriptor();
    return spec;
}

// The JSON names the command path, one notification node and no refused node, and each listed node
// is recognised and openable. Across all collections, exactly one has the command role and one the
// notification role.
TEST(DevicesCommand, ListsTheEmulatedKeyboardWithTheInterfacesInUse)
{
    EmulatedRoot root;
    Emulator keyboard(root.Options(Model::Kx7_320F_5063));
    keyboard.Plug();
    const CtlRun run = RunCtl({"devices", "--json"});
    ASSERT_EQ(run.status, kExitOk) << run.err;
    const auto result = nlohmann::json::parse(run.out);
    ASSERT_TRUE(result["command"].is_string());
    ASSERT_EQ(result["notifications"].size(), 1u);
    int commands = 0, notifications = 0;
    for (const auto& node : result["nodes"]) {
        EXPECT_EQ(node["vendorId"], "320F");
        EXPECT_TRUE(node["recognised"].get<bool>());
        EXPECT_EQ(node["access"], "ok");
        for (const auto& collection : node["collections"]) {
            if (collection["role"] == "command") {
                ++commands;
                EXPECT_EQ(collection["path"], result["command"]);
                EXPECT_EQ(collection["usagePage"], "FF1C");
                EXPECT_EQ(collection["input"]["reportIds"], nlohmann::json::array({4}));
                EXPECT_EQ(collection["output"]["length"], 64);
            }
            notifications += collection["role"] == "notification";
        }
    }
    EXPECT_EQ(commands, 1);
    EXPECT_EQ(notifications, 1);
    EXPECT_TRUE(result["refused"].is_null());
}

// The first node's HID_ID has a vendor field that is not hex, so it is skipped with that reason.
// The second node starts with a collection whose field is too large; it is listed by number and
// usage and marked not usable, while the command collection after it is still found.
TEST(DevicesCommand, SaysWhyNodesAreSkippedOrUnusable)
{
    FakeHidraw fake;
    FakeHidraw::NodeSpec garbled = commandNode(0);
    garbled.uevent = "HID_ID=0003:zz:00007672\n";
    fake.AddNode(garbled);
    FakeHidraw::NodeSpec quirk = commandNode(1);
    quirk.descriptor = {0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x76, 0x01, 0x01, 0xC0}; // a 257-bit field
    quirk.descriptor.insert(quirk.descriptor.end(), device::test::CommandDescriptor().begin(),
                            device::test::CommandDescriptor().end());
    fake.AddNode(quirk);

    const CtlRun run = RunCtl({"devices"});
    ASSERT_EQ(run.status, kExitOk) << run.err;
    EXPECT_NE(run.out.find("hidraw0"), std::string::npos);
    EXPECT_NE(run.out.find("skipped: uevent has no valid HID_ID"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("collection 1: usage 0001:0006"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("not usable: report size too large"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("input ids 4 (64 bytes), output ids 4 (64 bytes)  <- command"), std::string::npos)
        << run.out;
}

TEST(DevicesCommand, AKeyboardThisUserMayNotOpenIsNamedWithTheFix)
{
    FakeHidraw fake;
    fake.AddNode(commandNode(3));
    // The queued EACCES errors make node 3 present but refuse every open the commands below
    // attempt.
    fake.Configure(3, [](FakeHidraw::Node& n) { n.openErrors.assign(20, EACCES); });
    // Both info and profile stop with the no-access status. The message names the node and the
    // system's reason and suggests getfacl on that node.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"info"}, {"profile"}}) {
        SCOPED_TRACE(args[0]);
        const CtlRun run = RunCtl(args);
        EXPECT_EQ(run.status, kExitNoAccess);
        EXPECT_NE(run.err.find("found a TALVOR VEDIDA KX7ULTRA keyboard at " + fake.DevPath(3) +
                               ", but this user may not open it (Permission denied)"),
                  std::string::npos)
            << run.err;
        EXPECT_NE(run.err.find("getfacl " + fake.DevPath(3)), std::string::npos);
    }
    // devices still succeeds: it reports the refusal for the node and as refused, and chooses no
    // command node.
    const CtlRun devices = RunCtl({"devices", "--json"});
    ASSERT_EQ(devices.status, kExitOk);
    const auto result = nlohmann::json::parse(devices.out);
    EXPECT_EQ(result["nodes"][0]["access"], "Permission denied");
    EXPECT_TRUE(result["command"].is_null());
    EXPECT_TRUE(result["refused"].is_string());

    // Once udev has granted the access, the keyboard is used as usual.
    fake.Configure(3, [](FakeHidraw::Node& n) { n.openErrors.clear(); });
    // With the open errors cleared, the same node provides the command path.
    EXPECT_EQ(nlohmann::json::parse(RunCtl({"devices", "--json"}).out)["command"], fake.PathFor(3, 1));
}

// With no node at all, the status is a device failure rather than no-access, and the message says
// no keyboard was found.
TEST(DevicesCommand, NoKeyboardAtAllIsStillAPlainFailure)
{
    FakeHidraw fake;
    const CtlRun run = RunCtl({"info"});
    EXPECT_EQ(run.status, kExitDeviceFailure);
    EXPECT_NE(run.err.find("no TALVOR VEDIDA KX7ULTRA keyboard found"), std::string::npos);
}

} // namespace
} // namespace keyvane::ctl::test
