#pragma once

// The block that holds the assignment table of all profiles, laid out as it heads a profile file:
//   0      32 bytes  file header (sizes of the file it heads, checksum)
//   32     32 bytes  table header (fixed content)
//   64  32768 bytes  2048 KeyAssignment records, 512 per profile block, profile 0 first

#include "device/DeviceInfo.h"

#include "model/KeyAssignment.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace keyvane::model {

using device::kProfileCount; // on-board profiles of the keyboard
inline constexpr std::size_t kProfileBlocks = 4;       // blocks in the table; the fourth is never addressed
inline constexpr std::size_t kRecordsPerProfile = 512; // slots 0-255 catalogue, 256-273 G-keys, rest unused
inline constexpr std::size_t kRecordCount = kProfileBlocks * kRecordsPerProfile;

inline constexpr std::size_t kFileHeaderSize = 32;
inline constexpr std::size_t kTableHeaderSize = 32;
inline constexpr std::size_t kRecordsOffset = kFileHeaderSize + kTableHeaderSize;
inline constexpr std::size_t kConfigBlockSize = kRecordsOffset + kRecordCount * KeyAssignment::kSize; // 32 832

inline constexpr std::uint16_t kFileHeaderMagic = 0x4446; // "FD"
inline constexpr std::uint16_t kFileFormatVersion = 3;
inline constexpr std::uint16_t kTableHeaderMagic = 0x484B; // "KH"
// Size of one macro record in files and in the library (defined by the macro model; repeated here so that the
// header arithmetic does not depend on it).
inline constexpr std::uint32_t kMacroRecordBytes = 32512;

// Record index of (profile, slot); the caller checks the range with IsRecordAddress.
constexpr std::size_t RecordIndex(std::size_t profile, std::size_t slot)
{
    return profile * kRecordsPerProfile + slot;
}
constexpr bool IsRecordAddress(int profile, int slot)
{
    return profile >= 0 && static_cast<std::size_t>(profile) < kProfileBlocks && slot >= 0 &&
           static_cast<std::size_t>(slot) < kRecordsPerProfile;
}

// The fields of a file header as read (no field is checked here).
struct FileHeader {
    std::uint16_t magic = 0;
    std::uint16_t headerSize = 0;
    std::uint16_t version = 0;
    std::uint16_t one = 0;
    std::uint32_t totalSize = 0;
    std::uint16_t recordCount = 0;
    std::uint16_t macroCount = 0;
    std::uint32_t textSize = 0;
    std::uint8_t flag = 0;
    std::uint8_t checksum = 0;
};

FileHeader ParseFileHeader(std::span<const std::uint8_t, kFileHeaderSize> bytes);
// Sum of bytes 0-30 modulo 256 (the value byte 31 must hold).
std::uint8_t FileHeaderChecksum(std::span<const std::uint8_t, kFileHeaderSize> bytes);
// 32 832 + macroCount x 32 512 + textSize, or nullopt when it does not fit the header's 32-bit field.
std::optional<std::uint32_t> FileTotalSize(std::uint64_t macroCount, std::uint64_t textSize);
// The file header of a file with this many macros and text bytes (flag 0, checksum set); nullopt when the total
// size does not fit 32 bits or the count does not fit 16 bits.
std::optional<std::array<std::uint8_t, kFileHeaderSize>> MakeFileHeader(std::uint64_t macroCount,
                                                                        std::uint64_t textSize);
// The fixed table header written into every new block.
std::array<std::uint8_t, kTableHeaderSize> MakeTableHeader();

class ConfigBlock {
public:
    // All 32 832 bytes zero (headers included).
    ConfigBlock() = default;

    std::array<std::uint8_t, kFileHeaderSize> fileHeader{};
    std::array<std::uint8_t, kTableHeaderSize> tableHeader{};
    std::array<KeyAssignment, kRecordCount> records{};

    // Rewrites the file header for a file with this many macros and text bytes. False (header unchanged) when
    // the sizes do not fit the header.
    bool RewriteFileHeader(std::uint64_t macroCount, std::uint64_t textSize);

    // The 32 832 bytes as stored in files.
    void Serialize(std::span<std::uint8_t, kConfigBlockSize> out) const;
    // The block from the first 32 832 bytes of `bytes`; nullopt when there are fewer. Nothing is checked: the
    // headers are kept as read and every record value is accepted.
    static std::optional<ConfigBlock> Parse(std::span<const std::uint8_t> bytes);

    friend bool operator==(const ConfigBlock&, const ConfigBlock&) = default;
};

// A block for no macros and no texts: fixed table header, all records zero except the G-key tags written into
// slots 256-273 of profile 0 (0x0301-0x0309, then 0x1301-0x1309).
ConfigBlock NewEmptyConfig();

} // namespace keyvane::model
