// keyvanectl export and import against the emulated keyboard.
#include "CtlTestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "TestPaths.h"
#include "model/DeviceKeyAction.h"
#include "model/KeyCatalogue.h"
#include "model/KeyTableImage.h"
#include "model/MacroArea.h"
#include "transfer/ProfileKeyNames.h"
#include "transfer/ProfileValueNames.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <set>

namespace keyvane::ctl::test {
namespace {

using emulator::Emulator;
using emulator::Model;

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

// SetUp fills the user's profile file with "old". Each test can then tell whether import replaced
// it, since import keeps its result in that file.
class ProfileJsonCommandTest : public KeyboardRig {
protected:
    void SetUp() override
    {
        KeyboardRig::SetUp();
        std::filesystem::create_directories(profileFile.parent_path());
        WriteText(profileFile, "old");
    }

    const std::filesystem::path profileFile = root.UserDataFolder() / "$Profile0";
};

// This is the round trip. Import the rich file, record a backup and the lighting, then export.
// Next, reset the key tables, empty the macros, and bump every exported lighting byte. Importing
// the export must then restore the backup, the lighting and the profile file.
TEST_P(ProfileJsonCommandTest, ExportThenImportBringsBackTheSameProfileFileAndLighting)
{
    const auto rich = root.Path() / "rich.json";
    WriteText(rich, kRichProfiles);
    const CtlRun first = RunCtl({"import", rich.string()});
    ASSERT_EQ(first.status, kExitOk) << first.err;
    // The success line names the file and counts its two macros.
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
    // These are the lighting bytes that export carries in each 42-byte block. Adding 1 wraps 255
    // to 0 through the uint8_t cast, so every byte still differs.
    for (int p = 0; p < 3; ++p) {
        for (int offset : {0, 1, 2, 3, 4, 5, 6, 7, 15, 17})
            lighting[42 * p + offset] = static_cast<uint8_t>(lighting[42 * p + offset] + 1);
    }
    keyboard.SetLightingArea(lighting);
    // The profile file is reset too, so the later comparison shows that this import rewrote it.
    WriteText(profileFile, "old");

    const CtlRun importRun = RunCtl({"import", exported.string(), "--json"});
    ASSERT_EQ(importRun.status, kExitOk) << importRun.err;
    EXPECT_EQ(nlohmann::json::parse(importRun.out)["macros"], 2);
    // The colourful flag is written as true or false, and comes back as 0 or 1.
    auto expectedLighting = lightingBefore;
    // A colourful byte of, say, 5 is exported as true and imported back as 1. Only a nonzero byte
    // is normalised, so 0 stays 0.
    for (int p = 0; p < 3; ++p) {
        if (expectedLighting[42 * p + 4] != 0)
            expectedLighting[42 * p + 4] = 1;
    }
    EXPECT_EQ(keyboard.LightingArea(), expectedLighting);

    const auto after = root.Path() / "after.kvp";
    ASSERT_EQ(RunCtl({"backup", after.string()}).status, kExitOk);
    // Both backups must be byte-identical, which shows import restored the key tables and macros
    // exactly.
    EXPECT_EQ(FileBytes(after), FileBytes(before));
    EXPECT_EQ(FileBytes(profileFile), FileBytes(before)) << "import keeps the result as the user's profile file";

    // The same keyboard exports the same text, so that a file kept in version control shows no change.
    const auto again = root.Path() / "again.json";
    ASSERT_EQ(RunCtl({"export", again.string()}).status, kExitOk);
    // Exporting the same keyboard twice must give identical bytes, not just equal JSON.
    EXPECT_EQ(FileBytes(again), FileBytes(exported));
}

TEST_P(ProfileJsonCommandTest, TheExportFollowsTheInstalledSchema)
{
    // The check needs the external python3 jsonschema module, so the test is skipped rather than
    // failed when it is absent.
    if (std::system("python3 -c 'import jsonschema' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3 with jsonschema is not installed (tools/dev/install-deps.sh --tests installs it)";
    const auto rich = root.Path() / "rich.json";
    WriteText(rich, kRichProfiles);
    ASSERT_EQ(RunCtl({"import", rich.string()}).status, kExitOk);
    const auto exported = root.Path() / "mine.json";
    ASSERT_EQ(RunCtl({"export", exported.string()}).status, kExitOk);

    // The schema must also refuse: a document with a key assignment of two actions does not pass.
    auto doc = nlohmann::json::parse(FileBytes(exported));
    doc["profiles"][0]["keys"]["F5"]["disabled"] = true;
    const auto broken = root.Path() / "broken.json";
    WriteText(broken, doc.dump());

    const std::string schema = keyvane::TestSourcePath("data/keyvane-profiles.schema.json");
    // The command checks the schema itself against Draft 2020-12, then validates the file. Exit
    // status 0 means valid, and all output is discarded.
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
    // Each case starts from a copy of the rich document, so one change at a time is tested.
    auto patched = [&](const std::function<void(nlohmann::json&)>& change) {
        auto doc = good;
        change(doc);
        return doc.dump();
    };
    // This is 100000 unclosed brackets. Import must still report the nesting limit.
    std::string deep = "{\"format\":\"keyvane-profiles\",\"version\":1,\"profiles\":";
    for (int i = 0; i < 100000; ++i)
        deep += '[';
    // The original macro capacity byte is saved so that it can be restored before every case. The
    // macro-memory case lowers it.
    const uint8_t capacity = keyboard.DeviceInfo()[11];

    struct Case {
        const char* name;
        // Cases with `make` create the file themselves, such as a sparse 1 GB file or a FIFO, and
        // leave `content` unused.
        std::string content;  // the file's text, unless `make` makes the file
        std::string expected; // in the messages
        std::function<void(const std::filesystem::path&)> make = {};
        // This optional hook changes the keyboard before the import, such as shrinking macro
        // memory or the mode list.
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
        {"not JSON", "profiles = 3\n", ": not valid JSON at line 1, column 1: unexpected 'p'"},
        {"a program", patched([](auto& d) { d["profiles"][0]["keys"]["F6"] = {{"program", "/usr/bin/xcalc"}}; }),
         "/profiles/0/keys/F6/program: the keyboard cannot keep a program to start on a key"},
        {"a text", patched([](auto& d) { d["profiles"][0]["keys"]["F6"] = {{"text", "hello"}}; }),
         "/profiles/0/keys/F6/text: the keyboard cannot keep a text to type on a key"},
        {"loops on a key", patched([](auto& d) { d["profiles"][0]["keys"]["F5"]["loops"] = 3; }),
         "/profiles/0/keys/F5/loops: the keyboard keeps no loop count on a key"},
        {"the second Right Shift", patched([](auto& d) { d["profiles"][0]["keys"]["F6"] = {{"key", "Right Shift (E0)"}}; }),
         "/profiles/0/keys/F6/key: the keyboard cannot send \"Right Shift (E0)\" as a key's action"},
        {"a key the keyboard has no place for",
         patched([](auto& d) { d["profiles"][1]["keys"]["Right Shift (E0)"] = {{"disabled", true}}; }),
         "/profiles/1/keys/Right Shift (E0): this keyboard has no key \"Right Shift (E0)\""},
        {"a misspelt key", patched([](auto& d) { d["profiles"][1]["keys"]["Caps Lokc"] = {{"disabled", true}}; }),
         "/profiles/1/keys/Caps Lokc: unknown key name \"Caps Lokc\"; did you mean \"Caps Lock\"?"},
        {"deep nesting", deep, "nested deeper than 8 levels"},
        {"1 GB", "", "is 1073741824 bytes",
         [](const std::filesystem::path& path) {
             const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
             ASSERT_GE(fd, 0);
             // A 1 << 30 = 1073741824-byte sparse file tests the size limit without writing that
             // much. An ASSERT inside this lambda returns only from the lambda.
             ASSERT_EQ(::ftruncate(fd, off_t{1} << 30), 0);
             ::close(fd);
         }},
        {"not a regular file", "", "is not a regular file",
         [](const std::filesystem::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
        // 16 bytes of area header, 2 x 2 for the offsets, 4 + 4 x 4 for Build, 4 + 30 x 4 for Click: 164; 128 fit.
        {"macros beyond the macro memory",
         patched([](auto& d) {
             // Click grows from 2 to 30 steps. That gives 16 + 2 × 2 + (4 + 4 × 4) + (4 + 30 × 4)
             // = 164 bytes. One unit holds 128.
             for (int i = 0; i < 28; ++i)
                 d["macros"][1]["steps"].push_back({{"press", "A"}});
         }),
         "/macros: the macros need 164 bytes of the keyboard's macro memory, which holds 128",
         {},
         [&] { keyboard.SetMacroCapacityUnits(1); }},
        {"a lighting mode the keyboard does not offer",
         patched([](auto& d) {
             // Every other lighting field is given, so the only problem left is mode 17, which is
             // absent from the list {6, 1, 4}.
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
    // Every refused case must leave this exact lighting area.
    const auto lighting = keyboard.LightingArea();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = root.Path() / "bad.json";
        // The file is removed first, since mkfifo fails on an existing path and an earlier case
        // may have left a FIFO or a large file.
        std::filesystem::remove(path);
        if (c.make)
            c.make(path);
        else
            WriteText(path, c.content);
        // This restores full macro capacity, so only this case's hook, if any, narrows the
        // keyboard.
        keyboard.SetMacroCapacityUnits(capacity);
        if (c.keyboardSetup)
            c.keyboardSetup();
        keyboard.ClearRequestLog();
        // --yes is passed so that any confirmation is taken as given. A refusal can then only come
        // from the file.
        const CtlRun run = RunCtl({"import", path.string(), "--yes"});
        EXPECT_EQ(run.status, kExitInvalidFile);
        // Each message must name the file after the program prefix and end with a statement that
        // nothing was changed.
        EXPECT_NE(run.err.find("keyvanectl: " + path.string()), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(c.expected), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("nothing was changed"), std::string::npos) << run.err;
        EXPECT_TRUE(run.out.empty());
        EXPECT_FALSE(ChangedTheKeyboard());
        EXPECT_EQ(keyboard.LightingArea(), lighting);
        // The profile file must still hold the "old" bytes that SetUp wrote.
        EXPECT_EQ(FileBytes(profileFile), (std::vector<uint8_t>{'o', 'l', 'd'}));
    }
}

// Three independent problems must be reported in document order, each once with the file prefix,
// followed by one count line. The same text goes to stderr with --json.
TEST_P(ProfileJsonCommandTest, ImportReportsEveryProblemOnce)
{
    const auto path = root.Path() / "bad.json";
    WriteText(path, R"({"format":"keyvane-profiles","version":1,"profiles":[
        {"keys":{"F5":{"macro":"Nope"},"Hyper":{"disabled":true}}},{},{"keys":{"A":{"function":99}}}]})");
    const CtlRun run = RunCtl({"import", path.string()});
    EXPECT_EQ(run.status, kExitInvalidFile);
    const std::string prefix = "keyvanectl: " + path.string() + ": ";
    EXPECT_EQ(run.err, prefix + "/profiles/0/keys/F5/macro: no macro is named \"Nope\"\n" + prefix +
                           "/profiles/0/keys/Hyper: unknown key name \"Hyper\"\n" + prefix +
                           "/profiles/2/keys/A/function: 99 is out of range (0 to 10)\n" + prefix +
                           "3 problems; nothing was changed\n");
    EXPECT_TRUE(run.out.empty());

    // With --json, stdout carries the file and a problems array of path and message pairs. This
    // output is in addition to, not instead of, the stderr lines.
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
    // This first export proves the keyboard works and makes a valid file to import later.
    const auto file = root.Path() / "mine.json";
    ASSERT_EQ(RunCtl({"export", file.string()}).status, kExitOk);
    keyboard.Unplug();
    // The failed export must not leave a file behind.
    EXPECT_EQ(RunCtl({"export", (root.Path() / "other.json").string()}).status, kExitDeviceFailure);
    EXPECT_FALSE(std::filesystem::exists(root.Path() / "other.json"));
    // The import fails on the device, so the profile file keeps its "old" bytes.
    EXPECT_EQ(RunCtl({"import", file.string()}).status, kExitDeviceFailure);
    EXPECT_EQ(FileBytes(profileFile), (std::vector<uint8_t>{'o', 'l', 'd'}));
}

TEST_P(ProfileJsonCommandTest, ExportRefusesATargetThatIsNoRegularFile)
{
    keyboard.ClearRequestLog();
    // The target is the root directory. It is refused as a non-regular file before any request
    // reaches the keyboard.
    const CtlRun run = RunCtl({"export", root.Path().string()});
    EXPECT_EQ(run.status, kExitInvalidFile);
    EXPECT_NE(run.err.find("not a regular file"), std::string::npos) << run.err;
    EXPECT_TRUE(keyboard.RequestLog().empty()) << "refused before the keyboard is read";
}

// What import must not do with what it accepts: lose it. Generated files, some with what the keyboard cannot
// keep, are imported; each is either refused with the place of every such thing (nothing changed), or exported
// back as the same document, and that export imports and exports to the same text again.
class ProfileFileGenerator {
public:
    // `m_present` holds each key code found in the default table, and `m_defaults` maps it to its
    // default action. `m_all` holds every catalogue code with a non-empty record, plus 18 G keys
    // and 0x055. `m_sendable` and `m_playable` keep only the codes that survive as a key action
    // and as a macro step.
    ProfileFileGenerator(unsigned seed, const std::vector<uint8_t>& defaultTable, const std::vector<int>& modes)
        : m_random(seed), m_modes(modes)
    {
        for (std::size_t i = 0; i < defaultTable.size() / model::DeviceKeyAction::kSize; ++i) {
            const auto action = model::ActionAt(defaultTable, i);
            if (action && model::KeyCodeOfAction(*action) != model::kNoKey) {
                m_present.push_back(model::KeyCodeOfAction(*action));
                m_defaults.emplace(model::KeyCodeOfAction(*action), *action);
            }
        }
        // Slot 0 is skipped; slots start at 1.
        for (unsigned slot = 1; slot < model::kCatalogueSlots; ++slot) {
            if (model::RecordOfSlot(static_cast<model::KeySlot>(slot)).IsEmpty())
                continue;
            const model::KeyCode code = model::CodeOfSlot(static_cast<model::KeySlot>(slot));
            m_all.push_back(code);
            const auto read = model::AssignmentOfAction(model::ActionOfSingleKey(code), 0);
            // A code counts as sendable only if its single-key action decodes back as a known
            // single key with the same code.
            if (read.known && read.kind == model::kKindSingleKey && read.value == code)
                m_sendable.push_back(code);
            model::MacroAction step;
            step.key = code;
            // A code counts as playable only if encoding and decoding a macro step returns the
            // same key.
            if (model::DecodeMacroStep(model::EncodeMacroStep(step)).key == code)
                m_playable.push_back(code);
        }
        for (unsigned g = 0; g < 18; ++g)
            m_all.push_back(static_cast<model::KeyCode>(model::kFirstGKeyCode + g));
        m_all.push_back(0x055);
    }

    // A document in the form export writes (every profile with its lighting, macros with ids in order), and
    // whether it holds something the keyboard is known not to keep.
    nlohmann::json Next(bool& unkeepable)
    {
        using nlohmann::json;
        // The flag is only ever set to true. Generated keys drawn from m_all can also be refused
        // without setting it, so false does not promise acceptance.
        unkeepable = false;
        json doc = {{"format", "keyvane-profiles"}, {"version", 1}, {"profiles", json::array()}, {"macros", json::array()}};
        std::vector<std::string> macroNames;
        // This makes 0 to 3 macros, each with 0 to 5 steps.
        const int macros = pick(4);
        for (int m = 0; m < macros; ++m) {
            // In 30 % of cases the name gets non-ASCII text, which must survive the round trip.
            const std::string name = "Macro " + std::to_string(m + 1) + (chance(30) ? " Grüße" : "");
            macroNames.push_back(name);
            json steps = json::array();
            for (int st = pick(6); st > 0; --st) {
                // 10 × pick(4096) spans 0 to 40950 in steps of 10, which is the keyboard's range.
                // The odd +5, as in 40955, is flagged as unkeepable.
                int delay = 10 * pick(4096);
                if (chance(5)) {
                    delay += 5;
                    unkeepable = true;
                }
                // Most steps use keys that survive as macro steps, and 5 % may use any key.
                const model::KeyCode key = chance(95) ? any(m_playable) : any(m_all);
                steps.push_back({{chance(50) ? "press" : "release", transfer::KeyFileName(key)}, {"delay", delay}});
            }
            // Ids are m + 1, in order, matching how export numbers macros. Loops range from 1 to
            // 255.
            doc["macros"].push_back({{"id", m + 1}, {"name", name}, {"loops", 1 + pick(255)}, {"steps", steps}});
        }
        for (int p = 0; p < 3; ++p) {
            json keys = json::object();
            // This makes up to 7 attempts per profile. A repeated key is skipped, so a profile may
            // hold fewer keys.
            for (int k = pick(8); k > 0; --k) {
                const model::KeyCode key = chance(90) ? any(m_present) : any(m_all);
                if (!keys.contains(transfer::KeyFileName(key))) // each key once, so that nothing is written over
                    keys[transfer::KeyFileName(key)] = assignment(key, macroNames, unkeepable);
            }
            // pick needs a non-zero count, so `m_modes` must not be empty. The test asserts this
            // before building generators.
            const int mode = m_modes[static_cast<std::size_t>(pick(static_cast<int>(m_modes.size())))];
            const auto directions = transfer::DirectionNames(mode);
            char colour[8];
            // The colour is six upper-case hex digits from the low 24 bits. The 8-byte buffer
            // holds those six digits and the terminating NUL.
            std::snprintf(colour, sizeof colour, "%06X", static_cast<unsigned>(m_random() & 0xFFFFFF));
            // Brightness and speed range from 0 to 4. A direction name is taken from the first two
            // entries only when the mode has directions.
            const json lighting = {
                {"mode", transfer::NameOfValue(transfer::LightingModeNames(), mode)},
                {"brightness", pick(5)},
                {"speed", pick(5)},
                {"direction", directions.empty() ? json(0) : json(directions[static_cast<std::size_t>(pick(2))].name)},
                {"colourful", chance(50)},
                {"colour", colour},
                {"reportRate", transfer::ReportRateNames()[static_cast<std::size_t>(pick(4))].name},
                {"palette", std::vector<std::string>{"red", "yellow", "green", "blue"}[static_cast<std::size_t>(pick(4))]}};
            // Each profile carries its 1-based number, in the form export writes.
            doc["profiles"].push_back({{"profile", p + 1}, {"keys", keys}, {"lighting", lighting}});
        }
        return doc;
    }

private:
    // An assignment that differs from the key's own function (which export leaves out, as the keyboard has it).
    nlohmann::json assignment(model::KeyCode key, const std::vector<std::string>& macroNames, bool& unkeepable)
    {
        using model::DeviceKeyAction;
        const auto own = m_defaults.find(key);
        // Export leaves out an assignment equal to the key's own default. Generating one would
        // make the exported document differ from the generated one.
        const auto differs = [&](DeviceKeyAction action) { return own == m_defaults.end() || own->second != action; };
        // This loops until some case returns. The values 7 and 8 and any rejected choice simply
        // draw again, so the method always returns an assignment.
        for (;;) {
            switch (pick(9)) {
            case 0: {
                const model::KeyCode target = chance(95) ? any(m_sendable) : any(m_all);
                // Mapping a key onto itself is also skipped, for the same reason.
                if (target != key && differs(model::ActionOfSingleKey(target)))
                    return {{"key", transfer::KeyFileName(target)}};
                break;
            }
            case 1:
                if (!macroNames.empty()) {
                    nlohmann::json a = {{"macro", macroNames[static_cast<std::size_t>(pick(static_cast<int>(macroNames.size())))]}};
                    // A loop count on a key is flagged as unkeepable, since the keyboard keeps
                    // none.
                    if (chance(10)) {
                        a["loops"] = 2;
                        unkeepable = true;
                    }
                    return a;
                }
                break;
            case 2: {
                const auto entry = model::MultimediaList()[static_cast<std::size_t>(pick(model::kMultimediaCount))];
                if (differs(DeviceKeyAction::Consumer(entry.usage)))
                    return {{"multimedia", transfer::KeyFileName(entry.key)}};
                break;
            }
            case 3: {
                const auto function = transfer::KeyboardFunctionNames()[static_cast<std::size_t>(pick(11))];
                if (differs(DeviceKeyAction::KeyboardFunction(static_cast<std::uint8_t>(function.value))))
                    return {{"function", function.name}};
                break;
            }
            case 4:
                if (differs(DeviceKeyAction{}))
                    return {{"disabled", true}};
                break;
            case 5:
                if (differs(DeviceKeyAction::StopMacro()))
                    return {{"stopMacro", true}};
                break;
            case 6:
                // Only 20 % of these draws return a program or text action. Each one is flagged,
                // as the keyboard cannot keep either.
                if (chance(20)) {
                    unkeepable = true;
                    return {{chance(50) ? "program" : "text", "/usr/bin/xcalc"}};
                }
                break;
            default:
                break;
            }
        }
    }

    // The seeded mt19937 makes every seed's document reproducible. `count` must be positive.
    int pick(int count) { return static_cast<int>(m_random() % static_cast<unsigned>(count)); }
    bool chance(int percent) { return pick(100) < percent; }
    // The vector must not be empty, or pick divides by zero.
    model::KeyCode any(const std::vector<model::KeyCode>& codes)
    {
        return codes[static_cast<std::size_t>(pick(static_cast<int>(codes.size())))];
    }

    std::mt19937 m_random;
    std::vector<int> m_modes;
    std::vector<model::KeyCode> m_present, m_all, m_sendable, m_playable;
    std::map<model::KeyCode, model::DeviceKeyAction> m_defaults;
};

TEST_P(ProfileJsonCommandTest, ImportKeepsWhatItAcceptsAndRefusesWhatTheKeyboardCannotKeep)
{
    std::vector<int> modes;
    const auto info = keyboard.DeviceInfo();
    // Modes are read from device info bytes 12 onward. Zeros, 20, and values without a mode name
    // are skipped.
    for (std::size_t i = 12; i < info.size(); ++i) {
        if (info[i] != 0 && info[i] != 20 && !transfer::NameOfValue(transfer::LightingModeNames(), info[i]).empty())
            modes.push_back(info[i]);
    }
    ASSERT_FALSE(modes.empty());
    const auto file = root.Path() / "generated.json";
    const auto exported = root.Path() / "exported.json";
    const auto again = root.Path() / "again.json";
    int accepted = 0, refused = 0;
    // Forty fixed seeds make the generated files the same on every run.
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        ProfileFileGenerator generator(seed, keyboard.DefaultKeyTable(), modes);
        bool unkeepable = false;
        const nlohmann::json doc = generator.Next(unkeepable);
        WriteText(file, doc.dump(2));
        keyboard.ClearRequestLog();
        const CtlRun run = RunCtl({"import", file.string()});
        // A refusal must be an invalid-file status and must change nothing.
        if (run.status != kExitOk) {
            ++refused;
            ASSERT_EQ(run.status, kExitInvalidFile) << run.err;
            EXPECT_FALSE(ChangedTheKeyboard());
            // Every problem has its place, and is one of the things the keyboard cannot keep.
            std::istringstream lines(run.err);
            std::string line;
            const std::string prefix = "keyvanectl: " + file.string() + ": ";
            // Each stderr line is checked. Apart from the summary, it must point into /profiles/
            // or /macros/ and match a known phrase for things the keyboard cannot keep.
            while (std::getline(lines, line)) {
                ASSERT_TRUE(line.starts_with(prefix)) << line;
                const std::string problem = line.substr(prefix.size());
                if (problem.find("nothing was changed") != std::string::npos)
                    continue;
                EXPECT_TRUE(problem.starts_with("/profiles/") || problem.starts_with("/macros/")) << problem;
                const bool known = problem.find("cannot keep") != std::string::npos ||
                                   problem.find("no loop count") != std::string::npos ||
                                   problem.find("tens of milliseconds") != std::string::npos ||
                                   problem.find("cannot send") != std::string::npos ||
                                   problem.find("cannot play") != std::string::npos ||
                                   problem.find("this keyboard has no key") != std::string::npos;
                EXPECT_TRUE(known) << problem;
            }
            continue;
        }
        ++accepted;
        // An accepted file must not be flagged unkeepable. Its export must equal it as JSON, and a
        // second import-export must reproduce the first export byte for byte.
        EXPECT_FALSE(unkeepable) << "accepted what the keyboard cannot keep:\n" << doc.dump(2);
        ASSERT_EQ(RunCtl({"export", exported.string()}).status, kExitOk);
        const auto bytes = FileBytes(exported);
        const nlohmann::json back = nlohmann::json::parse(bytes);
        EXPECT_EQ(back, doc) << "imported:\n" << doc.dump(2) << "\nexported:\n" << back.dump(2);
        ASSERT_EQ(RunCtl({"import", exported.string()}).status, kExitOk);
        ASSERT_EQ(RunCtl({"export", again.string()}).status, kExitOk);
        EXPECT_EQ(FileBytes(again), bytes);
    }
    // The seeds must yield more than 5 of each outcome, so both paths are really exercised.
    EXPECT_GT(accepted, 5) << "the generator must make files the keyboard keeps";
    EXPECT_GT(refused, 5) << "and files it does not";
}

TEST_P(ProfileJsonCommandTest, ImportTakesTheNamesTheWindowShows)
{
    const auto file = root.Path() / "names.json";
    // The file uses window names and other spellings: "Left Ctrl", "caps lock", "Volume up", "Next
    // Profile", "#00ff00", "500 hz", and colourful written as 1. Import must accept them all.
    WriteText(file, R"({"format":"keyvane-profiles","version":1,"profiles":[
        {"keys":{"Left Ctrl":{"multimedia":"Volume up"},"caps lock":{"multimedia":"calculator"},"F1":{"key":"left ctrl"},
                 "F2":{"function":"Next Profile"}},
         "lighting":{"mode":"Breathing","brightness":1,"speed":2,"direction":"left","colourful":1,"colour":"#00ff00",
                     "reportRate":"500 hz","palette":"blue"}},{},{}]})");
    const CtlRun run = RunCtl({"import", file.string()});
    ASSERT_EQ(run.status, kExitOk) << run.err;
    const auto exported = root.Path() / "exported.json";
    ASSERT_EQ(RunCtl({"export", exported.string()}).status, kExitOk);
    const auto doc = nlohmann::json::parse(FileBytes(exported));
    const auto& keys = doc["profiles"][0]["keys"];
    // Export writes the canonical forms instead. "Left Ctrl" becomes "Ctrl", "Volume up" becomes
    // "V+", "calculator" becomes "Calc", "#00ff00" becomes "00FF00", 1 becomes true, and "500 hz"
    // becomes "500 Hz".
    EXPECT_EQ(keys["Ctrl"], nlohmann::json({{"multimedia", "V+"}}));
    EXPECT_EQ(keys["Caps Lock"], nlohmann::json({{"multimedia", "Calc"}}));
    EXPECT_EQ(keys["F1"], nlohmann::json({{"key", "Ctrl"}}));
    EXPECT_EQ(keys["F2"], nlohmann::json({{"function", "next profile"}}));
    EXPECT_EQ(doc["profiles"][0]["lighting"],
              nlohmann::json({{"mode", "breathing"}, {"brightness", 1}, {"speed", 2}, {"direction", "left"},
                              {"colourful", true}, {"colour", "00FF00"}, {"reportRate", "500 Hz"}, {"palette", "blue"}}));
}

TEST_P(ProfileJsonCommandTest, KeysListsEveryNameImportTakes)
{
    const CtlRun text = RunCtl({"keys"});
    ASSERT_EQ(text.status, kExitOk) << text.err;
    // The text listing shows each canonical name with its window name or number in parentheses.
    for (const char* expected : {"\n  Ctrl  (Left Ctrl)\n", "\n  V+  (Volume up)\n", "\n  Calc  (Calculator)\n",
                                 "\n  G18\n", "\n  next profile  (8)\n", "\n  colour wave  (1)\n", "\n  1000 Hz  (3)\n"})
        EXPECT_NE(text.out.find(expected), std::string::npos) << expected << text.out;

    const CtlRun json = RunCtl({"keys", "--json"});
    ASSERT_EQ(json.status, kExitOk);
    const auto list = nlohmann::json::parse(json.out);
    // Every name listed reads back as a key in a file, and the schema lists the same file names.
    const auto schema = nlohmann::json::parse(FileBytes(keyvane::TestSourcePath("data/keyvane-profiles.schema.json")));
    std::set<std::string> schemaNames;
    for (const auto& name : schema["$defs"]["keyFileName"]["enum"])
        schemaNames.insert(name.get<std::string>());
    std::set<std::string> listed;
    // Every key and multimedia name listed must map back to a key code. Together they must equal
    // the schema's keyFileName enum exactly.
    for (const char* group : {"keys", "multimedia"}) {
        for (const auto& key : list[group]) {
            listed.insert(key["name"].get<std::string>());
            EXPECT_TRUE(transfer::KeyCodeOfFileName(key["name"].get<std::string>())) << key;
        }
    }
    EXPECT_EQ(listed, schemaNames);
    // There are 11 functions, matching the range 0 to 10 in import's messages.
    EXPECT_EQ(list["functions"].size(), 11u);
}

TEST_P(ProfileJsonCommandTest, ParseErrorsSayWhatAndWhereWithoutTheFilesBytes)
{
    struct Case {
        const char* name;
        std::string content;
        std::string expected;
    };
    const Case cases[] = {
        {"trailing comma", "{\"format\": \"keyvane-profiles\",\n}", "JSON does not allow trailing commas (line 1, column 30)"},
        {"comment", "{\n  /* mine */\n}", "JSON does not allow comments (line 2, column 3)"},
        {"UTF-16", std::string("\xFF\xFE{\0\"\0", 6), "the file is UTF-16 text (little-endian); save it as UTF-8"},
        {"Latin-1", "{\"\xE9\": 1}", "byte 0xE9 at line 1, column 3 is not UTF-8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = root.Path() / "bad.json";
        WriteText(path, c.content);
        keyboard.ClearRequestLog();
        const CtlRun run = RunCtl({"import", path.string()});
        EXPECT_EQ(run.status, kExitInvalidFile);
        EXPECT_NE(run.err.find(c.expected), std::string::npos) << run.err;
        // Each stderr byte must be printable ASCII or a newline. The offending bytes, such as 0xE9
        // or the UTF-16 NULs, are never echoed.
        for (const char byte : run.err)
            EXPECT_TRUE(static_cast<unsigned char>(byte) < 0x80 && (byte >= 0x20 || byte == '\n')) << run.err;
        // Parse errors are found before the keyboard is contacted at all.
        EXPECT_TRUE(keyboard.RequestLog().empty());
    }
}

// Every test in the suite runs once per model, named by ModelTestName.
INSTANTIATE_TEST_SUITE_P(Models, ProfileJsonCommandTest, ::testing::Values(Model::Kx7_0C45_7672, Model::Kx7_320F_5063),
                         ModelTestName);

} // namespace
} // namespace keyvane::ctl::test
