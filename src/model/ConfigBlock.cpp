/*
 * Reads and builds the two 32-byte headers of the assignment block and converts the whole block to
 * and from its stored bytes, with every multi-byte field little-endian. FileTotalSize does the
 * size arithmetic; MakeFileHeader uses it to fill every header field and the checksum, and
 * RewriteFileHeader installs that result only when it succeeds. Parse and Serialize copy both
 * headers byte for byte and hand each record slice to KeyAssignment. NewEmptyConfig combines both
 * header makers with the G-key tags of profile 0.
 */
#include "model/ConfigBlock.h"

#include "model/ByteOrder.h"
#include "model/KeyCatalogue.h"

#include <algorithm>
#include <limits>

namespace keyvane::model {

// Fields sit at fixed offsets: 16-bit at 0, 2, 4, 6, 12 and 14, 32-bit at 8 and 16, single bytes
// at 30 and 31; bytes 20-29 are not read.
FileHeader ParseFileHeader(std::span<const std::uint8_t, kFileHeaderSize> bytes)
{
    const std::uint8_t* p = bytes.data();
    FileHeader header;
    header.magic = LoadLe16(p);
    header.headerSize = LoadLe16(p + 2);
    header.version = LoadLe16(p + 4);
    header.one = LoadLe16(p + 6);
    header.totalSize = LoadLe32(p + 8);
    header.recordCount = LoadLe16(p + 12);
    header.macroCount = LoadLe16(p + 14);
    header.textSize = LoadLe32(p + 16);
    header.flag = p[30];
    header.checksum = p[31];
    return header;
}

std::uint8_t FileHeaderChecksum(std::span<const std::uint8_t, kFileHeaderSize> bytes)
{
    // Summing in an unsigned cannot overflow (at most 31 x 255 = 7905), and the final narrowing
    // keeps the low byte: 31 bytes of 0x10 sum to 496 = 0x1F0, giving 0xF0.
    unsigned sum = 0;
    // Byte 31 is excluded so the sum can be taken on a header that already holds its checksum.
    for (std::size_t i = 0; i < kFileHeaderSize - 1; ++i)
        sum += bytes[i];
    return static_cast<std::uint8_t>(sum);
}

std::optional<std::uint32_t> FileTotalSize(std::uint64_t macroCount, std::uint64_t textSize)
{
    constexpr std::uint64_t kLimit = std::numeric_limits<std::uint32_t>::max();
    // Bounding both inputs to 32 bits first keeps the 64-bit product and sum from overflowing.
    if (macroCount > kLimit || textSize > kLimit)
        return std::nullopt;
    // Example: 2 macros and 100 text bytes give 32832 + 65024 + 100 = 97956.
    const std::uint64_t total = kConfigBlockSize + macroCount * kMacroRecordBytes + textSize;
    if (total > kLimit)
        return std::nullopt;
    return static_cast<std::uint32_t>(total);
}

std::optional<std::array<std::uint8_t, kFileHeaderSize>> MakeFileHeader(std::uint64_t macroCount,
                                                                        std::uint64_t textSize)
{
    const auto total = FileTotalSize(macroCount, textSize);
    // The 16-bit check is still needed: FileTotalSize accepts up to about 132000 macros, but the
    // count is stored in 16 bits at offset 14.
    if (!total || macroCount > std::numeric_limits<std::uint16_t>::max())
        return std::nullopt;
    // Value-initialised, so the checksum sees zero in every byte not written below.
    std::array<std::uint8_t, kFileHeaderSize> bytes{};
    std::uint8_t* p = bytes.data();
    StoreLe16(p, kFileHeaderMagic);
    StoreLe16(p + 2, static_cast<std::uint16_t>(kFileHeaderSize));
    StoreLe16(p + 4, kFileFormatVersion);
    StoreLe16(p + 6, 1);
    StoreLe32(p + 8, *total);
    StoreLe16(p + 12, static_cast<std::uint16_t>(kRecordCount));
    StoreLe16(p + 14, static_cast<std::uint16_t>(macroCount));
    // Cannot truncate, since FileTotalSize already rejected a textSize above 32 bits.
    StoreLe32(p + 16, static_cast<std::uint32_t>(textSize));
    // Bytes 20-29 are zero, byte 30 (a flag with no known meaning) is always written as 0.
    bytes[31] = FileHeaderChecksum(bytes);
    return bytes;
}

std::array<std::uint8_t, kTableHeaderSize> MakeTableHeader()
{
    std::array<std::uint8_t, kTableHeaderSize> bytes{};
    std::uint8_t* p = bytes.data();
    StoreLe16(p, kTableHeaderMagic);
    StoreLe16(p + 2, static_cast<std::uint16_t>(kTableHeaderSize));
    // The table header plus all records, without the file header: 32 + 32768 = 32800.
    StoreLe32(p + 4, static_cast<std::uint32_t>(kTableHeaderSize + kRecordCount * KeyAssignment::kSize));
    StoreLe16(p + 8, static_cast<std::uint16_t>(kProfileBlocks));
    StoreLe16(p + 10, static_cast<std::uint16_t>(kRecordsPerProfile));
    // Vendor 0x0C45 and product 0x7672 of the keyboard, then a fixed word nothing reads.
    constexpr std::array<std::uint8_t, 8> kIdentity{0x45, 0x0C, 0x72, 0x76, 0x4F, 0x1C, 0x0E, 0x00};
    // Fills bytes 16-23; bytes 12-15 and 24-31 stay zero.
    std::copy(kIdentity.begin(), kIdentity.end(), bytes.begin() + 16);
    return bytes;
}

bool ConfigBlock::RewriteFileHeader(std::uint64_t macroCount, std::uint64_t textSize)
{
    const auto header = MakeFileHeader(macroCount, textSize);
    if (!header)
        return false;
    fileHeader = *header;
    return true;
}

void ConfigBlock::Serialize(std::span<std::uint8_t, kConfigBlockSize> out) const
{
    std::copy(fileHeader.begin(), fileHeader.end(), out.begin());
    std::copy(tableHeader.begin(), tableHeader.end(), out.begin() + kFileHeaderSize);
    for (std::size_t r = 0; r < kRecordCount; ++r)
        records[r].WriteTo(out.subspan(kRecordsOffset + r * KeyAssignment::kSize).first<KeyAssignment::kSize>());
}

std::optional<ConfigBlock> ConfigBlock::Parse(std::span<const std::uint8_t> bytes)
{
    // Longer input is accepted; bytes past the block are ignored here.
    if (bytes.size() < kConfigBlockSize)
        return std::nullopt;
    ConfigBlock block;
    std::copy_n(bytes.begin(), kFileHeaderSize, block.fileHeader.begin());
    std::copy_n(bytes.begin() + kFileHeaderSize, kTableHeaderSize, block.tableHeader.begin());
    for (std::size_t r = 0; r < kRecordCount; ++r)
        block.records[r] = KeyAssignment::ReadFrom(
            bytes.subspan(kRecordsOffset + r * KeyAssignment::kSize).first<KeyAssignment::kSize>());
    return block;
}

ConfigBlock NewEmptyConfig()
{
    ConfigBlock block;
    // Cannot fail, since zero macros and zero text give 32832, so the result is not checked.
    block.RewriteFileHeader(0, 0);
    block.tableHeader = MakeTableHeader();
    // Only profile 0's records get tags; the G-key slots of the other profile blocks stay zero.
    for (unsigned bank = 0; bank < kGKeyBanks; ++bank)
        for (unsigned g = 0; g < kGKeysPerBank; ++g)
            block.records[RecordIndex(0, GKeySlot(g, bank))].aux = GKeyTag(g, bank);
    return block;
}

} // namespace keyvane::model
