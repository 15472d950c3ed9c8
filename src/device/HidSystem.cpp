/*
 * Routes the HID system calls through one replaceable object. The base class passes each call
 * straight to the kernel and names the fixed hidraw and /dev folders. Current returns whatever
 * Install placed last, and falls back to a built-in kernel instance when nothing is installed.
 */
#include "device/HidSystem.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace keyvane::device {

namespace {
HidSystem& kernel()
{
    // Built on first use as a function-local static, so it needs no startup order.
    static HidSystem system;
    return system;
}
// Atomic so that Install and Current may run on different threads. The installed object is not
// owned here.
std::atomic<HidSystem*> g_installed{nullptr};
} // namespace

std::string HidSystem::SysfsRoot() const
{
    return "/sys/class/hidraw";
}

std::string HidSystem::DevFolder() const
{
    return "/dev";
}

bool HidSystem::Stat(const std::string& path, NodeStat& out)
{
    struct stat st {};
    // lstat describes a symlink itself rather than its target, so a link is neither a socket nor a
    // character device.
    if (::lstat(path.c_str(), &st) != 0) {
        return false;
    }
    out.isSocket = S_ISSOCK(st.st_mode);
    out.isCharDevice = S_ISCHR(st.st_mode);
    out.dev = st.st_dev;
    out.ino = st.st_ino;
    out.rdev = st.st_rdev;
    return true;
}

int HidSystem::Access(const std::string& path, int mode)
{
    return ::access(path.c_str(), mode);
}

int HidSystem::Open(const std::string& path, int flags)
{
    return ::open(path.c_str(), flags);
}

int HidSystem::Close(int fd)
{
    return ::close(fd);
}

int HidSystem::Dup(int fd)
{
    // The duplicate takes the lowest free number and has close-on-exec set.
    return ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
}

int HidSystem::Ioctl(int fd, unsigned long request, void* argument)
{
    return ::ioctl(fd, request, argument);
}

ssize_t HidSystem::Read(int fd, void* buffer, size_t count)
{
    return ::read(fd, buffer, count);
}

ssize_t HidSystem::Write(int fd, const void* buffer, size_t count)
{
    return ::write(fd, buffer, count);
}

int HidSystem::Poll(pollfd* fds, nfds_t count, int timeoutMs)
{
    return ::poll(fds, count, timeoutMs);
}

int HidSystem::Flock(int fd, int operation)
{
    return ::flock(fd, operation);
}

HidSystem& HidSystem::Current()
{
    HidSystem* installed = g_installed.load();
    return installed ? *installed : kernel();
}

HidSystem* HidSystem::Install(HidSystem* system)
{
    return g_installed.exchange(system);
}

} // namespace keyvane::device
