#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace keyvane::emulator {

// The two keyboard models the emulator can be.
enum class Model {
    Kx7_0C45_7672, // 126 keys, 378-byte key tables
    Kx7_320F_5063, // 128 keys, 512-byte key tables
};

struct EmulatorOptions {
    std::filesystem::path root;    // the folder the program enumerates (KEYVANE_HID_ROOT)
    Model model = Model::Kx7_0C45_7672;
    std::string name = "kx7";      // prefix of the device folders; several emulators may share one root
    bool sharedNode = false;       // one node holding both collections instead of two nodes
};

// One emulated keyboard, served from its own thread. Every method is safe to call from any thread.
// The keyboard is unplugged (its folders removed) when the object is destroyed.
class Emulator {
public:
    explicit Emulator(EmulatorOptions options);
    ~Emulator();
    Emulator(const Emulator&) = delete;
    Emulator& operator=(const Emulator&) = delete;

    // Plugging creates the device folders (uevent, report_descriptor, listening node); unplugging removes
    // them and closes every connection.
    void Plug();
    void Unplug();
    bool IsPlugged() const;
    std::vector<std::filesystem::path> DeviceFolders() const; // of the current plug, command interface first

    int KeyCount() const;      // 126 or 128
    int KeyTableSize() const;  // 378 or 512

    // Firmware state.
    std::array<uint8_t, 44> DeviceInfo() const;
    void SetDeviceInfo(const std::array<uint8_t, 44>& block);
    void SetActiveProfile(int profile);            // silently, as a host write would
    void PressProfileKey(int profile);             // as the keyboard's own profile key: sets it and notifies 0x0402
    void SetMacroCapacityUnits(uint8_t units);     // device information byte 11 (× 128 bytes)
    void SetModeList(const std::vector<uint8_t>& modes); // bytes 12..43, zero-filled
    std::vector<uint8_t> KeyTable(int profile) const;
    void SetKeyTable(int profile, const std::vector<uint8_t>& table);
    std::vector<uint8_t> DefaultKeyTable() const;
    std::vector<uint8_t> MacroArea() const;
    void SetMacroArea(const std::vector<uint8_t>& area);
    std::vector<uint8_t> LightingArea() const;     // 3 × 42 bytes (and what lies beyond, if anything)
    void SetLightingArea(const std::vector<uint8_t>& area);
    std::vector<uint8_t> KeyColourArea() const;
    std::string DumpState() const;                 // every area in hex, for people and scripts

    // Notifications on the consumer-control interface: one report carrying the usage, then a release report.
    void SendNotification(uint16_t usage);

    // Faults, counted from the next request received.
    void DropNextAnswers(int count);                                  // requests go unanswered
    void DelayNextAnswers(int count, std::chrono::milliseconds delay); // answers arrive late
    void AnswerStatus(uint8_t status, int skipRequests = 0);          // the (skip+1)-th next request gets this status
    void SendStrayAnswer();                                           // an unsolicited extra answer, now
    void StallRequests(bool stalled);                                 // stop taking requests off the node

    // Every request received, in order, 64 bytes each as written by the host (report id first).
    std::vector<std::vector<uint8_t>> RequestLog() const;
    void ClearRequestLog();
    uint64_t BadRequestCount() const; // requests rejected for a wrong checksum or length

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace keyvane::emulator
