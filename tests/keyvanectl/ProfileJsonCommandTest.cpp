// keyvanectl export and import against the emulated keyboard.
#include "CtlTestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>

namespace keyvane::ctl::test {
namespace {

using emulator::Emulator;
using emulator::Model;

std::vector<uint8_t> fileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeText(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Requests that change the keyboard: device information, lighting, key tables, macro area, key colours.
bool changedTheKeyboard(const Emulator& keyboard)
{
    const auto log = keyboard.RequestLog();
    return std::any_of(log.begin(), log.end(), [](const auto& r) {
        return r[3] == 0x04 || r[3] == 0x06 || r[3] == 0x08 || r[3] == 0x0A || r[3] == 0x11;
    });
}

// Keys of all three profiles, two macros, nothing for the lighting.
const char* const kRichProfiles = R"({
  "format": "keyvane-profiles", "version": 1,
  "profiles": [
    {"keys": {"F5": {"macro": "Build"}, "Caps Lock": {"key": "Ctrl"}, "Num Lock": {"disabled": true}}},
    {"keys": {"A": {"macro": "Click"}, "G3": {"multimedia": "Mute"}, "B": {"key": "Left Button"}}},
    {"keys": {"Esc": {"key": "backquote"}}}
  ],
  "macros": [
    {"name": "Build", "steps": [{"press": "Ctrl", "delay": 10}, {"press": "B", "delay": 20},
                                {"release": "B", "delay": 0}, {"release": "Ctrl", "delay": 40950}]},
    {"name": "Click", "loops": 3, "steps": [{"press": "Left Button", "delay": 30}, {"release": "Left Button"}]}
  ]
})";

class ProfileJsonCommandTest : public ::testing::TestWithParam<Model> {
protected:
    void SetUp() override
    {
        keyboard.Plug();
        std::filesystem::create_directories(profileFile.parent_path());
        writeText(profileFile, "old");
    }

    EmulatedRoot root;
    Emulator keyboard{root.Options(GetParam())};
    const std::filesystem::path profileFile = root.UserDataFolder() / "$Profile0";
};

TEST_P(ProfileJsonCommandTest, ExportThenImportBringsBackTheSameProfileFileAndLighting)
{
    const auto rich = root.Path() / "rich.json";
    writeText(rich, kRichProfiles);
    const CtlRun first = RunCtl({"import", rich.string()});
    ASSERT_EQ(first.status, kExitOk) << first.err;
    EXPECT_EQ(first.out, "Imported into the keyboard: " + rich.string() + " (2 macros)\n");

    const auto before = root.Path() / "before.kvp";
    ASSERT_EQ(RunCtl({"backup", before.string()}).status, kExitOk);
    const auto lightingBefore = keyboard.LightingArea();
    const auto exported = root.Path() / "mine.json";
    const CtlRun exportRun = RunCtl({"export", exported.string(), "--json"});
    ASSERT_EQ(exportRun.status, kExitOk) << exportRun.err;
    EXPECT_EQ(nlohmann::json::parse(exportRun.out)["macros"], 2);

    // Everything export carries is changed on the keyboard: key tables, macros, the meaningful lighting bytes.
    for (int p = 0; p < 3; ++p)
        keyboard.SetKeyTable(p, keyboard.DefaultKeyTable());
    keyboard.SetMacroArea({});
    auto lighting = lightingBefore;
    for (int p = 0; p < 3; ++p) {
        for (int offset : {0, 1, 2, 3, 4, 5, 6, 7, 15, 17})
            lighting[42 * p + offset] = static_cast<uint8_t>(lighting[42 * p + offset] + 1);
    }
    keyboard.SetLightingArea(lighting);
    writeText(profileFile, "old");

    const CtlRun importRun = RunCtl({"import", exported.string(), "--json"});
    ASSERT_EQ(importRun.status, kExitOk) << importRun.err;
    EXPECT_EQ(nlohmann::json::parse(importRun.out)["macros"], 2);
    EXPECT_EQ(keyboard.LightingArea(), lightingBefore);

    const auto after = root.Path() / "after.kvp";
    ASSERT_EQ(RunCtl({"backup", after.string()}).status, kExitOk);
    EXPECT_EQ(fileBytes(after), fileBytes(before));
    EXPECT_EQ(fileBytes(profileFile), fileBytes(before)) << "import keeps the result as the user's profile file";

    // The same keyboard exports the same text, so that a file kept in version control shows no change.
    const auto again = root.Path() / "again.json";
    ASSERT_EQ(RunCtl({"export", again.string()}).status, kExitOk);
    EXPECT_EQ(fileBytes(again), fileBytes(exported));
}

TEST_P(ProfileJsonCommandTest, TheExportFollowsTheInstalledSchema)
{
    if (std::system("python3 -c 'import jsonschema' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3 with jsonschema is not installed (tools/dev/install-deps.sh installs it)";
    const auto rich = root.Path() / "rich.json";
    writeText(rich, kRichProfiles);
    ASSERT_EQ(RunCtl({"import", rich.string()}).status, kExitOk);
    const auto exported = root.Path() / "mine.json";
    ASSERT_EQ(RunCtl({"export", exported.string()}).status, kExitOk);

    // The schema must also refuse: a document with a key assignment of two actions does not pass.
    auto doc = nlohmann::json::parse(fileBytes(exported));
    doc["profiles"][0]["keys"]["F5"]["disabled"] = true;
    const auto broken = root.Path() / "broken.json";
    writeText(broken, doc.dump());

    const std::string schema = KEYVANE_SOURCE_DIR "/data/keyvane-profiles.schema.json";
    auto validate = [&](const std::filesystem::path& file) {
        const std::string command = "python3 -c 'import json, sys, jsonschema; s = json.load(open(sys.argv[1])); "
                                    "jsonschema.Draft202012Validator.check_schema(s); "
                                    "jsonschema.Draft202012Validator(s).validate(json.load(open(sys.argv[2])))' '" +
                                    schema + "' '" + file.string() + "' >/dev/null 2>&1";
        return std::system(command.c_str()) == 0;
    };
    EXPECT_TRUE(validate(exported));
    EXPECT_TRUE(validate(rich));
    EXPECT_FALSE(validate(broken));
}

TEST_P(ProfileJsonCommandTest, AFileWithAnyProblemChangesNothing)
{
    const auto good = nlohmann::json::parse(kRichProfiles);
    auto patched = [&](const std::function<void(nlohmann::json&)>& change) {
        auto doc = good;
        change(doc);
        return doc.dump();
    };
    std::string deep = "{\"format\":\"keyvane-profiles\",\"version\":1,\"profiles\":";
    for (int i = 0; i < 100000; ++i)
        deep += '[';
    const uint8_t capacity = keyboard.DeviceInfo()[11];

    struct Case {
        const char* name;
        std::string content;  // the file's text, unless `make` makes the file
        std::string expected; // in the messages
        std::function<void(const std::filesystem::path&)> make = {};
        std::function<void()> keyboardSetup = {};
    };
    const Case cases[] = {
        {"wrong type", patched([](auto& d) { d["profiles"][0]["keys"]["F5"]["macro"] = true; }),
         "/profiles/0/keys/F5/macro: expected an integer from 1 to 100, found true or false"},
        {"unknown key name", patched([](auto& d) {
             d["profiles"][1]["keys"]["Hyper"] = {{"disabled", true}};
         }),
         "/profiles/1/keys/Hyper: unknown key name"},
        {"delay beyond the keyboard's", patched([](auto& d) { d["macros"][0]["steps"][1]["delay"] = 40960; }),
         "/macros/0/steps/1/delay: 40960 is out of range (0 to 40950)"},
        {"too many steps", patched([](auto& d) {
             d["macros"][1]["steps"] = nlohmann::json::array();
             for (int i = 0; i < 4001; ++i)
                 d["macros"][1]["steps"].push_back({{"press", "A"}});
         }),
         "/macros/1/steps: 4001 steps; a macro holds at most 4000"},
        {"missing profiles", patched([](auto& d) { d["profiles"].erase(2); }),
         "/profiles: expected 3 profiles, found 2"},
        {"duplicate key",
         R"({"format":"keyvane-profiles","version":1,"profiles":[{"keys":{"A":{"disabled":true},"A":{"key":"B"}}},{},{}]})",
         "/profiles/0/keys/A: the member \"A\" appears more than once"},
        {"not JSON", "profiles = 3\n", ": not valid JSON (byte 1)"},
        {"deep nesting", deep, "nested deeper than 8 levels"},
        {"1 GB", "", "is 1073741824 bytes",
         [](const std::filesystem::path& path) {
             const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
             ASSERT_GE(fd, 0);
             ASSERT_EQ(::ftruncate(fd, off_t{1} << 30), 0);
             ::close(fd);
         }},
        {"not a regular file", "", "is not a regular file",
         [](const std::filesystem::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
        // 16 bytes of area header, 2 x 2 for the offsets, 4 + 4 x 4 for Build, 4 + 30 x 4 for Click: 164; 128 fit.
        {"macros beyond the macro memory",
         patched([](auto& d) {
             for (int i = 0; i < 28; ++i)
                 d["macros"][1]["steps"].push_back({{"press", "A"}});
         }),
         "/macros: the macros need 164 bytes of the keyboard's macro memory, which holds 128",
         {},
         [&] { keyboard.SetMacroCapacityUnits(1); }},
        {"a lighting mode the keyboard does not offer",
         patched([](auto& d) {
             d["profiles"][2]["lighting"] = {{"mode", 17},      {"brightness", 1}, {"speed", 1},
                                             {"direction", 0},  {"colourful", 0},  {"colour", "#102030"},
                                             {"reportRate", 1}, {"palette", 2}};
         }),
         "/profiles/2/lighting/mode: the keyboard does not offer lighting mode 17",
         {},
         [&] {
             keyboard.SetModeList({6, 1, 4});
         }},
    };
    const auto lighting = keyboard.LightingArea();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = root.Path() / "bad.json";
        std::filesystem::remove(path);
        if (c.make)
            c.make(path);
        else
            writeText(path, c.content);
        keyboard.SetMacroCapacityUnits(capacity);
        if (c.keyboardSetup)
            c.keyboardSetup();
        keyboard.ClearRequestLog();
        const CtlRun run = RunCtl({"import", path.string(), "--yes"});
        EXPECT_EQ(run.status, kExitInvalidFile);
        EXPECT_NE(run.err.find("keyvanectl: " + path.string()), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(c.expected), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("nothing was changed"), std::string::npos) << run.err;
        EXPECT_TRUE(run.out.empty());
        EXPECT_FALSE(changedTheKeyboard(keyboard));
        EXPECT_EQ(keyboard.LightingArea(), lighting);
        EXPECT_EQ(fileBytes(profileFile), (std::vector<uint8_t>{'o', 'l', 'd'}));
    }
}

TEST_P(ProfileJsonCommandTest, ImportReportsEveryProblemOnce)
{
    const auto path = root.Path() / "bad.json";
    writeText(path, R"({"format":"keyvane-profiles","version":1,"profiles":[
        {"keys":{"F5":{"macro":"Nope"},"Hyper":{"disabled":true}}},{},{"keys":{"A":{"function":99}}}]})");
    const CtlRun run = RunCtl({"import", path.string()});
    EXPECT_EQ(run.status, kExitInvalidFile);
    const std::string prefix = "keyvanectl: " + path.string() + ": ";
    EXPECT_EQ(run.err, prefix + "/profiles/0/keys/F5/macro: no macro is named \"Nope\"\n" + prefix +
                           "/profiles/0/keys/Hyper: unknown key name \"Hyper\"\n" + prefix +
                           "/profiles/2/keys/A/function: 99 is out of range (0 to 10)\n" + prefix +
                           "3 problems; nothing was changed\n");
    EXPECT_TRUE(run.out.empty());

    const CtlRun json = RunCtl({"import", path.string(), "--json"});
    EXPECT_EQ(json.status, kExitInvalidFile);
    EXPECT_EQ(json.err, run.err);
    const auto printed = nlohmann::json::parse(json.out);
    EXPECT_EQ(printed["file"], path.string());
    ASSERT_EQ(printed["problems"].size(), 3u);
    EXPECT_EQ(printed["problems"][2],
              nlohmann::json({{"path", "/profiles/2/keys/A/function"}, {"message", "99 is out of range (0 to 10)"}}));
}

TEST_P(ProfileJsonCommandTest, WithoutAKeyboardBothCommandsFailAsDeviceFailures)
{
    const auto file = root.Path() / "mine.json";
    ASSERT_EQ(RunCtl({"export", file.string()}).status, kExitOk);
    keyboard.Unplug();
    EXPECT_EQ(RunCtl({"export", (root.Path() / "other.json").string()}).status, kExitDeviceFailure);
    EXPECT_FALSE(std::filesystem::exists(root.Path() / "other.json"));
    EXPECT_EQ(RunCtl({"import", file.string()}).status, kExitDeviceFailure);
    EXPECT_EQ(fileBytes(profileFile), (std::vector<uint8_t>{'o', 'l', 'd'}));
}

TEST_P(ProfileJsonCommandTest, ExportRefusesATargetThatIsNoRegularFile)
{
    keyboard.ClearRequestLog();
    const CtlRun run = RunCtl({"export", root.Path().string()});
    EXPECT_EQ(run.status, kExitInvalidFile);
    EXPECT_NE(run.err.find("not a regular file"), std::string::npos) << run.err;
    EXPECT_TRUE(keyboard.RequestLog().empty()) << "refused before the keyboard is read";
}

INSTANTIATE_TEST_SUITE_P(Models, ProfileJsonCommandTest, ::testing::Values(Model::Kx7_0C45_7672, Model::Kx7_320F_5063),
                         [](const auto& info) { return info.param == Model::Kx7_0C45_7672 ? "Kx7_7672" : "Kx7_5063"; });

} // namespace
} // namespace keyvane::ctl::test
