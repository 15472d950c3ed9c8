#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The keyboard's side of the 64-byte request/answer reports on the command interface.
namespace keyvane::emulator {

inline constexpr std::size_t kReportSize = 64;
inline constexpr uint8_t kCommandReportId = 4;
inline constexpr std::size_t kMaxPayload = 56; // bytes 8..63
inline constexpr std::size_t kPayloadOffset = 8;

// Report id of the consumer-control reports when both collections share one node.
inline constexpr uint8_t kSharedConsumerReportId = 3;

enum Command : uint8_t {
    kCmdBegin = 0x01,
    kCmdEnd = 0x02,
    kCmdReadDeviceInfo = 0x03,
    kCmdWriteDeviceInfo = 0x04,
    kCmdReadLighting = 0x05,
    kCmdWriteLighting = 0x06,
    kCmdReadKeyTable = 0x07,
    kCmdWriteKeyTable = 0x08,
    kCmdReadMacroArea = 0x09,
    kCmdWriteMacroArea = 0x0A,
    kCmdReadDefaultKeyTable = 0x0F,
    kCmdWriteKeyColours = 0x11,
};

inline constexpr uint8_t kStatusOk = 0x01;
// A report the keyboard cannot parse: wrong size or report id, wrong checksum, length above 56.
inline constexpr uint8_t kStatusBadReport = 0xFF;
// A well-formed report the keyboard cannot carry out: unknown command, range outside the addressed area.
inline constexpr uint8_t kStatusRejected = 0xFE;

using Report = std::array<uint8_t, kReportSize>;

// Sum of bytes 3..63 as unsigned bytes; stored little-endian in bytes 1..2.
inline uint16_t ReportChecksum(const uint8_t* report)
{
    unsigned sum = 0;
    for (std::size_t i = 3; i < kReportSize; ++i)
        sum += report[i];
    return static_cast<uint16_t>(sum);
}

inline void SealReport(Report& report)
{
    const uint16_t sum = ReportChecksum(report.data());
    report[1] = static_cast<uint8_t>(sum & 0xFF);
    report[2] = static_cast<uint8_t>(sum >> 8);
}

} // namespace keyvane::emulator
