#pragma once

#include <cstddef>
#include <poll.h>
#include <string>
#include <sys/types.h>

namespace keyvane::device {

// What the program needs to know about a node path before opening it.
struct NodeStat {
    bool isSocket = false;
    bool isCharDevice = false;
    dev_t dev = 0;
    ino_t ino = 0;
    dev_t rdev = 0;
};

// The system calls through which hidraw nodes are found and driven, and the two folders they live in. The base
// class is the running kernel; a test installs a subclass that serves the calls itself. Every call keeps the
// system call's contract: -1 (or false) with errno set on failure.
class HidSystem {
public:
    virtual ~HidSystem() = default;

    // Where the hidraw class folder (hidrawN/device/uevent, hidrawN/device/report_descriptor) and the nodes are.
    virtual std::string SysfsRoot() const;
    virtual std::string DevFolder() const;

    virtual bool Stat(const std::string& path, NodeStat& out);
    // access(2): whether this user may open the node, without opening it.
    virtual int Access(const std::string& path, int mode);
    virtual int Open(const std::string& path, int flags);
    virtual int Close(int fd);
    virtual int Dup(int fd);
    virtual int Ioctl(int fd, unsigned long request, void* argument);
    virtual ssize_t Read(int fd, void* buffer, size_t count);
    virtual ssize_t Write(int fd, const void* buffer, size_t count);
    // May be given descriptors that are not nodes (an eventfd); those keep their ordinary meaning.
    virtual int Poll(pollfd* fds, nfds_t count, int timeoutMs);
    virtual int Flock(int fd, int operation);

    // The system in use: the kernel unless a test installed another. Install returns the one it replaces;
    // nullptr puts the kernel back. Objects that opened a node keep the system they opened it with.
    static HidSystem& Current();
    static HidSystem* Install(HidSystem* system);
};

} // namespace keyvane::device
