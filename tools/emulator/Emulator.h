#pragma once

#include <array>
#include <chrono>
#include <cstddef>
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
//
// Folders: <root>/<name>-if0 is the command interface (report id 4, 64-byte reports) and <root>/<name>-if1 the
// consumer-control interface, whose reports carry no report id: four bytes, two 16-bit usages, the first one
// set. With sharedNode there is only <name>-if0, holding both collections; its consumer reports carry id 3.
//
// Answers mirror the request layout: byte 0 = 4, bytes 1-2 the answer's checksum, bytes 3-6 the request's
// command, length and address, byte 7 the status (0x01 done, 0xFF malformed report: size, id, checksum or
// length above 56; 0xFE well-formed but not carried out: unknown command or a range outside the area), bytes
// 8.. the data of a read. Writes are taken inside or outside a Begin/End pair. State survives unplugging.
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

    // Faults, counted from the next request received. A request whose answer is dropped or delayed is still
    // carried out; a request that gets an injected status is not. A dropped answer does not use up a delay.
    void DropNextAnswers(int count);                                  // requests go unanswered
    void DelayNextAnswers(int count, std::chrono::milliseconds delay); // answers arrive late
    void ShortenNextAnswers(int count, std::size_t bytes);            // answers cut to 1-63 bytes
    void AnswerStatus(uint8_t status, int skipRequests = 0);          // the (skip+1)-th next request gets this status
    void SendStrayAnswer();                                           // an unsolicited extra answer, now
    void StallRequests(bool stalled);                                 // stop taking requests off the node

    // Every request received, in order, 64 bytes each as written by the host (report id first).
    std::vector<std::vector<uint8_t>> RequestLog() const;
    void ClearRequestLog();
    uint64_t BadRequestCount() const; // requests rejected (0xFF or 0xFE), injected statuses not counted

    // Open connections on all nodes, those the host has made but the emulator has not yet served included.
    int ConnectionCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace keyvane::emulator
