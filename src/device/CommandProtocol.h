#pragma once

#include "device/CommandLink.h"
#include "device/DeviceChannel.h"
#include "device/DeviceInfo.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace keyvane::device {

// Result codes of every command operation; callers treat anything but kResultSuccess as failure.
inline constexpr int kResultSuccess = 1;
inline constexpr int kResultNoDevice = 0;        // not connected, or no answer after every attempt
inline constexpr int kResultWriteFailed = -1;    // a request could not be written in time
inline constexpr int kResultBadArgument = -2;    // a buffer, length or address the request format cannot carry
inline constexpr int kResultBusy = -3;           // another program held the keyboard for longer than the lock wait
inline constexpr int kResultStatusFF = -102;     // the keyboard answered with status 0xFF
inline constexpr int kResultStatusFE = -103;     // the keyboard answered with status 0xFE
inline constexpr int kResultBadProfile = -201;   // key-table command for a profile other than 0-2

inline constexpr size_t kReportSize = 64;
inline constexpr uint8_t kCommandReportId = 0x04;
inline constexpr size_t kPayloadOffset = 8;
inline constexpr size_t kMaxPayload = 56;
inline constexpr size_t kStatusOffset = 7;
inline constexpr int kTransactAttempts = DeviceChannel::kTransactAttempts;

enum CommandCode : uint8_t {
    kCmdBegin = 0x01,
    kCmdEnd = 0x02,
    kCmdReadDeviceInfo = 0x03,
    kCmdWriteDeviceInfo = 0x04,
    kCmdReadLightingBytes = 0x05,
    kCmdWriteLightingBytes = 0x06,
    kCmdReadKeyTable = 0x07,
    kCmdWriteKeyTable = 0x08,
    kCmdReadMacroArea = 0x09,
    kCmdWriteMacroArea = 0x0A,
    kCmdReadDefaultKeyTable = 0x0F,
    kCmdWriteKeyColours = 0x11,
};

using Report = std::array<uint8_t, kReportSize>;

// Sum of bytes 3-63, stored little-endian in bytes 1-2.
uint16_t RequestChecksum(const Report& request);
// A zeroed request with id, code, length, address, payload and checksum in place (payload at most 56 bytes).
Report BuildRequest(uint8_t code, uint8_t length, uint16_t address, std::span<const uint8_t> payload = {});

// One request and its answer under the device lock and the keyboard lock. First the answers still owed by
// earlier attempts are waited for and dropped, then before every attempt whatever else is queued on the command
// interface; the request is written (1000 ms), then one answer is read (300 ms); an answer that ends before
// the header and the bytes asked for (8 + the request's length byte, within `answerLength`) is a failed attempt;
// only the command collection's own reports count as answers. At most four attempts; each attempt beyond the one
// answered leaves an answer owed. 1 after an answer, 0 when not connected or unanswered, -1 as soon as a write
// fails, -3 when another program holds the keyboard.
int DeviceTransact(DeviceChannel& channel, const uint8_t* request, size_t requestLength, uint8_t* answer,
                   size_t answerLength, size_t& transferred);

// Begin holds the keyboard against other programs until the calling thread's End (nested pairs count), so that
// no other program's request falls between them. A Begin that finds the keyboard busy returns -3, and so does
// every exchange of that thread until its End, at once.
int Begin(DeviceChannel& channel);
int End(DeviceChannel& channel);
int ReadDeviceInfo(DeviceChannel& channel, DeviceInfoBlock& block);
int WriteDeviceInfo(DeviceChannel& channel, const DeviceInfoBlock& block);
// Copies all 56 answer bytes, whatever length was asked for.
int ReadLightingBytes(DeviceChannel& channel, std::span<uint8_t, 56> out, int length, int address);
int WriteLightingBytes(DeviceChannel& channel, std::span<const uint8_t> data, int address);
// Key tables are KeyTableSize() bytes; `out`/`table` must hold at least that many.
int ReadKeyTable(DeviceChannel& channel, std::span<uint8_t> out, int profile);
int WriteKeyTable(DeviceChannel& channel, std::span<const uint8_t> table, int profile);
int ReadMacroArea(DeviceChannel& channel, std::span<uint8_t> out);
int WriteMacroArea(DeviceChannel& channel, std::span<const uint8_t> area);
int ReadDefaultKeyTable(DeviceChannel& channel, std::span<uint8_t> out);
int WriteKeyColours(DeviceChannel& channel, std::span<const uint8_t> data, int keyIndex);

// The command set over a device channel, for the parts of the core that work through CommandLink.
class ChannelCommandLink final : public CommandLink {
public:
    explicit ChannelCommandLink(DeviceChannel& channel) : m_channel(channel) {}

    bool IsConnected() const override { return m_channel.IsConnected(); }
    int KeyCount() const override { return m_channel.KeyCount(); }
    int KeyTableSize() const override { return m_channel.KeyTableSize(); }

    int Begin() override { return device::Begin(m_channel); }
    int End() override { return device::End(m_channel); }
    int ReadDeviceInfo(DeviceInfoBlock& block) override { return device::ReadDeviceInfo(m_channel, block); }
    int WriteDeviceInfo(const DeviceInfoBlock& block) override
    {
        return device::WriteDeviceInfo(m_channel, block);
    }
    int ReadLightingBytes(std::span<uint8_t, 56> out, int length, int address) override
    {
        return device::ReadLightingBytes(m_channel, out, length, address);
    }
    int WriteLightingBytes(std::span<const uint8_t> data, int address) override
    {
        return device::WriteLightingBytes(m_channel, data, address);
    }
    int ReadKeyTable(std::span<uint8_t> out, int profile) override
    {
        return device::ReadKeyTable(m_channel, out, profile);
    }
    int WriteKeyTable(std::span<const uint8_t> table, int profile) override
    {
        return device::WriteKeyTable(m_channel, table, profile);
    }
    int ReadMacroArea(std::span<uint8_t> out) override { return device::ReadMacroArea(m_channel, out); }
    int WriteMacroArea(std::span<const uint8_t> area) override { return device::WriteMacroArea(m_channel, area); }
    int ReadDefaultKeyTable(std::span<uint8_t> out) override { return device::ReadDefaultKeyTable(m_channel, out); }
    int WriteKeyColours(std::span<const uint8_t> data, int keyIndex) override
    {
        return device::WriteKeyColours(m_channel, data, keyIndex);
    }

private:
    DeviceChannel& m_channel;
};

} // namespace keyvane::device
