#pragma once

#include "device/HidSystem.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace keyvane::device::test {

// hidraw at the system-call boundary: a sysfs tree and a /dev folder in a temporary folder, and the calls on the
// nodes served as the kernel serves them (every input report to every open file, O_NONBLOCK reads, EIO on read,
// ENODEV on write and ioctl, POLLERR|POLLHUP once unplugged, flock per open file). Installs itself for its lifetime.
class FakeHidraw : public HidSystem {
public:
    struct NodeSpec {
        int number = 0; // hidrawN
        uint16_t vendorId = 0x0C45;
        uint16_t productId = 0x7672;
        std::vector<uint8_t> descriptor;
        std::string usbDevice = "1-2"; // the USB device in sysfs: nodes with the same one are one keyboard
        int usbInterface = 0;
        std::string hidPhys; // HID_PHYS; empty: none written
        std::string uevent;  // the whole uevent text instead of the generated one
    };

    // A node's behaviour, set by the test (under the fake's lock: change it through Configure).
    struct Node {
        NodeSpec spec;
        std::deque<int> openErrors; // errno of the next opens, one each
        int opens = 0;               // Open calls, failed ones included
        bool pollOut = true;         // kernels before 5.5 never report POLLOUT
        int writeBlockMs = 0;        // how long write() waits for the device
        bool unplugged = false;
        std::vector<std::vector<uint8_t>> written;
        // Called after every successful write, without the lock held; may call Send.
        std::function<void(const std::vector<uint8_t>&)> onWrite;
    };

    FakeHidraw();
    ~FakeHidraw() override;
    FakeHidraw(const FakeHidraw&) = delete;
    FakeHidraw& operator=(const FakeHidraw&) = delete;

    int AddNode(const NodeSpec& spec); // returns the node number
    void Configure(int number, const std::function<void(Node&)>& change);
    Node Snapshot(int number);
    // One input report to every open file of the node.
    void Send(int number, const std::vector<uint8_t>& report);
    // The device goes: the node file and its sysfs entry disappear, open files hang up.
    void Unplug(int number);
    std::string DevPath(int number) const;
    std::string PathFor(int number, int collection) const;
    const std::filesystem::path& Root() const { return m_root; }
    size_t OpenFiles();

    std::string SysfsRoot() const override;
    std::string DevFolder() const override;
    bool Stat(const std::string& path, NodeStat& out) override;
    int Access(const std::string& path, int mode) override; // refused while opens are to be refused
    int Open(const std::string& path, int flags) override;
    int Close(int fd) override;
    int Dup(int fd) override;
    int Ioctl(int fd, unsigned long request, void* argument) override;
    ssize_t Read(int fd, void* buffer, size_t count) override;
    ssize_t Write(int fd, const void* buffer, size_t count) override;
    int Poll(pollfd* fds, nfds_t count, int timeoutMs) override;
    int Flock(int fd, int operation) override;

private:
    struct OpenFile {
        int node = 0;
        int flags = 0;
        std::deque<std::vector<uint8_t>> queue;
        bool locked = false;
    };
    std::shared_ptr<OpenFile> fileOf(int fd); // with the lock held; null (errno EBADF) when unknown

    std::filesystem::path m_root;
    HidSystem* m_previous = nullptr;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<int, Node> m_nodes;
    std::map<int, std::shared_ptr<OpenFile>> m_files;
    int m_nextFd = 1 << 20;
    int m_callsInside = 0;
};

} // namespace keyvane::device::test
