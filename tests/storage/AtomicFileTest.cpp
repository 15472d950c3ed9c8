#include "storage/AtomicFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "storage/TempFolder.h"

using namespace keyvane::storage;

namespace {

std::size_t entriesIn(const std::filesystem::path& folder)
{
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) {
        ++count;
    }
    return count;
}

mode_t modeOf(const std::filesystem::path& path)
{
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 07777;
}

TEST(AtomicFileTest, NewFileIsPrivateAndHoldsTheBytes)
{
    TempFolder folder;
    const auto path = folder / "new.bin";
    const std::vector<uint8_t> bytes{0, 1, 2, 0xFF};
    ASSERT_TRUE(WriteFileAtomically(path, bytes));
    EXPECT_EQ(ReadBytes(path), bytes);
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(entriesIn(folder.Path()), 1u) << "no temporary file is left behind";
}

TEST(AtomicFileTest, ReplacedFileKeepsItsMode)
{
    TempFolder folder;
    const auto path = folder / "shared.ini";
    WriteText(path, "old");
    ::chmod(path.c_str(), 0644);
    ASSERT_TRUE(WriteFileAtomically(path, Bytes("new")));
    EXPECT_EQ(ReadText(path), "new");
    EXPECT_EQ(modeOf(path), 0644u);
}

TEST(AtomicFileTest, FailedReplacementLeavesNoTemporaryFile)
{
    TempFolder folder;
    // A non-empty folder under the target name makes the final rename fail.
    const auto target = folder / "target";
    std::filesystem::create_directories(target / "inside");
    EXPECT_FALSE(WriteFileAtomically(target, Bytes("data")));
    EXPECT_TRUE(std::filesystem::is_directory(target / "inside"));
    EXPECT_EQ(entriesIn(folder.Path()), 1u);

    EXPECT_FALSE(WriteFileAtomically(folder / "missing" / "file", Bytes("data")));
    EXPECT_FALSE(WriteFileAtomically("", Bytes("data")));
}

TEST(AtomicFileTest, ReadOnlyFolderLeavesTheOldFileIntact)
{
    if (::geteuid() == 0) {
        GTEST_SKIP() << "folder permissions do not bind the superuser";
    }
    TempFolder folder;
    const auto path = folder / "settings.ini";
    WriteText(path, "old content");
    std::filesystem::permissions(folder.Path(),
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    EXPECT_FALSE(WriteFileAtomically(path, Bytes("new content")));
    std::filesystem::permissions(folder.Path(), std::filesystem::perms::owner_all);
    EXPECT_EQ(ReadText(path), "old content");
    EXPECT_EQ(entriesIn(folder.Path()), 1u);
}

TEST(AtomicFileTest, ReadWholeFileHonoursTheLimit)
{
    TempFolder folder;
    const auto path = folder / "ten.bin";
    WriteText(path, "0123456789");
    struct Case {
        std::size_t maxBytes;
        bool readable;
    };
    const Case cases[] = {{10, true}, {100, true}, {9, false}, {0, false}};
    for (const auto& c : cases) {
        const auto bytes = ReadWholeFile(path, c.maxBytes);
        EXPECT_EQ(bytes.has_value(), c.readable) << c.maxBytes;
        if (bytes) {
            EXPECT_EQ(*bytes, Bytes("0123456789"));
        }
    }
    WriteText(folder / "empty", "");
    EXPECT_EQ(ReadWholeFile(folder / "empty", 0), std::vector<uint8_t>());
    EXPECT_FALSE(ReadWholeFile(folder / "absent", 100));
    EXPECT_FALSE(ReadWholeFile(folder.Path(), 100)) << "a folder is not a file";
    const auto fifo = folder / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(ReadWholeFile(fifo, 100)) << "a pipe neither blocks nor reads";
}

TEST(AtomicFileTest, CreatePrivateFoldersMakesEveryMissingLevel)
{
    TempFolder folder;
    const auto deep = folder / "a" / "b" / "c";
    EXPECT_TRUE(CreatePrivateFolders(deep));
    EXPECT_TRUE(std::filesystem::is_directory(deep));
    EXPECT_EQ(modeOf(folder / "a"), 0700u);
    EXPECT_EQ(modeOf(deep), 0700u);
    EXPECT_TRUE(CreatePrivateFolders(deep)) << "an existing folder is fine";
    WriteText(folder / "file", "x");
    EXPECT_FALSE(CreatePrivateFolders(folder / "file" / "sub"));
}

} // namespace
