/*
 * Checks EnsureUserDataFolder, which on a first start creates the per-user folder with owner-only
 * permissions and seeds colour files for profiles 0 to 2 from colour template 3. The fixture
 * points the data folder at one temporary folder and home at another, so PathTable places the user
 * folder under that home. Seeding happens only when the folder is created, so an existing folder
 * is left exactly as it is.
 */
#include "storage/UserDataFolder.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "storage/TempFolder.h"

using namespace keyvane::storage;

namespace {

class UserDataFolderTest : public ::testing::Test {
protected:
    UserDataFolderTest()
    {
        // The Skins folder must exist so that tests can write the colour template into it.
        std::filesystem::create_directories(m_data / "Skins");
        PathEnvironment environment;
        environment.dataFolderOverride = m_data.Path();
        environment.home = m_home.Path();
        m_paths = std::make_unique<PathTable>(environment);
    }

    TempFolder m_data;
    TempFolder m_home;
    std::unique_ptr<PathTable> m_paths;
};

TEST_F(UserDataFolderTest, FirstStartCreatesTheFolderWithThreeCopiesOfTheTemplate)
{
    // The template contains CRLF line ends and a 0xFF byte, so matching copies prove a
    // byte-for-byte copy rather than a text conversion.
    const std::vector<uint8_t> colours = Bytes("[0]\r\nESC=255,0,0\r\n\xFF"
                                               "end");
    WriteBytes(m_paths->ColourTemplateFile(3), colours);

    ASSERT_TRUE(EnsureUserDataFolder(*m_paths));
    const auto& folder = m_paths->UserDataFolder();
    ASSERT_TRUE(std::filesystem::is_directory(folder));
    struct stat info {};
    ::stat(folder.c_str(), &info);
    // Only the owner's read, write and search bits may be set on the new folder.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    for (int profile = 0; profile < 3; ++profile) {
        EXPECT_EQ(ReadBytes(m_paths->UserColourFile(profile)), colours) << profile;
    }
    // Seeding writes the files for profiles 0, 1 and 2 only.
    EXPECT_FALSE(std::filesystem::exists(m_paths->UserColourFile(3)));
}

TEST_F(UserDataFolderTest, MissingTemplateGivesEmptyFiles)
{
    ASSERT_TRUE(EnsureUserDataFolder(*m_paths));
    for (int profile = 0; profile < 3; ++profile) {
        ASSERT_TRUE(std::filesystem::exists(m_paths->UserColourFile(profile))) << profile;
        EXPECT_EQ(std::filesystem::file_size(m_paths->UserColourFile(profile)), 0u) << profile;
    }
}

TEST_F(UserDataFolderTest, SecondStartTouchesNothing)
{
    WriteText(m_paths->ColourTemplateFile(3), "template");
    ASSERT_TRUE(EnsureUserDataFolder(*m_paths));
    // Edit one seeded file and delete another. The second call must neither overwrite nor restore
    // them, because the folder already exists.
    WriteText(m_paths->UserColourFile(0), "edited by the user");
    std::filesystem::remove(m_paths->UserColourFile(1));

    ASSERT_TRUE(EnsureUserDataFolder(*m_paths));
    EXPECT_EQ(ReadText(m_paths->UserColourFile(0)), "edited by the user");
    EXPECT_FALSE(std::filesystem::exists(m_paths->UserColourFile(1))) << "a missing file is not seeded again";
    EXPECT_EQ(ReadText(m_paths->UserColourFile(2)), "template");
}

TEST_F(UserDataFolderTest, DeletedFolderIsSeededAgain)
{
    ASSERT_TRUE(EnsureUserDataFolder(*m_paths));
    // Removing the whole folder makes the next call act as a first start again, and it copies the
    // template as it is now.
    std::filesystem::remove_all(m_paths->UserDataFolder());
    WriteText(m_paths->ColourTemplateFile(3), "new template");
    ASSERT_TRUE(EnsureUserDataFolder(*m_paths));
    EXPECT_EQ(ReadText(m_paths->UserColourFile(1)), "new template");
}

TEST_F(UserDataFolderTest, FolderThatCannotBeCreatedIsReported)
{
    // A file where the data home folder should be.
    WriteText(m_home / ".local", "not a folder");
    EXPECT_FALSE(EnsureUserDataFolder(*m_paths));
    // A default PathEnvironment has no home, so the user folder path is empty and the call reports
    // failure instead of using the working folder.
    EXPECT_FALSE(EnsureUserDataFolder(PathTable(PathEnvironment{})));
}

} // namespace
