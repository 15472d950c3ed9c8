#pragma once

#include "emulator/Emulator.h"

// The host's end of an emulated node, written against the folder interface only: connect to <folder>/node,
// one message per report.

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace keyvane::emulator::test {

using Bytes = std::vector<uint8_t>;

class HostNode {
public:
    explicit HostNode(const std::filesystem::path& folder);
    ~HostNode();
    HostNode(const HostNode&) = delete;
    HostNode& operator=(const HostNode&) = delete;

    bool Connected() const { return m_fd >= 0; }
    bool Send(const Bytes& report);
    // The next report, or nothing when none arrives in time or the node went away.
    std::optional<Bytes> Receive(std::chrono::milliseconds timeout = std::chrono::seconds(2));
    // True when the emulator closed the connection (end of stream) within the time.
    bool WaitClosed(std::chrono::milliseconds timeout = std::chrono::seconds(2));
    int Fd() const { return m_fd; }

private:
    int m_fd = -1;
};

// A 64-byte request with id 4, the given fields and payload, and a correct checksum.
Bytes Request(uint8_t command, uint8_t length, uint16_t address, const Bytes& payload = {});
void Reseal(Bytes& request);

// Sends the request and returns the next report (empty when none arrived within 2 s).
Bytes Exchange(HostNode& node, const Bytes& request);

// Moves a whole area in 56-byte chunks as the host does: address = base + offset. False at the first chunk
// whose answer is missing or carries an error status.
bool WriteChunked(HostNode& node, uint8_t command, uint16_t base, const Bytes& data);
std::optional<Bytes> ReadChunked(HostNode& node, uint8_t command, uint16_t base, std::size_t total);

std::string ReadText(const std::filesystem::path& path);
Bytes ReadBytes(const std::filesystem::path& path);

// A fresh folder under the temporary directory, removed again by the destructor.
class TempRoot {
public:
    TempRoot();
    ~TempRoot();
    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// An emulator plugged into a fresh root, with the host connected to its command node.
struct PluggedKeyboard {
    explicit PluggedKeyboard(Model model = Model::Kx7_0C45_7672, bool sharedNode = false);
    EmulatorOptions Options(Model model, bool sharedNode) const;

    TempRoot root;
    Emulator emulator;
    HostNode command;
};

} // namespace keyvane::emulator::test
