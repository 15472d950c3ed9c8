/*
 * Checks SettingsStore, which keeps per-user keyboard settings under KEYCOLOR in a user INI file
 * and application-wide values under PROFILES in a second file. The fixture places both files in a
 * temporary folder, and Store builds a fresh store each time so every check goes through the
 * files. Reading a missing value gives a default and creates nothing. Writes to the user file need
 * its folder to exist already, while writes to the application file create its folder.
 */
#include "storage/SettingsStore.h"

#include <gtest/gtest.h>

#include "storage/TempFolder.h"

using namespace keyvane::storage;

namespace {

class SettingsStoreTest : public ::testing::Test {
protected:
    std::filesystem::path UserFile() const { return m_folder / "user" / "wskb.ini"; }
    // The application settings live in a folder that does not exist yet.
    std::filesystem::path AppFile() const { return m_folder / "config" / "Keyvane_Zenvik" / "app.ini"; }
    SettingsStore Store() const { return SettingsStore(UserFile(), AppFile()); }
    // Creates the user folder first, because SetDengCheck fails rather than create it (see
    // DengCheckDoesNotCreateTheUserFolder).
    void SetUserFile(std::string_view content) const
    {
        std::filesystem::create_directories(UserFile().parent_path());
        WriteText(UserFile(), content);
    }
    void SetAppFile(std::string_view content) const
    {
        std::filesystem::create_directories(AppFile().parent_path());
        WriteText(AppFile(), content);
    }

    TempFolder m_folder;
};

TEST_F(SettingsStoreTest, MissingValuesReadAsDefaultsAndCreateNothing)
{
    SettingsStore store = Store();
    EXPECT_FALSE(store.DengCheck());
    EXPECT_EQ(store.Flip(), 0);
    EXPECT_FALSE(std::filesystem::exists(m_folder / "user"));
    EXPECT_FALSE(std::filesystem::exists(m_folder / "config"));
}

TEST_F(SettingsStoreTest, DengCheckIsOnOnlyForOne)
{
    // Surrounding spaces are trimmed, but the value must be exactly 1: 01, 2, a word or an empty
    // value all read as off.
    const std::pair<std::string_view, bool> cases[] = {
        {"1", true}, {" 1 ", true}, {"0", false}, {"2", false}, {"01", false}, {"yes", false}, {"", false},
    };
    for (const auto& [stored, on] : cases) {
        SetUserFile("[KEYCOLOR]\nDengCheck=" + std::string(stored) + "\n");
        EXPECT_EQ(Store().DengCheck(), on) << stored;
    }
}

TEST_F(SettingsStoreTest, DengCheckWritesZeroOrOne)
{
    // The new value is appended after the existing keys of the section. A second write replaces
    // that line in place instead of adding another.
    SetUserFile("[KEYCOLOR]\nother=x\n");
    SettingsStore store = Store();
    EXPECT_TRUE(store.SetDengCheck(true));
    EXPECT_EQ(ReadText(UserFile()), "[KEYCOLOR]\nother=x\nDengCheck=1\n");
    EXPECT_TRUE(store.SetDengCheck(false));
    EXPECT_EQ(ReadText(UserFile()), "[KEYCOLOR]\nother=x\nDengCheck=0\n");
}

TEST_F(SettingsStoreTest, DengCheckDoesNotCreateTheUserFolder)
{
    // The folder is made and seeded by its own step only.
    EXPECT_FALSE(Store().SetDengCheck(true));
    EXPECT_FALSE(std::filesystem::exists(m_folder / "user"));
}

TEST_F(SettingsStoreTest, FlipStoresOnlyZeroOrOne)
{
    // Any value other than 1 is stored as 0, so Flip reads back 1 only after SetFlip(1). A
    // hand-edited 7 also reads as 0.
    const std::pair<int, std::string_view> cases[] = {{1, "1"}, {0, "0"}, {2, "0"}, {-1, "0"}};
    for (const auto& [written, stored] : cases) {
        SettingsStore store = Store();
        EXPECT_TRUE(store.SetFlip(written)) << written;
        EXPECT_EQ(IniFile(AppFile()).GetString("PROFILES", "Flip", "?"), stored) << written;
        EXPECT_EQ(store.Flip(), written == 1 ? 1 : 0) << written;
    }
    SetAppFile("[PROFILES]\nFlip=7\n");
    EXPECT_EQ(Store().Flip(), 0) << "a hand-edited 7 is not on";
}

TEST_F(SettingsStoreTest, ReadRecordDelayNormalisesAndWritesBack)
{
    // The value name is a language text and may be anything a key can hold.
    const std::string name = "\xE8\xAE\xB0\xE5\xBD\x95\xE6\x8C\x89\xE9\x94\xAE\xE5\xBB\xB6\xE8\xBF\x9F";
    struct Case {
        const char* why;
        std::optional<std::string_view> stored;
        int expected;
        std::string_view storedAfter;
    };
    // Reading normalises the file: a missing value is created as 0, and anything but 0 or 1 is
    // rewritten as 0, so after each of these reads the file holds 0 or 1.
    const Case cases[] = {
        {"missing reads 0 and is created", std::nullopt, 0, "0"},
        {"1 stays", "1", 1, "1"},
        {"0 stays", "0", 0, "0"},
        {"2 becomes 0", "2", 0, "0"},
        {"-1 becomes 0", "-1", 0, "0"},
        {"text becomes 0", "on", 0, "0"},
    };
    for (const auto& c : cases) {
        SetAppFile(c.stored ? "[PROFILES]\n" + name + "=" + std::string(*c.stored) + "\n"
                            : std::string("[PROFILES]\n"));
        SettingsStore store = Store();
        EXPECT_EQ(store.ReadRecordDelay(name), c.expected) << c.why;
        EXPECT_EQ(IniFile(AppFile()).GetString("PROFILES", name, "?"), c.storedAfter) << c.why;
    }
}

TEST_F(SettingsStoreTest, ToggleRecordDelayFlipsAndStores)
{
    SettingsStore store = Store();
    // Toggle reads the value by the same rules, stores the opposite and returns it: missing counts
    // as 0 and gives 1, then 1 gives 0.
    EXPECT_EQ(store.ToggleRecordDelay("Delay"), 1) << "missing counts as 0";
    EXPECT_EQ(IniFile(AppFile()).GetString("PROFILES", "Delay", "?"), "1");
    EXPECT_EQ(store.ToggleRecordDelay("Delay"), 0);
    EXPECT_EQ(IniFile(AppFile()).GetString("PROFILES", "Delay", "?"), "0");
    // Each language keeps its own value.
    EXPECT_EQ(store.ReadRecordDelay("Retardo"), 0);
    EXPECT_EQ(store.ToggleRecordDelay("Retardo"), 1);
    EXPECT_EQ(store.ReadRecordDelay("Delay"), 0);
}

TEST_F(SettingsStoreTest, ProfileListReplacesThePreviousList)
{
    SettingsStore store = Store();
    ASSERT_TRUE(store.SetFlip(1));
    // PROFILE00 holds the count and PROFILE01 onwards the paths, duplicates kept. Each path gets
    // .kvp appended unless it already ends in it.
    ASSERT_TRUE(store.WriteProfileList({"/u/$Profile0", "/u/$Profile0", "/u/$Profile0", "/home/ana/game.kvp"}));
    const IniFile app(AppFile());
    EXPECT_EQ(app.GetString("PROFILES", "PROFILE00", ""), "4");
    EXPECT_EQ(app.GetString("PROFILES", "PROFILE01", ""), "/u/$Profile0.kvp");
    EXPECT_EQ(app.GetString("PROFILES", "PROFILE04", ""), "/home/ana/game.kvp") << "no second extension";

    // The shorter list removes the PROFILE03 and PROFILE04 keys left by the longer one, while Flip
    // in the same section survives.
    ASSERT_TRUE(store.WriteProfileList({"/u/$Profile0", "/u/$Profile0"}));
    EXPECT_EQ(app.GetString("PROFILES", "PROFILE00", ""), "2");
    EXPECT_EQ(app.GetString("PROFILES", "PROFILE02", ""), "/u/$Profile0.kvp");
    EXPECT_EQ(app.GetString("PROFILES", "PROFILE03", "gone"), "gone");
    EXPECT_EQ(app.GetString("PROFILES", "PROFILE04", "gone"), "gone");
    EXPECT_EQ(store.Flip(), 1) << "other values of the section stay";
}

TEST_F(SettingsStoreTest, ProfileListWithAnUnstorablePathChangesNothing)
{
    SettingsStore store = Store();
    ASSERT_TRUE(store.WriteProfileList({"/u/a"}));
    const std::string before = ReadText(AppFile());
    // The line break cannot be stored in an INI value, so the whole write fails and the earlier
    // list is left as it was, even though /u/b alone would have been storable.
    EXPECT_FALSE(store.WriteProfileList({"/u/b", "/u/line\nbreak"}));
    EXPECT_EQ(ReadText(AppFile()), before);
}

} // namespace
