// Readable profile files: the document of a configuration, its layout, and reading it back with every problem
// reported at its JSON path.
#include "TestPaths.h"
#include "transfer/ProfileJson.h"
#include "transfer/JsonLayout.h"
#include "transfer/JsonReader.h"
#include "transfer/ProfileJsonCheck.h"
#include "transfer/ProfileKeyNames.h"

#include "i18n/LanguageFile.h"
#include "model/ConfigBlock.h"
#include "model/DeviceKeyAction.h"
#include "model/KeyCatalogue.h"
#include "model/MacroRecord.h"
#include "model/WorkingConfig.h"
#include "storage/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <mutex>
#include <set>
#include <string>

namespace keyvane::transfer {
namespace {

using Json = nlohmann::ordered_json;
using model::KeyAssignment;

// Builds a macro record for the fixtures. It starts from NewMacroRecord and sets fresh to 0 and
// the loop count. It then appends the steps in the order given; actionCount serves as the next
// free index and ends as the number of steps.
model::MacroRecord macro(std::u16string_view name, std::uint16_t id, std::uint8_t loops,
                         std::initializer_list<model::MacroAction> steps)
{
    model::MacroRecord m = model::NewMacroRecord(name, id);
    m.fresh = 0;
    m.loopCount = loops;
    for (const auto& step : steps)
        m.actions[m.actionCount++] = step;
    return m;
}

// A configuration in the form the keyboard's read-back gives (G-key tags in all three profiles), with every kind
// of assignment the keyboard keeps, G-keys, and two macros of the same name besides a uniquely named one.
ProfileContent richContent()
{
    ProfileContent content;
    content.block = std::make_unique<model::ConfigBlock>(model::NewEmptyConfig());
    auto& records = content.block->records;
    // Profiles from index 1 upward get each G-key slot's aux set to that slot's tag. Profile 0
    // keeps what NewEmptyConfig gave it.
    for (std::size_t p = 1; p < model::kProfileCount; ++p)
        for (model::KeySlot slot = model::kFirstGKeySlot; slot < model::kGKeySlotEnd; ++slot)
            records[model::RecordIndex(p, slot)].aux = model::GKeyTagOfSlot(slot);
    // An aux of 0 leaves the record's aux untouched, so the G-key tags set above survive every
    // call that passes no aux.
    auto set = [&](std::size_t p, model::KeySlot slot, std::uint16_t kind, std::uint32_t value, std::uint16_t aux = 0) {
        auto& r = records[model::RecordIndex(p, slot)];
        r.kind = kind;
        r.value = value;
        if (aux)
            r.aux = aux;
    };
    set(0, 63, model::kKindPlayMacro, 1);                            // F5 plays "Build"
    set(0, 58, model::kKindSingleKey, 0x01D);                        // Caps Lock acts as Ctrl
    set(0, 197, model::kKindDisabled, 0);                            // Num Lock
    set(0, 54, model::kKindSingleKey, 0x038);                        // Right Shift acts as Alt
    set(1, 30, model::kKindPlayMacro, 3);                            // A plays the second "Twin" (by id)
    set(1, 31, model::kKindPlayMacro, 2);                            // S plays the first "Twin" (by id)
    set(1, 32, model::kKindStopMacro, 0);                            // D
    set(1, model::GKeySlot(2, 0), model::kKindMultimedia, 8);        // G3
    set(2, model::GKeySlot(0, 1), model::kKindKeyboardFunction, 10); // G10
    // The delays 10, 40950, 0 and 120 include 40950, the largest delay the document reader accepts
    // (see the case that refuses 40951). The round trip therefore carries the upper bound. The
    // test below expects the step with 0x030 to be written as "B" and 0x036 as "Right Shift".
    content.macros.push_back(macro(u"Build", 1, 1,
                                   {{10, 0x01D, model::kStepPress},
                                    {40950, 0x030, model::kStepPress},
                                    {0, 0x030, model::kStepRelease},
                                    {120, 0x036, model::kStepRelease}}));
    // The two "Twin" macros share a name but not an id. A key that plays either must therefore be
    // written by id, while "Build" is unique and is written by name.
    content.macros.push_back(macro(u"Twin", 2, 255, {{0, 0x171, model::kStepPress}}));
    content.macros.push_back(macro(u"Twin", 3, 3, {}));
    return content;
}

// Profiles 0 and 1 get full settings, and slot 2 stays empty. The document then has no lighting
// member for the third profile, which the next test checks.
ProfileLightings someLighting()
{
    ProfileLightings l;
    l[0] = LightingSettings{6, 4, 2, 0, 1, 0xFF, 0x80, 0x00, 0, 0};
    l[1] = LightingSettings{17, 0, 4, 255, 1, 1, 2, 3, 3, 2};
    // profile 3's lighting is left alone
    return l;
}

// The profile-file image of a configuration.
std::vector<std::uint8_t> imageOf(ProfileContent content)
{
    // The model lock is held across both the install and the image build, and is released only
    // after the bytes are taken. value() assumes the build succeeded.
    model::WorkingConfig config;
    std::lock_guard lock(config.ModelLock());
    EXPECT_TRUE(InstallProfile(config, std::move(content)));
    return BuildProfileImage(config).value();
}

// The full chain runs: configuration, profile-file image, parsed content, JSON text, parsed
// document, installed configuration, image. The final image must match the first byte for byte,
// and the lighting must come back unchanged.
TEST(ProfileJsonTest, TheDocumentRoundTripsToTheSameProfileFileAndLighting)
{
    const std::vector<std::uint8_t> before = imageOf(richContent());
    ProfileParse parse = ParseProfileImage(before);
    ASSERT_EQ(parse.fault, ProfileFault::None);
    const std::string text = LayOutJson(ProfileDocumentToJson(parse.content, someLighting()));

    ProfileDocumentCheck check = ParseProfileDocument(text);
    // If the parse fails, the first problem is printed as path and message, and nothing is printed
    // when the list is empty.
    ASSERT_TRUE(check.document) << (check.problems.empty() ? ""
                                                           : check.problems[0].path + ": " + check.problems[0].message);
    EXPECT_EQ(check.document->lighting, someLighting());
    EXPECT_EQ(imageOf(std::move(check.document->content)), before);
}

// Checks the document's shape directly, before layout: keys under their file names and each
// assignment as a one-member object. Enumerations are written by name.
TEST(ProfileJsonTest, TheDocumentNamesKeysMacrosAndStepsReadably)
{
    ProfileParse parse = ParseProfileImage(imageOf(richContent()));
    const Json doc = ProfileDocumentToJson(parse.content, someLighting());
    const Json& keys1 = doc["profiles"][0]["keys"];
    EXPECT_EQ(keys1["F5"], Json({{"macro", "Build"}}));
    EXPECT_EQ(keys1["Caps Lock"], Json({{"key", "Ctrl"}}));
    EXPECT_EQ(keys1["Right Shift"], Json({{"key", "Alt"}}));
    // Key A plays id 3, one of the two "Twin" macros, so its name would be ambiguous and the
    // document writes the number instead.
    EXPECT_EQ(doc["profiles"][1]["keys"]["A"], Json({{"macro", 3}})) << "an ambiguous name goes by id";
    EXPECT_EQ(doc["profiles"][1]["keys"]["G3"], Json({{"multimedia", "WWW Home"}}));
    EXPECT_EQ(doc["profiles"][2]["keys"]["G10"], Json({{"function", "next report rate"}}));
    // The third profile had no lighting in someLighting, so the member is left out rather than
    // filled with defaults.
    EXPECT_FALSE(doc["profiles"][2].contains("lighting"));
    // Values by name: booleans as booleans, enumerations by their names.
    const Json& light0 = doc["profiles"][0]["lighting"];
    EXPECT_EQ(light0["mode"], "static");
    EXPECT_EQ(light0["direction"], "right");
    EXPECT_EQ(light0["colourful"], true);
    EXPECT_EQ(light0["reportRate"], "125 Hz");
    EXPECT_EQ(light0["palette"], "red");
    EXPECT_EQ(doc["profiles"][1]["lighting"]["mode"], "four colours");
    EXPECT_EQ(doc["profiles"][1]["lighting"]["reportRate"], "1000 Hz");
    // Index 3 is the fourth step of "Build": a release of 0x036 after 120 ms. A release is written
    // under "release" and the delay follows the key.
    EXPECT_EQ(doc["macros"][0]["steps"][3], Json({{"release", "Right Shift"}, {"delay", 120}}));

    // One step a line, so that a changed step is a one-line diff.
    const std::string text = LayOutJson(doc);
    // Eight spaces of indent is the depth of a step (root member, macros array item, its steps
    // array, step), so each step stands alone on its line with a trailing comma.
    EXPECT_NE(text.find("\n        {\"press\": \"B\", \"delay\": 40950},\n"), std::string::npos) << text;
}

// Every key has exactly one file name, and reading that name back gives the same code. Names are
// also read case-insensitively, by hex code and through a language file's shown names.
TEST(ProfileJsonTest, KeyNamesAreUniqueAndReadBack)
{
    std::set<std::string> seen;
    // seen.insert reports false for a repeat, so a name shared by two codes fails here.
    auto check = [&](model::KeyCode code) {
        const std::string name = KeyFileName(code);
        EXPECT_TRUE(seen.insert(name).second) << name << " names two keys";
        EXPECT_EQ(KeyCodeOfFileName(name), code) << name;
    };
    // Starts at slot 1, so slot 0 of the catalogue is not checked. Each slot's code must
    // round-trip.
    for (unsigned slot = 1; slot < model::kCatalogueSlots; ++slot)
        check(model::CodeOfSlot(static_cast<model::KeySlot>(slot)));
    // The 18 G-key codes follow kFirstGKeyCode one after another.
    for (unsigned g = 0; g < 18; ++g)
        check(static_cast<model::KeyCode>(model::kFirstGKeyCode + g));

    struct Case {
        std::string name;
        std::optional<model::KeyCode> code;
    };
    // Names match in any case, including the "(E0)" form. A hex name parses to any code up to
    // 0xFFFF, whether or not a key has it; the document check narrows that later. "0x10000"
    // exceeds 16 bits, "0x" has no digits, and an empty, unknown or non-ASCII name gives no code.
    const Case cases[] = {
        {"right shift", 0x036},
        {"RIGHT SHIFT (E0)", 0x136},
        {"Up", 0x148},
        {"g18", 0x211},
        {"0x1c0", 0x1C0},
        {"0xFFFF", 0xFFFF},
        {"0x10000", {}},
        {"0x", {}},
        {"", {}},
        {"Hyper", {}},
        {"↑", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KeyCodeOfFileName(c.name), c.code) << c.name;
    // Slot 0x055 has no key name, so its file name is its code in hex with three digits, which the
    // hex rule above reads back.
    EXPECT_EQ(KeyFileName(0x055), "0x055") << "an empty catalogue slot is named by its code";

    // The names the window shows are read too, in any case; file names keep their keys.
    const i18n::LanguageFile english(std::filesystem::path(keyvane::TestSourceDir()) / "data" / "Lang0409.ini");
    const KeyNameBook book(english);
    const Case shown[] = {
        {"Left Ctrl", 0x01D},  {"volume UP", 0x130}, {"Calculator", 0x121}, {"Ctrl", 0x01D},
        {"V+", 0x130},         {"calc", 0x121},      {"Caps Lokc", {}},     {"", {}},
    };
    for (const auto& c : shown)
        EXPECT_EQ(book.Find(c.name), c.code) << c.name;
    // A default KeyNameBook has no shown names, so only file names such as "Ctrl" are found.
    EXPECT_EQ(KeyNameBook().Find("Left Ctrl"), std::nullopt) << "without texts, file names only";
    // Every entry must be found by its shown name, or by its file name when it has none.
    for (const auto& entry : book.Entries())
        EXPECT_EQ(book.Find(entry.shownName.empty() ? entry.fileName : entry.shownName), entry.code) << entry.fileName;

    // The nearest name for "did you mean".
    const Case slips[] = {{"Caps Lokc", 0}, {"volume upp", 0}, {"Calculater", 0}, {"Hyperspace", 0}};
    // Suggestions come back in the book's own spelling and case, e.g. "Volume up" for "volume
    // upp".
    const char* const expected[] = {"Caps Lock", "Volume up", "Calculator", ""};
    for (std::size_t i = 0; i < std::size(slips); ++i)
        EXPECT_EQ(book.Suggest(slips[i].name), expected[i]) << slips[i].name;
    // With the second argument true, only multimedia keys are candidates, so "Caps Lokc" finds
    // nothing below.
    EXPECT_EQ(book.Suggest("Volume upp", true), "Volume up");
    EXPECT_EQ(book.Suggest("Caps Lokc", true), "") << "only multimedia keys when those are asked for";
    // A multimedia assignment is written by its key's name and must come back as the same entry.
    for (std::size_t entry = 0; entry < model::kMultimediaCount; ++entry) {
        const auto code = KeyCodeOfFileName(KeyFileName(model::MultimediaList()[entry].key));
        ASSERT_TRUE(code);
        EXPECT_EQ(model::MultimediaEntryOfCode(*code), static_cast<int>(entry));
    }
}

// A minimal valid document with `patch` merged into it.
std::string document(const Json& patch = Json::object())
{
    Json doc = {{"format", "keyvane-profiles"},
                {"version", 1},
                {"profiles", Json::array({{{"keys", Json::object()}}, {{"keys", Json::object()}}, Json::object()})},
                {"macros", Json::array({{{"name", "M"}, {"steps", Json::array()}}})}};
    // merge_patch follows JSON Merge Patch, so a null in the patch removes that member and an
    // array replaces the base's array whole. The "missing profiles" case depends on the null
    // removal.
    doc.merge_patch(patch);
    return doc.dump();
}

// Builds the text directly, with n presses of "A" and no delays in macro "M". The three profiles
// are empty objects.
std::string manySteps(std::size_t n)
{
    std::string steps;
    for (std::size_t i = 0; i < n; ++i)
        steps += std::string(i ? "," : "") + R"({"press":"A"})";
    return R"({"format":"keyvane-profiles","version":1,"profiles":[{},{},{}],"macros":[{"name":"M","steps":[)" + steps +
           "]}]}";
}

// Names are M0, M1 and so on, all distinct, so a count over the limit is the only fault such a
// document has.
std::string manyMacros(std::size_t n)
{
    std::string macros;
    for (std::size_t i = 0; i < n; ++i)
        macros += std::string(i ? "," : "") + R"({"name":"M)" + std::to_string(i) + R"(","steps":[]})";
    return R"({"format":"keyvane-profiles","version":1,"profiles":[{},{},{}],"macros":[)" + macros + "]}";
}

TEST(ProfileJsonTest, EveryFaultIsReportedAtItsPath)
{
    const Json profile0 = Json::array({{{"keys", {{"F5", {{"macro", "M"}}}}}}, Json::object(), Json::object()});
    // Makes a patch whose first profile has the given keys member. The other two profiles are
    // empty.
    auto keys = [](const Json& assignment) {
        return Json({{"profiles", Json::array({{{"keys", assignment}}, Json::object(), Json::object()})}});
    };
    struct Case {
        const char* name;
        std::string text;
        std::string path;
        // Each case expects at least one problem whose path equals this and whose message contains
        // this text.
        std::string message; // a part of it
    };
    // Paths are JSON Pointers, and "" means the whole document. Text that stops short is reported
    // at the deepest path reached, here the F5 member. The nesting case reports the path of eight
    // array levels, where reading stops. The last case has two faults, a malformed colour and a
    // missing reportRate, and asserts only the colour problem.
    const Case cases[] = {
        {"not JSON", "hello", "", "not valid JSON"},
        {"cut short", R"({"format":"keyvane-profiles","version":1,"profiles":[{"keys":{"F5":)", "/profiles/0/keys/F5",
         "not valid JSON"},
        {"a document that is an array", "[1]", "", "expected an object"},
        {"wrong format", document({{"format", "other"}}), "/format", "expected \"keyvane-profiles\""},
        {"a later version", document({{"version", 2}}), "/version", "out of range"},
        {"missing profiles", document({{"profiles", nullptr}}), "", "\"profiles\" is missing"},
        {"profiles out of order",
         document({{"profiles", Json::array({{{"profile", 2}}, Json::object(), Json::object()})}}),
         "/profiles/0/profile", "this is profile 1 (its place in the list), not 2"},
        {"two profiles", document({{"profiles", Json::array({Json::object(), Json::object()})}}), "/profiles",
         "expected 3 profiles, found 2"},
        {"keys as an array", document(keys(Json::array())), "/profiles/0/keys", "expected an object"},
        {"unknown key name", document(keys({{"Hyper", {{"disabled", true}}}})), "/profiles/0/keys/Hyper",
         "unknown key name"},
        {"unknown target key", document(keys({{"A", {{"key", "Hyper"}}}})), "/profiles/0/keys/A/key",
         "unknown key name \"Hyper\""},
        {"a code that is no key of the table", document(keys({{"0x1C0", {{"disabled", true}}}})),
         "/profiles/0/keys/0x1C0", "unknown key name"},
        {"one key under two names", document(keys({{"Esc", {{"disabled", true}}}, {"esc", {{"disabled", true}}}})),
         "/profiles/0/keys/esc", "already assigned as \"Esc\""},
        {"two actions", document(keys({{"A", {{"disabled", true}, {"key", "B"}}}})), "/profiles/0/keys/A",
         "more than one action"},
        {"no action", document(keys({{"A", Json::object()}})), "/profiles/0/keys/A", "no action"},
        {"macro of another name", document(keys({{"F5", {{"macro", "N"}}}})), "/profiles/0/keys/F5/macro",
         "no macro is named \"N\""},
        {"macro id nobody has", document(keys({{"F5", {{"macro", 9}}}})), "/profiles/0/keys/F5/macro",
         "no macro has id 9"},
        {"loops without a macro", document(keys({{"A", {{"key", "B"}, {"loops", 2}}}})), "/profiles/0/keys/A/loops",
         "only with \"macro\""},
        {"loops of a key's macro", document(keys({{"A", {{"macro", "M"}, {"loops", 2}}}})),
         "/profiles/0/keys/A/loops", "the keyboard keeps no loop count on a key"},
        {"loops of a G-key", document(keys({{"G1", {{"macro", "M"}, {"loops", 2}}}})), "/profiles/0/keys/G1/loops",
         "no loop count"},
        {"function by an unknown name", document(keys({{"A", {{"function", "3"}}}})), "/profiles/0/keys/A/function",
         "unknown keyboard function \"3\"; keyboard functions are \"lighting on/off\""},
        {"function name misspelt", document(keys({{"A", {{"function", "next profil"}}}})),
         "/profiles/0/keys/A/function", "did you mean \"next profile\"?"},
        {"function out of range", document(keys({{"A", {{"function", 11}}}})), "/profiles/0/keys/A/function",
         "11 is out of range"},
        {"disabled false", document(keys({{"A", {{"disabled", false}}}})), "/profiles/0/keys/A/disabled",
         "expected true"},
        {"a key that is not multimedia", document(keys({{"A", {{"multimedia", "B"}}}})),
         "/profiles/0/keys/A/multimedia", "not a multimedia key"},
        {"a program to start", document(keys({{"A", {{"program", "/usr/bin/xcalc"}}}})), "/profiles/0/keys/A/program",
         "the keyboard cannot keep a program to start on a key"},
        {"a text to type", document(keys({{"A", {{"text", "hello"}}}})), "/profiles/0/keys/A/text",
         "the keyboard cannot keep a text to type on a key"},
        {"a key the keyboard cannot send", document(keys({{"A", {{"key", "Right Shift (E0)"}}}})),
         "/profiles/0/keys/A/key", "cannot send \"Right Shift (E0)\" as a key's action"},
        {"a misspelt key", document(keys({{"Caps Lokc", {{"disabled", true}}}})), "/profiles/0/keys/Caps Lokc",
         "unknown key name \"Caps Lokc\"; did you mean \"Caps Lock\"?"},
        {"a misspelt multimedia key", document(keys({{"A", {{"multimedia", "Mutee"}}}})),
         "/profiles/0/keys/A/multimedia", "did you mean \"Mute\"?"},
        {"a control character is never printed", document(keys({{"\x1b[2J", {{"disabled", true}}}})),
         "/profiles/0/keys/\x1b[2J", "unknown key name \"\\u001B[2J\""},
        {"a step key the keyboard cannot play",
         document({{"macros", Json::array({{{"name", "M"}, {"steps", {{{"press", "Right Shift (E0)"}}}}}})}}),
         "/macros/0/steps/0/press", "cannot play \"Right Shift (E0)\" in a macro"},
        {"a delay between tens of ms",
         document({{"macros", Json::array({{{"name", "M"}, {"steps", {{{"press", "A"}, {"delay", 15}}}}}})}}),
         "/macros/0/steps/0/delay", "tens of milliseconds: 15 would become 10"},
        {"a macro without a name", document({{"macros", Json::array({{{"name", ""}, {"steps", Json::array()}}})}}),
         "/macros/0/name", "a macro needs a name"},
        {"a trailing comma", R"({"format":"keyvane-profiles",)" "\n" R"(  "version":1,})", "/version",
         "JSON does not allow trailing commas (line 2, column 14)"},
        {"a comment", "{\n  // mine\n}", "", "JSON does not allow comments (line 2, column 3)"},
        {"a hash comment", "# mine\n{}", "", "JSON does not allow comments (line 1, column 1)"},
        {"single quotes", "{'format': 1}", "", "JSON strings are written in double quotes (line 1, column 2)"},
        {"UTF-16 little-endian", std::string("\xFF\xFE{\0}\0", 6), "", "the file is UTF-16 text (little-endian)"},
        {"UTF-16 big-endian", std::string("\xFE\xFF\0{\0}", 6), "", "the file is UTF-16 text (big-endian)"},
        {"UTF-16 without a mark", std::string("{\0}\0", 4), "", "looks like UTF-16 or UTF-32"},
        {"Latin-1", "{\"format\": \"Gr\xFC\xDF\"}", "", "byte 0xFC at line 1, column 15 is not UTF-8"},
        {"an unexpected byte", "{\"a\": \x01}", "/a", "not valid JSON at line 1, column 7: unexpected byte 0x01"},
        {"unknown member", document(keys({{"A", {{"disabled", true}, {"colour", 1}}}})), "/profiles/0/keys/A/colour",
         "unknown member"},
        {"a step with both edges",
         document({{"macros", Json::array({{{"name", "M"}, {"steps", {{{"press", "A"}, {"release", "A"}}}}}})}}),
         "/macros/0/steps/0", "exactly one of"},
        {"a delay beyond 12 bits of tens of ms",
         document({{"macros", Json::array({{{"name", "M"}, {"steps", {{{"press", "A"}, {"delay", 40951}}}}}})}}),
         "/macros/0/steps/0/delay", "40951 is out of range (0 to 40950)"},
        {"a negative delay",
         document({{"macros", Json::array({{{"name", "M"}, {"steps", {{{"press", "A"}, {"delay", -10}}}}}})}}),
         "/macros/0/steps/0/delay", "out of range"},
        {"a fractional delay",
         document({{"macros", Json::array({{{"name", "M"}, {"steps", {{{"press", "A"}, {"delay", 1.5}}}}}})}}),
         "/macros/0/steps/0/delay", "found a number that is not an integer"},
        {"a step key unknown",
         document({{"macros", Json::array({{{"name", "M"}, {"steps", {{{"release", "Hyper"}}}}}})}}),
         "/macros/0/steps/0/release", "unknown key name"},
        {"4001 steps", manySteps(4001), "/macros/0/steps", "4001 steps; a macro holds at most 4000"},
        {"101 macros", manyMacros(101), "/macros", "101 macros; the keyboard holds at most 100"},
        {"a name of 250 characters",
         document({{"macros", Json::array({{{"name", std::string(250, 'n')}, {"steps", Json::array()}}})}}),
         "/macros/0/name", "at most 249"},
        {"two macros with one id",
         document({{"macros", Json::array({{{"name", "M"}, {"id", 4}, {"steps", Json::array()}},
                                           {{"name", "N"}, {"id", 4}, {"steps", Json::array()}}})}}),
         "/macros/1/id", "already has id 4"},
        {"two macros of the name a key plays",
         R"({"format":"keyvane-profiles","version":1,"profiles":[{"keys":{"A":{"macro":"M"}}},{},{}],)"
         R"("macros":[{"name":"M","steps":[]},{"name":"M","steps":[]}]})",
         "/profiles/0/keys/A/macro", "several macros are named \"M\""},
        {"a repeated member",
         R"({"format":"keyvane-profiles","version":1,"profiles":[{"keys":{"F5":{"disabled":true},)"
         R"("F5":{"stopMacro":true}}},{},{}]})",
         "/profiles/0/keys/F5", "appears more than once"},
        {"nesting beyond the limit", std::string(1000, '[') + std::string(1000, ']'), "/0/0/0/0/0/0/0/0",
         "nested deeper than 8 levels"},
        {"lighting mode by an unknown name",
         document({{"profiles", Json::array({{{"lighting",
                                               {{"mode", "colour wabe"},
                                                {"brightness", 0},
                                                {"speed", 0},
                                                {"direction", "up"},
                                                {"colourful", false},
                                                {"colour", "000000"},
                                                {"reportRate", "1000 Hz"},
                                                {"palette", "red"}}}},
                                             Json::object(),
                                             Json::object()})}}),
         "/profiles/0/lighting/mode", "unknown lighting mode \"colour wabe\"; did you mean \"colour wave\"?"},
        {"report rate by an unknown name",
         document({{"profiles", Json::array({{{"lighting",
                                               {{"mode", "static"},
                                                {"brightness", 0},
                                                {"speed", 0},
                                                {"direction", 0},
                                                {"colourful", false},
                                                {"colour", "000000"},
                                                {"reportRate", "2000 Hz"},
                                                {"palette", "red"}}}},
                                             Json::object(),
                                             Json::object()})}}),
         "/profiles/0/lighting/reportRate", "unknown report rate \"2000 Hz\""},
        {"lighting mode unknown",
         document({{"profiles", Json::array({{{"lighting",
                                               {{"mode", 19},
                                                {"brightness", 0},
                                                {"speed", 0},
                                                {"direction", 0},
                                                {"colourful", false},
                                                {"colour", "000000"},
                                                {"reportRate", 0},
                                                {"palette", "red"}}}},
                                             Json::object(),
                                             Json::object()})}}),
         "/profiles/0/lighting/mode", "not a known mode"},
        {"lighting with a bad colour and a missing member",
         document({{"profiles", Json::array({Json::object(),
                                             Json::object(),
                                             {{"lighting",
                                               {{"mode", 6},
                                                {"brightness", 5},
                                                {"speed", 0},
                                                {"direction", 1},
                                                {"colourful", "yes"},
                                                {"colour", "12345"},
                                                {"palette", "pink"}}}}})}}),
         "/profiles/2/lighting/colour", "RRGGBB"},
    };
    // SCOPED_TRACE tags every failure with the case name. Since cases[] is a single statement,
    // this is the only way to tell which one failed.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ProfileDocumentCheck check = ParseProfileDocument(c.text);
        EXPECT_FALSE(check.document);
        // The match need not be the first problem; any problem with the same path and a containing
        // message passes.
        const bool found = std::any_of(check.problems.begin(), check.problems.end(), [&](const JsonProblem& p) {
            return p.path == c.path && p.message.find(c.message) != std::string::npos;
        });
        // Every problem is collected so that a failed case prints the full list, not just the
        // absence of a match.
        std::string all;
        for (const auto& p : check.problems)
            all += p.path + ": " + p.message + "\n";
        EXPECT_TRUE(found) << all;
    }
    // The minimal document itself is sound.
    EXPECT_TRUE(ParseProfileDocument(document()).document);
}

TEST(ProfileJsonTest, NamesAndNumbersReadAlike)
{
    // The base lighting gives every enumeration as a number. The patch replaces chosen members
    // with names, and macros is emptied so that only lighting differs.
    auto lighting = [](const Json& values) {
        Json l = {{"mode", 6},        {"brightness", 1}, {"speed", 2},          {"direction", 0},
                  {"colourful", true}, {"colour", "#102030"}, {"reportRate", 3}, {"palette", 1}};
        l.merge_patch(values);
        return document({{"profiles", Json::array({{{"lighting", l}}, Json::object(), Json::object()})},
                         {"macros", Json::array()}});
    };
    // Yields the first profile's lighting, or nullopt when the document is refused. The EXPECT
    // beside it marks that refusal as a failure.
    const auto read = [](const std::string& text) {
        const ProfileDocumentCheck check = ParseProfileDocument(text);
        EXPECT_TRUE(check.document) << (check.problems.empty() ? "" : check.problems[0].message);
        return check.document ? check.document->lighting[0] : std::nullopt;
    };
    const auto numbers = read(lighting(Json::object()));
    ASSERT_TRUE(numbers);
    // Names in mixed case must give the same settings as the base's numbers, member for member.
    EXPECT_EQ(read(lighting({{"mode", "STATIC"}, {"direction", "Right"}, {"reportRate", "1000 hz"}, {"palette", "yellow"}})),
              numbers);
    // The base has colourful true, and numbers 255 and 1 read the same as true.
    EXPECT_EQ(read(lighting({{"colourful", 255}})), numbers) << "any value but 0 is multicolour";
    EXPECT_EQ(read(lighting({{"colourful", 1}})), numbers);

    // Assigns a keyboard function to A in the first profile and reads the value from record 30,
    // where that assignment lands. A refused document gives nullopt.
    const auto function = [](const Json& value) {
        const ProfileDocumentCheck check = ParseProfileDocument(document(
            {{"profiles", Json::array({{{"keys", {{"A", {{"function", value}}}}}}, Json::object(), Json::object()})}}));
        return check.document ? std::optional(check.document->content.block->records[30].value) : std::nullopt;
    };
    // The name, in any case, and the number 8 must give the same stored value. The next line pins
    // that value to 8.
    EXPECT_EQ(function("Next Profile"), function(8));
    EXPECT_EQ(function(8), std::optional<std::uint32_t>(8));

    // A UTF-8 byte-order mark is no part of the text.
    EXPECT_TRUE(ParseProfileDocument("\xEF\xBB\xBF" + document()).document);
}

// One document holds five faults: a repeated key, an unknown macro, an unknown key name, a
// brightness out of range and a delay out of range. Each one must be reported.
TEST(ProfileJsonTest, AllProblemsAreReportedNotJustTheFirst)
{
    const std::string text = R"({"format":"keyvane-profiles","version":1,"profiles":[
        {"keys":{"F5":{"macro":"Nope"},"Hyper":{"disabled":true},"F5":{"disabled":true}}},
        {"lighting":{"mode":6,"brightness":9,"speed":0,"direction":0,"colourful":false,"colour":"000000",
                     "reportRate":0,"palette":"red"}},
        {}],
      "macros":[{"name":"M","steps":[{"press":"A","delay":50000}]}]})";
    // With faults present no document comes back, only the problems.
    const ProfileDocumentCheck check = ParseProfileDocument(text);
    ASSERT_FALSE(check.document);
    std::vector<std::string> paths;
    for (const auto& p : check.problems)
        paths.push_back(p.path);
    // The order follows the stages of checking, not the text. The repeated F5 is found while
    // reading and the step delay comes next. The first F5, playing "Nope", is the one kept and
    // checked, and the lighting comes last.
    EXPECT_EQ(paths,
              (std::vector<std::string>{"/profiles/0/keys/F5", "/macros/0/steps/0/delay", "/profiles/0/keys/F5/macro",
                                        "/profiles/0/keys/Hyper", "/profiles/1/lighting/brightness"}));
}

// Each of the 200000 keys is an unknown name, so each gives one problem, and the last problem's
// path shows that order is kept to the end.
TEST(ProfileJsonTest, AnObjectOfVeryManyMembersDoesNotHang)
{
    // Members are appended as they are read; looking each one up in the object first took minutes at this size.
    std::string keys;
    for (int i = 0; i < 200000; ++i)
        keys += (i ? ",\"x" : "\"x") + std::to_string(i) + "\":{\"disabled\":true}";
    const std::string text = R"({"format":"keyvane-profiles","version":1,"profiles":[{"keys":{)" + keys + "}},{},{}]}";
    const auto start = std::chrono::steady_clock::now();
    const ProfileDocumentCheck check = ParseProfileDocument(text);
    // Thirty seconds is far above any normal run. It only turns a hang into a failure.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30)) << "a bound against hangs";
    EXPECT_EQ(check.problems.size(), 200000u);
    EXPECT_EQ(check.problems.back().path, "/profiles/0/keys/x199999");
}

TEST(ProfileJsonTest, PathsEscapeSlashAndTilde)
{
    // JSON Pointer escaping: "/" becomes "~1" and "~" becomes "~0", so a name with either still
    // gives a path that splits back correctly.
    EXPECT_EQ(JsonPathAppend("/profiles/0/keys", "/"), "/profiles/0/keys/~1");
    EXPECT_EQ(JsonPathAppend("", "a~b"), "/a~0b");
    // The key "/" is a known name, so the only problem is its target "~". That problem's path
    // escapes the slash.
    const ProfileDocumentCheck check = ParseProfileDocument(
        document({{"profiles", Json::array({{{"keys", {{"/", {{"key", "~"}}}}}}, Json::object(), Json::object()})}}));
    ASSERT_EQ(check.problems.size(), 1u);
    EXPECT_EQ(check.problems[0].path, "/profiles/0/keys/~1/key");
}

// ReadProfileDocument refuses a file from its size or kind. Each refusal is one problem at the
// root path.
TEST(ProfileJsonTest, FilesAreRefusedByKindAndSizeBeforeTheyAreRead)
{
    TempFolder folder;
    const auto huge = folder.Path() / "huge.json";
    {
        const int fd = ::open(huge.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        // ftruncate makes a 1 GiB file without writing data, so the size check sees 1073741824
        // bytes at almost no disk cost. That is well over the 67108864-byte limit.
        ASSERT_EQ(::ftruncate(fd, off_t{1} << 30), 0); // sparse: nothing is written
        ::close(fd);
    }
    const auto fifo = folder.Path() / "fifo";
    // Opening a FIFO with no writer blocks a reader, so it has to be refused from its kind alone.
    // The folder itself covers the directory case.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::filesystem::path path;
        std::string message;
    };
    const Case cases[] = {
        {huge, "is 1073741824 bytes; a profile file in JSON is at most 67108864 bytes"},
        {fifo, "is not a regular file"},
        {folder.Path(), "is not a regular file"},
        {folder.Path() / "missing.json", "cannot be opened"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.string());
        const ProfileDocumentCheck check = ReadProfileDocument(c.path);
        EXPECT_FALSE(check.document);
        ASSERT_EQ(check.problems.size(), 1u);
        EXPECT_EQ(check.problems[0].path, "");
        EXPECT_NE(check.problems[0].message.find(c.message), std::string::npos) << check.problems[0].message;
    }
}

TEST(ProfileJsonTest, TheKeyboardsMacroMemoryAndModesAreCheckedSeparately)
{
    // One hundred steps pass the document checks. The keyboard's memory is checked separately
    // below.
    ProfileDocumentCheck check = ParseProfileDocument(manySteps(100));
    ASSERT_TRUE(check.document);
    // Gives the second profile mode 17, so the mode list below has a mode it can lack.
    check.document->lighting[1] = LightingSettings{17, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // 16 header bytes, 2 for the offset, 4 for the macro's head, 4 per step, and the name "M".
    const int needed = 16 + 2 + 4 + 100 * 4 + 2;
    const std::vector<std::uint8_t> modes{6, 17, 0};
    struct Case {
        int capacity;
        std::vector<std::uint8_t> modes;
        std::vector<std::string> paths;
        std::string message = {};
    };
    // At 423 bytes the macros fit only without their names, so the message gives 424 with the
    // names. At 421 they do not fit even without the two name bytes, so the message gives 422. The
    // last case's modes lack 17, so the second profile's mode is refused.
    const Case cases[] = {
        {needed, modes, {}},
        {needed - 1, modes, {"/macros"}, "the macros with their names need 424 bytes"},
        {needed - 3, modes, {"/macros"}, "the macros need 422 bytes"},
        {needed, {6, 0, 17 - 1}, {"/profiles/1/lighting/mode"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> paths;
        std::string messages;
        // An empty key table is passed. The document has no keys, so only the memory and the modes
        // are checked.
        for (const auto& p : CheckAgainstKeyboard(*check.document, c.capacity, c.modes, {})) {
            paths.push_back(p.path);
            messages += p.message;
        }
        EXPECT_EQ(paths, c.paths) << c.capacity;
        // The default message is empty, and find("") is 0, so a case without a message checks its
        // paths alone.
        EXPECT_NE(messages.find(c.message), std::string::npos) << messages;
    }
}

TEST(ProfileJsonTest, KeysTheModelHasNoPlaceForAreRefused)
{
    // A key table with places for A and G1 only.
    std::vector<std::uint8_t> table(2 * model::DeviceKeyAction::kSize);
    // Only the first place is filled, with the action of key 0x01E, and the second is left as zero
    // bytes.
    model::StoreAction(table, 0, model::ActionOfSingleKey(0x01E));
    // "a" reads as A, which the table has, so it gives no problem. B and 0x055 pass the document
    // checks, and only the keyboard's table refuses them.
    const ProfileDocumentCheck check = ParseProfileDocument(document(
        {{"profiles", Json::array({{{"keys", {{"a", {{"disabled", true}}}, {"B", {{"disabled", true}}}}}},
                                   Json::object(),
                                   {{"keys", {{"0x055", {{"key", "C"}}}}}}})}}));
    ASSERT_TRUE(check.document);
    // The capacity of 1000 is ample and no lighting is present, so every problem comes from the
    // key table. Each names the key as the document wrote it.
    std::vector<JsonProblem> problems = CheckAgainstKeyboard(*check.document, 1000, {}, table);
    EXPECT_EQ(problems, (std::vector<JsonProblem>{{"/profiles/0/keys/B", "this keyboard has no key \"B\""},
                                                  {"/profiles/2/keys/0x055", "this keyboard has no key \"0x055\""}}));
}

TEST(ProfileJsonTest, LayoutKeepsShortContainersOnOneLine)
{
    // A width of 40 is used: "a" and the empty "e" fit on their lines, while "b" holds a
    // 120-character string and must be broken out.
    const Json value = {{"a", Json::array({1, 2})}, {"b", {{"c", std::string(120, 'x')}}}, {"e", Json::object()}};
    const std::string text = LayOutJson(value, 40);
    // Members are indented two spaces per level, a container too long is split one member per
    // line, and the text ends with a newline.
    EXPECT_EQ(text,
              "{\n  \"a\": [1, 2],\n  \"b\": {\n    \"c\": \"" + std::string(120, 'x') + "\"\n  },\n  \"e\": {}\n}\n");
    // ordered_json keeps member order, so the laid-out text parses back equal to the value.
    EXPECT_EQ(Json::parse(text), value);
}

} // namespace
} // namespace keyvane::transfer
