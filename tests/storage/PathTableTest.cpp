/*
 * Checks how PathTable turns a hand-filled PathEnvironment (executable, home, XDG variables, data
 * override) into every file and folder the program uses. Each test fills a PathEnvironment by
 * hand, builds a PathTable from it and compares the paths it returns, so only the last test reads
 * the real process through PathEnvironment::FromProcess. Per-user paths come from home and the XDG
 * variables. Data paths come from the override, or else from where the executable sits and whether
 * a Skins folder exists next to it.
 */
#include "storage/PathTable.h"

#include <gtest/gtest.h>

#include "storage/TempFolder.h"

using namespace keyvane::storage;

namespace {

TEST(PathTableTest, PerUserPathsFollowXdgFolders)
{
    // One row per environment, with the user data folder and application settings file it should
    // give. Both are empty when no home is known.
    struct Case {
        const char* why;
        std::string home;
        std::string dataHome;
        std::string configHome;
        std::filesystem::path userFolder;
        std::filesystem::path applicationSettings;
    };
    // The third row shows that an XDG value is used only when it is absolute: rel/data and rel
    // both fall back to the folders under home.
    const Case cases[] = {
        {"defaults under the home folder", "/home/ana", "", "", "/home/ana/.local/share/TALVOR VEDIDA KX7ULTRA",
         "/home/ana/.config/Keyvane_Zenvik/TALVOR VEDIDA KX7ULTRA.ini"},
        {"XDG variables win", "/home/ana", "/data", "/conf", "/data/TALVOR VEDIDA KX7ULTRA",
         "/conf/Keyvane_Zenvik/TALVOR VEDIDA KX7ULTRA.ini"},
        {"relative XDG variables are ignored", "/home/ana", "rel/data", "rel",
         "/home/ana/.local/share/TALVOR VEDIDA KX7ULTRA",
         "/home/ana/.config/Keyvane_Zenvik/TALVOR VEDIDA KX7ULTRA.ini"},
        {"no home: nothing relative to the working folder", "", "", "", "", ""},
    };
    for (const auto& c : cases) {
        PathEnvironment environment;
        environment.executable = "/opt/kv/keyvane";
        environment.home = c.home;
        environment.xdgDataHome = c.dataHome;
        environment.xdgConfigHome = c.configHome;
        const PathTable paths(environment);
        EXPECT_EQ(paths.UserDataFolder(), c.userFolder) << c.why;
        EXPECT_EQ(paths.ApplicationSettingsFile(), c.applicationSettings) << c.why;
        // The other per-user files are checked as names inside the user folder. When that folder
        // is empty, every one of them must be empty too, instead of a path relative to the working
        // folder.
        if (!c.userFolder.empty()) {
            EXPECT_EQ(paths.UserSettingsFile(), c.userFolder / "wskb.ini") << c.why;
            EXPECT_EQ(paths.ProfileFile(), c.userFolder / "$Profile0") << c.why;
            EXPECT_EQ(paths.UserColourFile(2), c.userFolder / "UserDengColor_2.userd") << c.why;
        } else {
            EXPECT_TRUE(paths.UserSettingsFile().empty() && paths.ProfileFile().empty() &&
                        paths.UserColourFile(0).empty() && paths.ProductKeyFile().empty())
                << c.why;
        }
    }
    // With only home set, the product key file lies in its own folder directly under .config,
    // beside the application settings folder rather than inside it.
    PathEnvironment environment;
    environment.home = "/home/ana";
    EXPECT_EQ(PathTable(environment).ProductKeyFile(), "/home/ana/.config/TALVOR VEDIDA KX7ULTRA/product.ini");
}

TEST(PathTableTest, DataFolderIsTheProgramFolderOnlyWhenItHoldsSkins)
{
    // withSkins gets a Skins subfolder, which makes the folder of an executable placed in it count
    // as the data folder. withoutSkins has none.
    TempFolder withSkins;
    std::filesystem::create_directory(withSkins / "Skins");
    TempFolder withoutSkins;

    PathEnvironment environment;
    environment.home = "/home/ana";
    environment.executable = withSkins / "keyvane";
    EXPECT_EQ(PathTable(environment).DataFolder(), withSkins.Path());

    // Installed under a prefix: <prefix>/bin/keyvane finds <prefix>/share/keyvane.
    TempFolder prefix;
    std::filesystem::create_directories(prefix / "bin");
    std::filesystem::create_directories(prefix / "share" / "keyvane" / "Skins");
    environment.executable = prefix / "bin" / "keyvane";
    EXPECT_EQ(PathTable(environment).DataFolder(), prefix / "share" / "keyvane");

    // With no Skins next to the program and no prefix layout, DataFolder still ends in
    // share/keyvane. Only its last two components are checked.
    environment.executable = withoutSkins / "keyvane";
    EXPECT_EQ(PathTable(environment).DataFolder().filename(), "keyvane");
    EXPECT_EQ(PathTable(environment).DataFolder().parent_path().filename(), "share");

    // dataFolderOverride is checked first. It wins both here and after the executable moves back
    // next to a Skins folder.
    environment.dataFolderOverride = "/somewhere/data";
    EXPECT_EQ(PathTable(environment).DataFolder(), "/somewhere/data");
    environment.executable = withSkins / "keyvane";
    EXPECT_EQ(PathTable(environment).DataFolder(), "/somewhere/data") << "the override wins over the program folder";
}

TEST(PathTableTest, ProgramFilesAreBuiltFromDataAndProgramFolders)
{
    // The override fixes the data folder, so help and skin paths hang off /opt/kv/data, while the
    // agent executable sits beside the program in /opt/kv/bin.
    PathEnvironment environment;
    environment.executable = "/opt/kv/bin/keyvane";
    environment.dataFolderOverride = "/opt/kv/data";
    const PathTable paths(environment);
    EXPECT_EQ(paths.ExecutableName(), "keyvane");
    EXPECT_EQ(paths.ProgramFolder(), "/opt/kv/bin");
    EXPECT_EQ(paths.AgentExecutable(), "/opt/kv/bin/KeyAgent");
    EXPECT_EQ(paths.HelpFolder(), "/opt/kv/data/Help");
    EXPECT_EQ(paths.SkinFolder(), "/opt/kv/data/Skins");
    EXPECT_EQ(paths.MainSkinFile(), "/opt/kv/data/Skins/Main.ini");
    EXPECT_EQ(paths.CompositeSkinFile(), "/opt/kv/data/Skins/Composite.ini");
    EXPECT_EQ(paths.ColourTemplateFile(3), "/opt/kv/data/Skins/UserDengColor_3.userd");
}

TEST(PathTableTest, FromProcessFindsThisProgram)
{
    // Reads the real process, so this test passes only when the test binary is named test_storage
    // and the environment gives a home folder.
    const PathEnvironment environment = PathEnvironment::FromProcess();
    EXPECT_EQ(environment.executable.filename(), "test_storage");
    EXPECT_FALSE(environment.home.empty());
}

} // namespace
