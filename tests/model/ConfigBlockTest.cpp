/*
 * Tests the byte layout of ConfigBlock. The expected layout is a 32-byte file header, a 32-byte
 * table header, then 2048 records of 16 bytes, 512 per profile. 64 + 2048 × 16 = 32832 bytes,
 * which is also the file total with no macros or text. The cases cover the empty configuration's
 * exact headers, its preset tags in profile 0, little-endian record fields, a lossless
 * Parse/Serialize round trip, refusal of a short buffer, and file totals that must fit 32 bits.
 */
#include "model/ConfigBlock.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace keyvane::model {
namespace {

std::vector<std::uint8_t> Serialized(const ConfigBlock& block)
{
    // Serialize needs a span of exactly kConfigBlockSize bytes.
    std::vector<std::uint8_t> bytes(kConfigBlockSize);
    block.Serialize(std::span(bytes).first<kConfigBlockSize>());
    return bytes;
}

TEST(ConfigBlockTest, EmptyConfigHeadersAreByteExact)
{
    const std::vector<std::uint8_t> bytes = Serialized(NewEmptyConfig());
    // Expected header bytes are only compared, so any change to NewEmptyConfig's headers must be
    // reflected here.
    const std::array<std::uint8_t, 32> fileHeader{0x46, 0x44, 0x20, 0x00, 0x03, 0x00, 0x01, 0x00, 0x40, 0x80, 0x00,
                                                  0x00, 0x00, 0x08, 0x00, 0x00, 0,    0,    0,    0,    0,    0,
                                                  0,    0,    0,    0,    0,    0,    0,    0,    0,    0x76};
    const std::array<std::uint8_t, 32> tableHeader{0x4B, 0x48, 0x20, 0x00, 0x20, 0x80, 0x00, 0x00, 0x04, 0x00, 0x00,
                                                   0x02, 0x00, 0x00, 0x00, 0x00, 0x45, 0x0C, 0x72, 0x76, 0x4F, 0x1C,
                                                   0x0E, 0x00, 0,    0,    0,    0,    0,    0,    0,    0};
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 32),
              std::vector<std::uint8_t>(fileHeader.begin(), fileHeader.end()));
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 32, bytes.begin() + 64),
              std::vector<std::uint8_t>(tableHeader.begin(), tableHeader.end()));
}

TEST(ConfigBlockTest, EmptyConfigHoldsOnlyTheGKeyTagsOfProfileZero)
{
    const ConfigBlock block = NewEmptyConfig();
    for (std::size_t r = 0; r < kRecordCount; ++r) {
        KeyAssignment expected;
        // Records 256–264 get tags 0x0301 to 0x0309 and records 265–273 get 0x1301 to 0x1309;
        // record 273 gets 0x1301 + 8 = 0x1309. Every other record must equal a default
        // KeyAssignment.
        if (r >= 256 && r < 265)
            expected.aux = static_cast<std::uint16_t>(0x0301 + (r - 256));
        else if (r >= 265 && r < 274)
            expected.aux = static_cast<std::uint16_t>(0x1301 + (r - 265));
        EXPECT_EQ(block.records[r], expected) << "record " << r;
    }
    // The tags land at byte 2 of their records.
    const std::vector<std::uint8_t> bytes = Serialized(block);
    // 64 skips both headers, and each record takes 16 bytes. The tag sits low byte first in bytes
    // 2–3, so 0x0301 reads 01 03.
    EXPECT_EQ(bytes[64 + 256 * 16 + 2], 0x01);
    EXPECT_EQ(bytes[64 + 256 * 16 + 3], 0x03);
    EXPECT_EQ(bytes[64 + 273 * 16 + 2], 0x09);
    EXPECT_EQ(bytes[64 + 273 * 16 + 3], 0x13);
}

TEST(ConfigBlockTest, RecordFieldsAreLittleEndianAtTheirOffsets)
{
    ConfigBlock block;
    // Field order is kind, aux, value, light, then a fifth 32-bit field.
    block.records[RecordIndex(2, 30)] = {0x0102, 0x0304, 0x08070605, 1, 0x0C0B0A09};
    const std::vector<std::uint8_t> bytes = Serialized(block);
    // Record 30 of profile 2 has index 2 × 512 + 30 = 1054, so it starts at byte 64 + 1054 × 16 =
    // 16928.
    const std::size_t at = 64 + (2 * 512 + 30) * 16;
    // Each field is written low byte first: two bytes for each 16-bit field, four for each 32-bit
    // field, so light's 1 becomes 01 00 00 00.
    const std::vector<std::uint8_t> expected{0x02, 0x01, 0x04, 0x03, 0x05, 0x06, 0x07, 0x08,
                                             0x01, 0x00, 0x00, 0x00, 0x09, 0x0A, 0x0B, 0x0C};
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + at, bytes.begin() + at + 16), expected);
}

TEST(ConfigBlockTest, ParseKeepsEveryByte)
{
    std::vector<std::uint8_t> bytes(kConfigBlockSize);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
    const auto block = ConfigBlock::Parse(bytes);
    ASSERT_TRUE(block);
    EXPECT_EQ(Serialized(*block), bytes);
}

TEST(ConfigBlockTest, ParseRefusesAShortBuffer)
{
    const std::vector<std::uint8_t> bytes(kConfigBlockSize - 1);
    EXPECT_FALSE(ConfigBlock::Parse(bytes));
}

TEST(ConfigBlockTest, FileHeaderTotalsAndChecksum)
{
    struct Case {
        std::uint64_t macros;
        std::uint64_t text;
        std::uint32_t total;
    };
    // The total is 32832, plus 32512 per macro, plus the text bytes. For 2 macros and 36 text
    // bytes that is 32832 + 65024 + 36 = 97892.
    for (const Case& c : {Case{0, 0, 32832}, Case{2, 36, 32832 + 2 * 32512 + 36}, Case{100, 2, 32832 + 3251200 + 2}}) {
        ConfigBlock block;
        ASSERT_TRUE(block.RewriteFileHeader(c.macros, c.text));
        const FileHeader header = ParseFileHeader(block.fileHeader);
        EXPECT_EQ(header.totalSize, c.total);
        EXPECT_EQ(header.macroCount, c.macros);
        EXPECT_EQ(header.textSize, c.text);
        EXPECT_EQ(header.recordCount, 2048);
        EXPECT_EQ(header.flag, 0);
        EXPECT_EQ(header.checksum, FileHeaderChecksum(block.fileHeader));
    }
}

TEST(ConfigBlockTest, SizesBeyondThirtyTwoBitsAreRefused)
{
    ConfigBlock block = NewEmptyConfig();
    const auto before = block.fileHeader;
    // Both rewrites are refused, and a refused rewrite leaves the header as it was.
    EXPECT_FALSE(block.RewriteFileHeader(0, 0xFFFFFFFFULL));
    EXPECT_FALSE(block.RewriteFileHeader(70000, 0));
    EXPECT_EQ(block.fileHeader, before);
    // FileTotalSize gives no value once kConfigBlockSize plus the text passes 0xFFFFFFFF; one byte
    // less gives exactly 0xFFFFFFFF.
    EXPECT_FALSE(FileTotalSize(0, 0xFFFFFFFFULL - kConfigBlockSize + 1));
    EXPECT_EQ(FileTotalSize(0, 0xFFFFFFFFULL - kConfigBlockSize), 0xFFFFFFFFU);
}

} // namespace
} // namespace keyvane::model
