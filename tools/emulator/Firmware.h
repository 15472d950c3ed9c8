#pragma once

#include "emulator/ModelInfo.h"
#include "emulator/Protocol.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace keyvane::emulator {

// The keyboard's memory and its handling of one command report. Not thread-safe; the emulator serialises it.
//
// Areas and their address spaces:
//   device information   44 bytes
//   lighting             3 × 42 bytes; reads may reach 56 bytes past the last block and see zeros there
//   key tables           3 × key-table size (profile × size + offset)
//   factory key table    key-table size, read only
//   macro area           capacity units × 128 bytes
//   key colours          144 slots × 3 bytes (eight writes of 18 keys)
class Firmware {
public:
    static constexpr std::size_t kDeviceInfoSize = 44;
    static constexpr std::size_t kLightingBlockSize = 42;
    static constexpr std::size_t kLightingSize = 3 * kLightingBlockSize;
    static constexpr std::size_t kLightingReadSpan = kLightingSize + kMaxPayload;
    static constexpr std::size_t kKeyColourSize = 144 * 3;
    static constexpr std::size_t kProfiles = 3;
    static constexpr uint8_t kDefaultCapacityUnits = 0xFF;

    struct Result {
        Report answer{};
        bool rejected = false; // status 0xFF or 0xFE
    };

    explicit Firmware(ModelInfo model);

    // Handles one output report exactly as received (any size).
    Result Handle(const uint8_t* request, std::size_t size);

    // An answer carrying the request's command, length and address and the given status, without data.
    static Report StatusAnswer(const uint8_t* request, std::size_t size, uint8_t status);

    const ModelInfo& Info() const { return m_model; }
    bool InTransaction() const { return m_inTransaction; }

    std::array<uint8_t, kDeviceInfoSize> DeviceInfo() const { return m_deviceInfo; }
    void SetDeviceInfo(const std::array<uint8_t, kDeviceInfoSize>& block);
    void SetActiveProfile(uint8_t profile) { m_deviceInfo[10] = profile; }
    void SetMacroCapacityUnits(uint8_t units);
    void SetModeList(const std::vector<uint8_t>& modes);

    std::vector<uint8_t> KeyTable(std::size_t profile) const;
    void SetKeyTable(std::size_t profile, const std::vector<uint8_t>& table);
    const std::vector<uint8_t>& DefaultKeyTable() const { return m_defaultKeyTable; }
    const std::vector<uint8_t>& MacroArea() const { return m_macroArea; }
    void SetMacroArea(const std::vector<uint8_t>& area);
    const std::vector<uint8_t>& LightingArea() const { return m_lighting; }
    void SetLightingArea(const std::vector<uint8_t>& area);
    const std::vector<uint8_t>& KeyColourArea() const { return m_keyColours; }

    std::string Dump() const;

private:
    enum class Access { BeginTransaction, EndTransaction, Read, ReadWholePayload, Write };
    struct CommandEntry {
        uint8_t code;
        Access access;
        std::span<uint8_t> (Firmware::*area)();
    };
    static const CommandEntry kCommands[];

    std::span<uint8_t> deviceInfoArea() { return m_deviceInfo; }
    std::span<uint8_t> lightingArea() { return m_lighting; }
    std::span<uint8_t> keyTableArea() { return m_keyTables; }
    std::span<uint8_t> macroArea() { return m_macroArea; }
    std::span<uint8_t> defaultKeyTableArea() { return m_defaultKeyTable; }
    std::span<uint8_t> keyColourArea() { return m_keyColours; }
    void resizeMacroArea();

    ModelInfo m_model;
    bool m_inTransaction = false;
    std::array<uint8_t, kDeviceInfoSize> m_deviceInfo{};
    std::vector<uint8_t> m_lighting;
    std::vector<uint8_t> m_keyTables; // three profiles back to back
    std::vector<uint8_t> m_defaultKeyTable;
    std::vector<uint8_t> m_macroArea;
    std::vector<uint8_t> m_keyColours;
};

// Hex lines of 16 bytes with their offset; runs of identical lines are shown once followed by "*".
std::string HexDump(const std::vector<uint8_t>& bytes);

} // namespace keyvane::emulator
