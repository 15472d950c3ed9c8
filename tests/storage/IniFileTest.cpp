/*
 * Tests IniFile, which reads and edits INI files by profile-string rules: GetString and GetInt
 * look values up by section and key with trimmed, case-insensitive names, while WriteString and
 * RemoveSection change only the lines concerned and replace the file as a whole. The cases fix the
 * parsing rules, including first match wins, quote stripping, comments and malformed headers. They
 * also fix truncation in UTF-16 units and keep UTF-8, UTF-8 with BOM and UTF-16LE files in their
 * encoding. Writes must refuse names and values that would change the file's structure, tolerate
 * malformed bytes, respect a size limit and lose no update between threads.
 */
#include "storage/IniFile.h"

#include <climits>
#include <thread>

#include <gtest/gtest.h>

#include "storage/TempFolder.h"

using namespace keyvane::storage;

namespace {

// Every test gets a fresh TempFolder, and Fixture writes the given content under a name in it and
// returns the path; calling Fixture again with the same name overwrites the file, which lets loops
// restart each case from identical bytes.
class IniFileTest : public ::testing::Test {
protected:
    std::filesystem::path Fixture(std::string_view content, std::string_view name = "test.ini")
    {
        const auto path = m_folder / name;
        WriteText(path, content);
        return path;
    }

    TempFolder m_folder;
};

// CRLF sample in which nearly every line triggers one lookup rule, for example "Hello" and "hello"
// in [Text], and "[TEXT]" repeating that section later.
constexpr std::string_view kSample = "; settings written by hand\r\n"
                                     "orphan=before any section\r\n"
                                     "[Text]\r\n"
                                     "Hello = Hello, world \r\n"
                                     "quoted=\"  padded  \"\r\n"
                                     "half=\"open\r\n"
                                     "equation=a=b\r\n"
                                     "empty=\r\n"
                                     ";hidden=commented out\r\n"
                                     "no equals sign here\r\n"
                                     "hello=second copy\r\n"
                                     "[ Spaced ]\r\n"
                                     "k=spaced section\r\n"
                                     "[TEXT]\r\n"
                                     "late=in the second copy of the section\r\n"
                                     "[Broken\r\n"
                                     "k=after a header without bracket\r\n";

TEST_F(IniFileTest, ReadsFollowProfileStringRules)
{
    const IniFile ini(Fixture(kSample));
    struct Case {
        const char* why;
        std::string_view section;
        std::string_view key;
        std::string_view expected;
    };
    // An expected value of "<default>" means the lookup must fail and return the default passed
    // below.
    const Case cases[] = {
        {"blanks around key and value are trimmed", "Text", "Hello", "Hello, world"},
        {"section and key names ignore case; the first key wins", "tExT", "HELLO", "Hello, world"},
        {"matching double quotes are removed, blanks inside kept", "Text", "quoted", "  padded  "},
        {"a lone quote stays", "Text", "half", "\"open"},
        {"the value runs from the first '='", "Text", "equation", "a=b"},
        {"an empty value is not the default", "Text", "empty", ""},
        {"comment lines are ignored", "Text", "hidden", "<default>"},
        {"keys before any section belong to none", "", "orphan", "<default>"},
        {"only the first of two equal sections counts", "Text", "late", "<default>"},
        {"blanks inside the brackets are trimmed", "Spaced", "k", "spaced section"},
        {"a header without ']' still opens a section", "Broken", "k", "after a header without bracket"},
        {"missing key", "Text", "absent", "<default>"},
        {"missing section", "Absent", "Hello", "<default>"},
        {"requested names are trimmed too", " Text ", " Hello ", "Hello, world"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ini.GetString(c.section, c.key, "<default>"), c.expected) << c.why;
    }
}

// maxUnits counts UTF-16 code units: "ab" takes 2, the emoji 2 and "c" 1, so 5 in all; a limit of
// 4 fits the pair exactly but drops "c", and 259 is larger than the whole value.
TEST_F(IniFileTest, ReadsAtMostTheGivenNumberOfUtf16Units)
{
    // "ab" + U+1F600 (a surrogate pair) + "c"
    const IniFile ini(Fixture("[S]\nk=ab\xF0\x9F\x98\x80"
                              "c\n"));
    struct Case {
        std::size_t maxUnits;
        std::string_view expected;
    };
    const Case cases[] = {
        {0, ""},
        {2, "ab"},
        {3, "ab"}, // the pair would be split: it is left out whole
        {4, "ab\xF0\x9F\x98\x80"},
        {259, "ab\xF0\x9F\x98\x80"
              "c"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ini.GetString("S", "k", "", c.maxUnits), c.expected) << c.maxUnits;
    }
    // The default "defaultdefault" is 14 units, and a limit of 7 leaves "default".
    EXPECT_EQ(ini.GetString("S", "missing", "defaultdefault", 7), "default") << "the default is cut as well";
}

TEST_F(IniFileTest, GetIntTakesTheLeadingDecimalNumber)
{
    // "word" has no leading digits and yields 0, while "empty" returns the default -1, so an empty
    // value differs from a non-numeric one; "huge" overflows int and is expected to clamp to
    // INT_MAX.
    const IniFile ini(Fixture("[N]\nplain=42\ntrailing=12px\nnegative=-5\nword=abc\nempty=\n"
                              "padded=  7  \nhuge=99999999999999999999\n"));
    struct Case {
        std::string_view key;
        int expected;
    };
    const Case cases[] = {
        {"plain", 42}, {"trailing", 12}, {"negative", -5},  {"word", 0},
        {"empty", -1}, {"padded", 7},    {"huge", INT_MAX}, {"missing", -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ini.GetInt("N", c.key, -1), c.expected) << c.key;
    }
}

TEST_F(IniFileTest, ReadingCreatesNothing)
{
    const auto path = m_folder / "absent.ini";
    const IniFile ini(path);
    EXPECT_EQ(ini.GetString("S", "k", "fallback"), "fallback");
    EXPECT_EQ(ini.GetInt("S", "k", 3), 3);
    EXPECT_FALSE(std::filesystem::exists(path));
    // Removing what is not there does not create the file either.
    IniFile writable(path);
    // A nullopt value asks for the key to be removed; with no file there is nothing to remove, and
    // the call still reports success.
    EXPECT_TRUE(writable.WriteString("S", "k", std::nullopt));
    EXPECT_TRUE(writable.RemoveSection("S"));
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(IniFileTest, WritesChangeOnlyTheirOwnLines)
{
    // The last line "z=3" has no line break, "X=duplicate" repeats "x" in another case, and a
    // comment and a blank line sit between the sections.
    constexpr std::string_view kBefore = "; comment\r\n"
                                         "[A]\r\n"
                                         "x = 1\r\n"
                                         "  y=2 ; kept\r\n"
                                         "X=duplicate\r\n"
                                         "\r\n"
                                         "; about B\r\n"
                                         "[B]\r\n"
                                         "z=3";
    struct Case {
        const char* why;
        std::string_view section;
        std::string_view key;
        std::optional<std::string_view> value;
        std::string_view after;
    };
    // In the first case, section "a" and key "X" match "[A]" and "x = 1" case-insensitively, and
    // that line becomes "x = 9" while keeping its lowercase spelling.
    const Case cases[] = {
        {"a value is replaced in place, the first of two equal keys, blanks after '=' kept", "a", "X", "9",
         "; comment\r\n[A]\r\nx = 9\r\n  y=2 ; kept\r\nX=duplicate\r\n\r\n; about B\r\n[B]\r\nz=3"},
        {"a new key goes after the section's last key, with the file's CRLF", "A", "w", "new",
         "; comment\r\n[A]\r\nx = 1\r\n  y=2 ; kept\r\nX=duplicate\r\nw=new\r\n\r\n; about B\r\n[B]\r\nz=3"},
        {"a new key after a last line without line break", "B", "n", "4",
         "; comment\r\n[A]\r\nx = 1\r\n  y=2 ; kept\r\nX=duplicate\r\n\r\n; about B\r\n[B]\r\nz=3\r\nn=4\r\n"},
        {"a new section is appended at the end", "C", "k", "v",
         "; comment\r\n[A]\r\nx = 1\r\n  y=2 ; kept\r\nX=duplicate\r\n\r\n; about B\r\n[B]\r\nz=3\r\n[C]\r\nk=v\r\n"},
        {"removing a key removes its line only", "A", "y", std::nullopt,
         "; comment\r\n[A]\r\nx = 1\r\nX=duplicate\r\n\r\n; about B\r\n[B]\r\nz=3"},
        {"removing the last key of the file", "B", "z", std::nullopt,
         "; comment\r\n[A]\r\nx = 1\r\n  y=2 ; kept\r\nX=duplicate\r\n\r\n; about B\r\n[B]\r\n"},
    };
    // Each case starts from a fresh copy of kBefore, because Fixture rewrites the same file.
    for (const auto& c : cases) {
        IniFile ini(Fixture(kBefore));
        EXPECT_TRUE(ini.WriteString(c.section, c.key, c.value)) << c.why;
        EXPECT_EQ(ReadText(ini.Path()), c.after) << c.why;
    }
}

TEST_F(IniFileTest, RemoveSectionTakesHeaderAndLinesUpToTheNextSection)
{
    // Removing "b" takes "[B]", "b=2" and "; note" up to "[C]"; the blank line before "[B]" stays
    // with "[A]", and the later "[b]" is untouched.
    IniFile ini(Fixture("[A]\na=1\n\n[B]\nb=2\n; note\n[C]\nc=3\n[b]\nsecond=copy\n"));
    EXPECT_TRUE(ini.RemoveSection("b"));
    EXPECT_EQ(ReadText(ini.Path()), "[A]\na=1\n\n[C]\nc=3\n[b]\nsecond=copy\n");
    // The second copy now is the first one and becomes visible.
    EXPECT_EQ(ini.GetString("B", "second", ""), "copy");
}

TEST_F(IniFileTest, NewFileIsUtf8WithoutBomAndLf)
{
    // A file that does not exist yet is created with LF endings and no BOM, and names are written
    // as given.
    IniFile ini(m_folder / "new.ini");
    EXPECT_TRUE(ini.WriteString("KEYCOLOR", "DengCheck", "1"));
    EXPECT_TRUE(ini.WriteString("PROFILES", "\xE5\xBB\xB6\xE8\xBF\x9F", "0"));
    EXPECT_EQ(ReadText(ini.Path()), "[KEYCOLOR]\nDengCheck=1\n[PROFILES]\n\xE5\xBB\xB6\xE8\xBF\x9F=0\n");
    // The lowercase section name still finds "[PROFILES]".
    EXPECT_EQ(ini.GetString("profiles", "\xE5\xBB\xB6\xE8\xBF\x9F", ""), "0");
}

TEST_F(IniFileTest, Utf8BomFileIsReadAndKeepsItsBom)
{
    // The BOM is skipped when reading and stays at the start of the rewritten file, while the new
    // key gets the file's LF ending.
    IniFile ini(Fixture("\xEF\xBB\xBF[S]\nk=\xC3\xA9t\xC3\xA9\n"));
    EXPECT_EQ(ini.GetString("S", "k", ""), "\xC3\xA9t\xC3\xA9");
    EXPECT_TRUE(ini.WriteString("S", "n", "1"));
    EXPECT_EQ(ReadText(ini.Path()), "\xEF\xBB\xBF[S]\nk=\xC3\xA9t\xC3\xA9\nn=1\n");
}

TEST_F(IniFileTest, Utf16FileIsReadAndRewrittenAsUtf16)
{
    const auto path = m_folder / "lang.ini";
    // The file is UTF-16LE with a BOM and CRLF endings; GetString returns the values as UTF-8.
    WriteBytes(path, Utf16LeWithBom(u"[TEXT]\r\nOK=\u786E\u5B9A\r\nSMILE=\U0001F600\r\n"));
    IniFile ini(path);
    EXPECT_EQ(ini.GetString("text", "ok", ""), "\xE7\xA1\xAE\xE5\xAE\x9A");
    // The emoji needs two units, so a limit of 1 returns nothing rather than half a pair.
    EXPECT_EQ(ini.GetString("TEXT", "SMILE", "", 1), "") << "a pair is never split";

    EXPECT_TRUE(ini.WriteString("TEXT", "OK", "\xC3\xB1"));
    EXPECT_TRUE(ini.WriteString("MODE", "1", "x"));
    // The rewritten file stays UTF-16LE with its BOM and CRLF endings: the new UTF-8 value is
    // converted back, and the new section is appended in the same form.
    EXPECT_EQ(ReadBytes(path), Utf16LeWithBom(u"[TEXT]\r\nOK=\u00F1\r\nSMILE=\U0001F600\r\n[MODE]\r\n1=x\r\n"));
}

TEST_F(IniFileTest, NamesAndValuesThatWouldBreakTheFileAreRefused)
{
    constexpr std::string_view kBefore = "[S]\nk=v\n";
    struct Case {
        const char* why;
        std::string_view section;
        std::string_view key;
        std::string_view value;
    };
    // If any of these writes went through, the text would read back differently or change another
    // entry, so each write must fail and leave the file byte for byte unchanged.
    const Case cases[] = {
        {"']' ends the header early", "a]b", "k", "v"},
        {"'=' in a section name", "a=b", "k", "v"},
        {"line break in a section name", "a\nb", "k", "v"},
        {"'=' in a key ends the key early", "S", "a=b", "v"},
        {"']' in a key", "S", "a]", "v"},
        {"a key starting with '[' reads back as a header", "S", " [x", "v"},
        {"a key starting with ';' reads back as a comment", "S", ";x", "v"},
        {"LF in a key", "S", "k\n", "v"},
        {"CR in a key", "S", "k\r", "v"},
        {"LF in a value starts a new line", "S", "k", "v\n[Other]"},
        {"CR in a value", "S", "k", "v\r"},
    };
    for (const auto& c : cases) {
        IniFile ini(Fixture(kBefore));
        EXPECT_FALSE(ini.WriteString(c.section, c.key, c.value)) << c.why;
        EXPECT_EQ(ReadText(ini.Path()), kBefore) << c.why;
    }
    IniFile ini(Fixture(kBefore));
    // RemoveSection refuses a name with ']' just as WriteString does, and leaves the file
    // unchanged.
    EXPECT_FALSE(ini.RemoveSection("S]"));
    EXPECT_EQ(ReadText(ini.Path()), kBefore);
}

TEST_F(IniFileTest, MalformedFilesReadWithoutCrashAndStayWritable)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        std::string_view expectedK; // value of [S] k before the write
    };
    // Appending one byte makes the UTF-16 byte count odd, so the last byte cannot form a whole
    // unit.
    std::vector<uint8_t> oddUtf16 = Utf16LeWithBom(u"[S]\nk=v\nx=y");
    oddUtf16.push_back(0x41);
    std::vector<uint8_t> loneSurrogate = Utf16LeWithBom(u"[S]\nk=a");
    loneSurrogate.insert(loneSurrogate.end(), {0x3D, 0xD8}); // high surrogate without its low half
    std::vector<uint8_t> withNul = Bytes("[S]\nk=a");
    withNul.push_back(0);
    withNul.push_back('b');
    // The value of "long" is 1 << 20 = 1 MiB on one line.
    std::string hugeLine = "[S]\nk=v\nlong=";
    hugeLine.append(1 << 20, 'x');
    const Case cases[] = {
        {"UTF-16 with an odd byte count", oddUtf16, "v"},
        {"UTF-16 with an unpaired surrogate", loneSurrogate, "a\xEF\xBF\xBD"},
        {"invalid UTF-8 in the value", Bytes("[S]\nk=\xE5\xAE\n"), "\xEF\xBF\xBD"},
        {"NUL inside a value", withNul, std::string_view("a\0b", 3)},
        {"header without ']' at the end of the file", Bytes("[S]\nk=v\n[T"), "v"},
        {"only a UTF-16 byte order mark", {0xFF, 0xFE}, ""},
        {"byte order mark and one more byte", {0xFF, 0xFE, 0x5B}, ""},
        {"only a UTF-8 byte order mark", {0xEF, 0xBB, 0xBF}, ""},
        {"one huge line", Bytes(hugeLine), "v"},
    };
    for (const auto& c : cases) {
        const auto path = m_folder / "malformed.ini";
        WriteBytes(path, c.bytes);
        IniFile ini(path);
        EXPECT_EQ(ini.GetString("S", "k", ""), c.expectedK) << c.name;
        // No case defines [T] k, so every case must return the default, including the one with an
        // unclosed "[T" at the end.
        EXPECT_EQ(ini.GetString("T", "k", "d"), "d") << c.name;
        EXPECT_TRUE(ini.WriteString("New", "key", "value")) << c.name;
        EXPECT_EQ(ini.GetString("New", "key", ""), "value") << c.name;
        EXPECT_EQ(ini.GetString("S", "k", ""), c.expectedK) << c.name << " (after the write)";
        const std::vector<uint8_t> after = ReadBytes(path);
        // A write only adds text, so the file must not shrink.
        ASSERT_GE(after.size(), c.bytes.size()) << c.name;
        // Odd-sized files that start with 0xFF are skipped here, because their stray last byte
        // stays last and the old bytes then no longer form a prefix of the new file; for every
        // other file the old bytes must stay as a prefix.
        if (c.bytes.size() % 2 == 0 || c.bytes[0] != 0xFF) {
            EXPECT_TRUE(std::equal(c.bytes.begin(), c.bytes.end(), after.begin())) << c.name << ": old bytes kept";
        }
    }
}

// The odd byte stays at the very end, and the new CRLF line is inserted before it, so the UTF-16
// units stay on even offsets.
TEST_F(IniFileTest, OddTrailingByteOfUtf16StaysLastAndNewTextStaysAligned)
{
    std::vector<uint8_t> bytes = Utf16LeWithBom(u"[S]\r\nk=v");
    bytes.push_back(0x41);
    const auto path = m_folder / "odd.ini";
    WriteBytes(path, bytes);
    IniFile ini(path);
    EXPECT_TRUE(ini.WriteString("S", "n", "1"));
    std::vector<uint8_t> expected = Utf16LeWithBom(u"[S]\r\nk=v\r\nn=1\r\n");
    expected.push_back(0x41);
    EXPECT_EQ(ReadBytes(path), expected);
}

TEST_F(IniFileTest, FileAboveTheSizeLimitReadsAsMissingAndIsNotReplaced)
{
    std::string content = "[S]\nk=v\n;";
    // The content is 9 bytes ("[S]\nk=v\n;") plus kMaxFileBytes, so it exceeds the limit by 9
    // bytes.
    content.append(IniFile::kMaxFileBytes, 'x');
    IniFile ini(Fixture(content));
    EXPECT_EQ(ini.GetString("S", "k", "d"), "d");
    // A file too large to read is not replaced, so it cannot be overwritten with only the part
    // that was seen; its size must stay the same.
    EXPECT_FALSE(ini.WriteString("S", "k", "w"));
    EXPECT_EQ(std::filesystem::file_size(ini.Path()), content.size());
}

TEST_F(IniFileTest, WriteReplacesTheFileInsteadOfRewritingIt)
{
    const auto path = Fixture("[S]\nk=old\n");
    const auto link = m_folder / "hardlink.ini";
    // The hard link shares the original inode, so if the write put a new file in place under the
    // path, the link keeps naming the old content.
    std::filesystem::create_hard_link(path, link);
    // This stream is opened before the write and keeps reading the inode it opened.
    std::ifstream openBefore(path, std::ios::binary);

    IniFile ini(path);
    EXPECT_TRUE(ini.WriteString("S", "k", "new"));

    EXPECT_EQ(ReadText(path), "[S]\nk=new\n");
    EXPECT_EQ(ReadText(link), "[S]\nk=old\n") << "a hard link still names the old file";
    const std::string seen{std::istreambuf_iterator<char>(openBefore), std::istreambuf_iterator<char>()};
    EXPECT_EQ(seen, "[S]\nk=old\n") << "an open reader still sees the old content";
}

TEST_F(IniFileTest, ConcurrentWritersOfOneProcessLoseNoUpdate)
{
    const auto path = m_folder / "shared.ini";
    constexpr int kPerThread = 25;
    // Each thread uses its own IniFile on the same path and writes 25 distinct keys; if the two
    // read-modify-replace cycles were not kept apart, one could drop the other's keys, so all 50
    // must be present afterwards.
    auto writer = [&](char prefix) {
        IniFile ini(path);
        for (int i = 0; i < kPerThread; ++i) {
            ini.WriteString("S", std::string(1, prefix) + std::to_string(i), "1");
        }
    };
    std::thread a(writer, 'a');
    std::thread b(writer, 'b');
    a.join();
    b.join();
    const IniFile ini(path);
    for (int i = 0; i < kPerThread; ++i) {
        EXPECT_EQ(ini.GetString("S", "a" + std::to_string(i), ""), "1") << i;
        EXPECT_EQ(ini.GetString("S", "b" + std::to_string(i), ""), "1") << i;
    }
}

TEST_F(IniFileTest, WriteIntoMissingFolderFails)
{
    // WriteString does not create missing parent folders, so the write fails and "no" is never
    // created.
    IniFile ini(m_folder / "no" / "such" / "folder.ini");
    EXPECT_FALSE(ini.WriteString("S", "k", "v"));
    EXPECT_FALSE(std::filesystem::exists(m_folder / "no"));
}

} // namespace
