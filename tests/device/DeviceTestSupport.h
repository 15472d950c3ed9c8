#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace keyvane::device::test {

// Report descriptors shared by the tests.
// Vendor command collection: page 0xFF1C, usage 0x92, report id 4, 63 data bytes each way.
const std::vector<uint8_t>& CommandDescriptor();
// Consumer control collection: report id 3, two 16-bit consumer usages as an array.
const std::vector<uint8_t>& ConsumerDescriptor();
// Both collections in one node.
std::vector<uint8_t> SharedDescriptor();
// A boot keyboard: no report ids, modifier bits, an array of six key usages, five LED outputs.
const std::vector<uint8_t>& BootKeyboardDescriptor();

// A temporary folder, removed with everything in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// Sets KEYVANE_HID_ROOT for the lifetime of the object and restores the previous value after.
class ScopedHidRoot {
public:
    explicit ScopedHidRoot(const std::filesystem::path& root);
    ~ScopedHidRoot();
    ScopedHidRoot(const ScopedHidRoot&) = delete;
    ScopedHidRoot& operator=(const ScopedHidRoot&) = delete;

private:
    bool m_hadValue = false;
    std::string m_previous;
};

// One emulated node in a HID root folder, served by the test itself: the test accepts the connection the
// program opened and sends or receives reports on it.
class FakeNode {
public:
    FakeNode(const std::filesystem::path& root, const std::string& name, const std::string& uevent,
             const std::vector<uint8_t>& descriptor);
    ~FakeNode();
    FakeNode(const FakeNode&) = delete;
    FakeNode& operator=(const FakeNode&) = delete;

    std::string NodePath() const { return (m_folder / "node").string(); }
    std::string PathFor(int collection, uint16_t vid, uint16_t pid) const;
    // Accepts the next connection (waits up to 2 s); -1 when none came.
    int Accept();
    bool Send(int connection, const std::vector<uint8_t>& report);
    std::vector<uint8_t> Receive(int connection, int timeoutMs = 2000); // empty on time-out or end
    bool PeerClosed(int connection, int timeoutMs = 2000);
    // Removes the folder and closes the listener and every accepted connection.
    void Unplug();

private:
    std::filesystem::path m_folder;
    int m_listener = -1;
    std::vector<int> m_connections;
};

} // namespace keyvane::device::test
