/*
 * Tests the atomic-write helpers: WriteFileAtomically must leave either the old content or the
 * whole new content, keep an existing file's mode or create an owner-only file, remove its
 * temporaries, follow symlinks and refuse targets that are not regular files. ReadWholeFile must
 * enforce an inclusive byte limit and refuse anything but a regular file. CreatePrivateFolders
 * must build every missing level with mode 0700. Each test works inside its own TempFolder, so
 * counting the folder's entries shows whether a temporary was left behind. A forked child that is
 * reaped supplies a process id that no longer runs.
 */
#include "storage/AtomicFile.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "storage/TempFolder.h"

using namespace keyvane::storage;

namespace {

// Counts the direct entries of folder without recursing, so a stray temporary next to the target
// raises the count by one.
std::size_t entriesIn(const std::filesystem::path& folder)
{
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) {
        ++count;
    }
    return count;
}

// Masking with 07777 drops the file-type bits and keeps permission, setuid, setgid and sticky
// bits, so a regular file with st_mode 0100600 yields 0600 and compares directly with an octal
// literal.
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
    // Only the directory itself remains, so the temporary written before the failed rename was
    // removed.
    EXPECT_EQ(entriesIn(folder.Path()), 1u);

    // A missing parent folder and an empty path both fail with false rather than throwing.
    EXPECT_FALSE(WriteFileAtomically(folder / "missing" / "file", Bytes("data")));
    EXPECT_FALSE(WriteFileAtomically("", Bytes("data")));
}

// rfind with start position 0 only matches at the beginning, so this is a prefix test for "." +
// name + ".tmp-".
std::vector<std::string> temporariesIn(const std::filesystem::path& folder, const std::string& name)
{
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string file = entry.path().filename().string();
        if (file.rfind("." + name + ".tmp-", 0) == 0) {
            found.push_back(file);
        }
    }
    return found;
}

// The id of a process that has ended.
pid_t endedProcess()
{
    // The child exits at once and waitpid reaps it, so the returned id no longer names a live
    // process and temporaries carrying it count as left by an ended writer.
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    ::waitpid(child, nullptr, 0);
    return child;
}

TEST(AtomicFileTest, AWriterKilledMidwayLeavesNothingBehind)
{
    TempFolder folder;
    const auto path = folder / "big.kvp";
    // 4 << 20 is 4 MiB, large enough that a write takes long enough to be killed part way through.
    const std::vector<uint8_t> bytes(4 << 20, 0x5A);
    for (int trial = 0; trial < 20; ++trial) {
        const pid_t writer = ::fork();
        ASSERT_GE(writer, 0);
        if (writer == 0) {
            // The child loops until SIGKILL, so it never returns into the test framework and never
            // runs any cleanup of its own.
            for (;;) {
                WriteFileAtomically(path, bytes);
            }
        }
        ::usleep(static_cast<useconds_t>(5000 + 3000 * trial));
        ::kill(writer, SIGKILL);
        ::waitpid(writer, nullptr, 0);
    }
    // This last write from the surviving parent is expected to sweep the temporaries of the killed
    // writers, which is why no temporary may remain afterwards.
    ASSERT_TRUE(WriteFileAtomically(path, Bytes("last")));
    EXPECT_EQ(temporariesIn(folder.Path(), "big.kvp"), std::vector<std::string>{});
    EXPECT_EQ(ReadText(path), "last");
}

TEST(AtomicFileTest, OnlyTemporariesOfEndedProcessesAreRemoved)
{
    TempFolder folder;
    const std::string ended = std::to_string(endedProcess());
    const std::string self = std::to_string(::getpid());
    const std::vector<std::string> stale{".x.ini.tmp-" + ended + "-7-0"};
    // Each kept name differs from the stale one in one respect: a live process id, missing counter
    // fields, a non-numeric id, another target's name, or no leading dot.
    const std::vector<std::string> kept{
        ".x.ini.tmp-" + self + "-7-0", // this process: a write in progress
        ".x.ini.tmp-1-7-0",            // a running process
        ".x.ini.tmp-" + ended,         // not of our naming
        ".x.ini.tmp-abc-7-0",
        ".y.ini.tmp-" + ended + "-7-0", // another file's
        "x.ini.tmp-" + ended + "-7-0",
    };
    for (const auto& name : stale) {
        WriteText(folder / name, "left by a killed write");
    }
    for (const auto& name : kept) {
        WriteText(folder / name, "someone else's");
    }
    ASSERT_TRUE(WriteFileAtomically(folder / "x.ini", Bytes("new")));
    for (const auto& name : stale) {
        EXPECT_FALSE(std::filesystem::exists(folder / name)) << name;
    }
    for (const auto& name : kept) {
        EXPECT_TRUE(std::filesystem::exists(folder / name)) << name;
    }
}

TEST(AtomicFileTest, ALinkIsFollowedToTheFileItNames)
{
    TempFolder folder;
    std::filesystem::create_directories(folder / "real");
    WriteText(folder / "real" / "settings.ini", "old");
    ::chmod((folder / "real" / "settings.ini").c_str(), 0640);
    // The relative target is resolved against the link's own folder, while the dangling link below
    // uses an absolute path to a file that does not yet exist.
    std::filesystem::create_symlink("real/settings.ini", folder / "link.ini");
    std::filesystem::create_symlink(folder / "real" / "new.ini", folder / "dangling.ini");

    ASSERT_TRUE(WriteFileAtomically(folder / "link.ini", Bytes("new")));
    // The link survives as a link, so the write went to its target instead of renaming a regular
    // file over the link.
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "link.ini"));
    EXPECT_EQ(ReadText(folder / "real" / "settings.ini"), "new");
    EXPECT_EQ(modeOf(folder / "real" / "settings.ini"), 0640u);

    ASSERT_TRUE(WriteFileAtomically(folder / "dangling.ini", Bytes("created")));
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "dangling.ini"));
    EXPECT_EQ(ReadText(folder / "real" / "new.ini"), "created");
    // The folder holds exactly settings.ini and new.ini, so following the links left no temporary
    // there.
    EXPECT_EQ(entriesIn(folder / "real"), 2u);

    // Two links naming each other never resolve; the error_code overload must report the loop as
    // too_many_symbolic_link_levels.
    std::filesystem::create_symlink("loop-b", folder / "loop-a");
    std::filesystem::create_symlink("loop-a", folder / "loop-b");
    std::error_code error;
    EXPECT_FALSE(WriteFileAtomically(folder / "loop-a", Bytes("x"), error));
    EXPECT_EQ(error, std::errc::too_many_symbolic_link_levels);
}

TEST(AtomicFileTest, WhatIsNoRegularFileIsNotReplaced)
{
    TempFolder folder;
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
    std::filesystem::create_directories(folder / "folder");
    std::filesystem::create_symlink(folder / "fifo", folder / "link-to-fifo");
    // The link to the fifo fails with the same custom error as the fifo, so the link is resolved
    // before the type check.
    for (const auto& target : {folder / "fifo", folder / "folder", folder / "link-to-fifo"}) {
        std::error_code error;
        EXPECT_FALSE(WriteFileAtomically(target, Bytes("x"), error)) << target;
        EXPECT_EQ(error, std::error_code(kNotARegularFile, AtomicFileCategory())) << target;
        EXPECT_NE(error.message().find("not a regular file"), std::string::npos);
    }
    EXPECT_EQ(std::filesystem::status(folder / "fifo").type(), std::filesystem::file_type::fifo);
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "link-to-fifo"));
    EXPECT_TRUE(std::filesystem::is_directory(folder / "folder"));

    std::error_code error;
    // A missing folder is reported with the generic errno condition, not with the custom category.
    EXPECT_FALSE(WriteFileAtomically(folder / "missing" / "file", Bytes("x"), error));
    EXPECT_EQ(error, std::errc::no_such_file_or_directory);
}

TEST(AtomicFileTest, ReadOnlyFolderLeavesTheOldFileIntact)
{
    // The superuser ignores folder permissions, so the write would succeed and the test would
    // prove nothing.
    if (::geteuid() == 0) {
        GTEST_SKIP() << "folder permissions do not bind the superuser";
    }
    TempFolder folder;
    const auto path = folder / "settings.ini";
    WriteText(path, "old content");
    // With read and execute only, the existing file stays readable but no entry can be created or
    // renamed in the folder, so creating the temporary fails.
    std::filesystem::permissions(folder.Path(),
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    EXPECT_FALSE(WriteFileAtomically(path, Bytes("new content")));
    // Write permission is restored before the checks so that TempFolder can delete its contents
    // afterwards.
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
    // The limit is inclusive: the 10-byte file reads with a limit of 10 or 100 but not with 9 or
    // 0.
    const Case cases[] = {{10, true}, {100, true}, {9, false}, {0, false}};
    for (const auto& c : cases) {
        const auto bytes = ReadWholeFile(path, c.maxBytes);
        EXPECT_EQ(bytes.has_value(), c.readable) << c.maxBytes;
        if (bytes) {
            EXPECT_EQ(*bytes, Bytes("0123456789"));
        }
    }
    WriteText(folder / "empty", "");
    // An empty file fits a limit of 0 and reads as an empty vector, not as nullopt.
    EXPECT_EQ(ReadWholeFile(folder / "empty", 0), std::vector<uint8_t>());
    EXPECT_FALSE(ReadWholeFile(folder / "absent", 100));
    EXPECT_FALSE(ReadWholeFile(folder.Path(), 100)) << "a folder is not a file";
    const auto fifo = folder / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening a fifo that has no writer could block; ReadWholeFile must instead return nullopt
    // without waiting.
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
    // A path that runs through a regular file cannot be created, so the call fails.
    EXPECT_FALSE(CreatePrivateFolders(folder / "file" / "sub"));
}

} // namespace
