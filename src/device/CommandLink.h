#pragma once

#include "device/DeviceInfo.h"

#include <array>
#include <cstdint>
#include <span>

namespace keyvane::device {

// The keyboard's command set as the rest of the core sees it. Every call returns the protocol's result code
// (1 success, 0 no keyboard or no answer, -1 write failed, -3 keyboard busy with another program, -102/-103 keyboard
// status 0xFF/0xFE, -201 bad profile).
// The production implementation runs over the device channel; tests may record calls instead.
class CommandLink {
public:
    virtual ~CommandLink() = default;

    virtual bool IsConnected() const = 0;
    virtual int KeyCount() const = 0;     // 126 or 128
    virtual int KeyTableSize() const = 0; // 378 or 512

    virtual int Begin() = 0;
    virtual int End() = 0;
    virtual int ReadDeviceInfo(DeviceInfoBlock& block) = 0;
    virtual int WriteDeviceInfo(const DeviceInfoBlock& block) = 0;
    virtual int ReadLightingBytes(std::span<uint8_t, 56> out, int length, int address) = 0;
    virtual int WriteLightingBytes(std::span<const uint8_t> data, int address) = 0;     // at most 56 bytes
    virtual int ReadKeyTable(std::span<uint8_t> out, int profile) = 0;                   // KeyTableSize() bytes
    virtual int WriteKeyTable(std::span<const uint8_t> table, int profile) = 0;          // KeyTableSize() bytes
    virtual int ReadMacroArea(std::span<uint8_t> out) = 0;
    virtual int WriteMacroArea(std::span<const uint8_t> area) = 0;
    virtual int ReadDefaultKeyTable(std::span<uint8_t> out) = 0;                         // KeyTableSize() bytes
    virtual int WriteKeyColours(std::span<const uint8_t> data, int keyIndex) = 0;        // at most 56 bytes
};

} // namespace keyvane::device
