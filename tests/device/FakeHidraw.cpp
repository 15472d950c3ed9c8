/*
 * Emulates Linux hidraw devices for the program under test. The constructor installs this object
 * as the HidSystem hook and keeps the previous hook, which the destructor puts back. It also
 * builds a fake sysfs tree and a dev folder under a temporary root. The file-operation hooks
 * (Open, Close, Dup, Ioctl, Read, Write, Poll, Flock, Stat and Access) work on in-memory state.
 * That state is m_nodes, keyed by node number, and m_files, which maps each fake descriptor to a
 * shared OpenFile, so duplicated descriptors share one queue and one lock. Tests drive devices
 * through AddNode, Send, Unplug, Configure and Snapshot. All state is guarded by m_mutex, and each
 * change signals m_changed, which wakes Poll and the destructor.
 */
#include "device/FakeHidraw.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <linux/hidraw.h>
#include <sys/ioctl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

namespace keyvane::device::test {

namespace fs = std::filesystem;

namespace {
void writeFile(const fs::path& path, const void* data, size_t size)
{
    std::ofstream out(path, std::ios::binary);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// Sets errno and returns -1, so each hook reports errors the way the system call it replaces does.
int fail(int error)
{
    errno = error;
    return -1;
}
} // namespace

FakeHidraw::FakeHidraw()
{
    char pattern[] = "/tmp/keyvane-hidraw-XXXXXX";
    m_root = ::mkdtemp(pattern);
    fs::create_directories(m_root / "sys/class/hidraw");
    fs::create_directories(m_root / "dev");
    // The directories exist before the hook goes live; the returned previous hook is kept so the
    // destructor can restore it.
    m_previous = HidSystem::Install(this);
}

FakeHidraw::~FakeHidraw()
{
    // A write the kernel still blocks, and the descriptor the writer holds for it, end by themselves: wait for them.
    {
        std::unique_lock lock(m_mutex);
        // Waits up to 10 s until no Write is sleeping and every fake descriptor is closed; after a
        // time-out it carries on regardless.
        m_changed.wait_for(lock, std::chrono::seconds(10), [this] { return m_callsInside == 0 && m_files.empty(); });
    }
    HidSystem::Install(m_previous);
    std::error_code ignored;
    fs::remove_all(m_root, ignored);
}

int FakeHidraw::AddNode(const NodeSpec& spec)
{
    const std::string name = "hidraw" + std::to_string(spec.number);
    char hidName[64];
    // The HID device name is the bus, vid, pid and number+1: number 0, vid 0x1234 and pid 0x5678
    // give "0003:1234:5678.0001".
    std::snprintf(hidName, sizeof hidName, "0003:%04X:%04X.%04X", spec.vendorId, spec.productId, spec.number + 1);
    const fs::path usbInterface =
        m_root / "sys/devices/usb1" / spec.usbDevice / (spec.usbDevice + ":1." + std::to_string(spec.usbInterface));
    const fs::path hidDevice = usbInterface / hidName;
    fs::create_directories(hidDevice / "hidraw" / name);
    std::string uevent = spec.uevent;
    // A non-empty spec.uevent is written verbatim and hidPhys is ignored; only a generated uevent
    // gets HID_ID with eight-digit ids and, when given, HID_PHYS.
    if (uevent.empty()) {
        char line[128];
        std::snprintf(line, sizeof line, "DRIVER=hid-generic\nHID_ID=0003:%08X:%08X\nHID_NAME=Test %s\n", spec.vendorId,
                      spec.productId, name.c_str());
        uevent = line;
        if (!spec.hidPhys.empty()) {
            uevent += "HID_PHYS=" + spec.hidPhys + "\n";
        }
    }
    writeFile(hidDevice / "uevent", uevent.data(), uevent.size());
    writeFile(hidDevice / "report_descriptor", spec.descriptor.data(), spec.descriptor.size());
    // These links mirror sysfs: class/hidraw/N leads to the hidrawN folder, whose device link
    // leads back to the HID device folder holding uevent and report_descriptor.
    fs::create_directory_symlink(hidDevice, hidDevice / "hidraw" / name / "device");
    fs::create_directory_symlink(hidDevice / "hidraw" / name, m_root / "sys/class/hidraw" / name);
    // The node is an empty regular file; Stat reports it as a character device.
    writeFile(m_root / "dev" / name, "", 0);
    std::lock_guard lock(m_mutex);
    // Adding a number a second time replaces only its spec; all other fields of that Node keep
    // their values.
    m_nodes[spec.number].spec = spec;
    return spec.number;
}

void FakeHidraw::Configure(int number, const std::function<void(Node&)>& change)
{
    std::lock_guard lock(m_mutex);
    // The change runs while m_mutex is held, so no hook sees it half applied; an unknown number
    // throws from at().
    change(m_nodes.at(number));
}

FakeHidraw::Node FakeHidraw::Snapshot(int number)
{
    std::lock_guard lock(m_mutex);
    return m_nodes.at(number);
}

void FakeHidraw::Send(int number, const std::vector<uint8_t>& report)
{
    std::lock_guard lock(m_mutex);
    for (auto& [fd, file] : m_files) {
        if (file->node == number && std::none_of(m_files.begin(), m_files.end(), [&](const auto& other) {
                return other.first < fd && other.second == file; // a duplicate shares the queue
            })) {
            // Several descriptors can map to one OpenFile; only the lowest-numbered of them queues
            // the report. For example, if fds 5 and 7 share a file, 5 queues it and 7 skips it, so
            // each open file gets it once.
            file->queue.push_back(report);
        }
    }
    m_changed.notify_all();
}

void FakeHidraw::Unplug(int number)
{
    std::lock_guard lock(m_mutex);
    // The Node stays, marked unplugged, so descriptors that are already open get ENODEV, EIO or
    // POLLERR; removing the two entries makes new lookups by path fail.
    m_nodes.at(number).unplugged = true;
    const std::string name = "hidraw" + std::to_string(number);
    std::error_code ignored;
    fs::remove(m_root / "dev" / name, ignored);
    fs::remove(m_root / "sys/class/hidraw" / name, ignored);
    m_changed.notify_all();
}

std::string FakeHidraw::DevPath(int number) const
{
    return (m_root / "dev" / ("hidraw" + std::to_string(number))).string();
}

std::string FakeHidraw::PathFor(int number, int collection) const
{
    const NodeSpec& spec = m_nodes.at(number).spec;
    char head[64];
    std::snprintf(head, sizeof head, "hid#vid_%04X&pid_%04X&col%02d#", spec.vendorId, spec.productId, collection);
    // Uses the same format as the socket node: "hid#vid_XXXX&pid_XXXX&colNN#" followed by DevPath.
    return head + DevPath(number);
}

size_t FakeHidraw::OpenFiles()
{
    std::lock_guard lock(m_mutex);
    return m_files.size();
}

std::string FakeHidraw::SysfsRoot() const
{
    return (m_root / "sys/class/hidraw").string();
}

std::string FakeHidraw::DevFolder() const
{
    return (m_root / "dev").string();
}

bool FakeHidraw::Stat(const std::string& path, NodeStat& out)
{
    // The real stat runs first, so an unplugged node whose file was removed fails there; only
    // names directly in the dev folder that match a node number become character devices with
    // minor equal to that number.
    if (!HidSystem::Stat(path, out)) {
        return false;
    }
    const fs::path file(path);
    if (file.parent_path() != m_root / "dev") {
        return true;
    }
    std::lock_guard lock(m_mutex);
    for (const auto& [number, node] : m_nodes) {
        if (file.filename() == "hidraw" + std::to_string(number)) {
            out.isCharDevice = true;
            out.rdev = makedev(240, static_cast<unsigned>(number));
        }
    }
    return true;
}

// The mode is ignored; the first pending open error is reported without being consumed, unlike in
// Open.
int FakeHidraw::Access(const std::string& path, int /*mode*/)
{
    std::lock_guard lock(m_mutex);
    for (const auto& [number, node] : m_nodes) {
        if (path == DevPath(number)) {
            if (node.unplugged) {
                return fail(ENOENT);
            }
            return node.openErrors.empty() ? 0 : fail(node.openErrors.front());
        }
    }
    return fail(ENOENT);
}

// The caller must hold m_mutex; an unknown descriptor sets EBADF.
std::shared_ptr<FakeHidraw::OpenFile> FakeHidraw::fileOf(int fd)
{
    const auto it = m_files.find(fd);
    if (it == m_files.end()) {
        errno = EBADF;
        return nullptr;
    }
    return it->second;
}

int FakeHidraw::Open(const std::string& path, int flags)
{
    std::lock_guard lock(m_mutex);
    for (auto& [number, node] : m_nodes) {
        if (path != DevPath(number)) {
            continue;
        }
        // Counted before any failure, so tests can see each retry.
        ++node.opens;
        if (node.unplugged) {
            return fail(ENOENT);
        }
        // Each attempt consumes one queued error: with {EBUSY, EACCES}, the first open fails with
        // EBUSY, the second with EACCES, and the third succeeds.
        if (!node.openErrors.empty()) {
            const int error = node.openErrors.front();
            node.openErrors.pop_front();
            return fail(error);
        }
        auto file = std::make_shared<OpenFile>();
        file->node = number;
        file->flags = flags;
        // Fake descriptor numbers only increase and are never reused within this object.
        const int fd = m_nextFd++;
        m_files[fd] = std::move(file);
        return fd;
    }
    return fail(ENOENT);
}

int FakeHidraw::Close(int fd)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_files.find(fd);
    if (it == m_files.end()) {
        return fail(EBADF);
    }
    const std::shared_ptr<OpenFile> file = it->second;
    m_files.erase(it);
    if (std::none_of(m_files.begin(), m_files.end(), [&](const auto& other) { return other.second == file; })) {
        file->locked = false; // the lock belongs to the open file, which goes with its last descriptor
    }
    // Also wakes the destructor, which waits for m_files to become empty.
    m_changed.notify_all();
    return 0;
}

int FakeHidraw::Dup(int fd)
{
    std::lock_guard lock(m_mutex);
    const std::shared_ptr<OpenFile> file = fileOf(fd);
    if (!file) {
        return -1;
    }
    const int copy = m_nextFd++;
    // The copy shares the same OpenFile, so queue, flags and lock are common to both descriptors.
    m_files[copy] = file;
    return copy;
}

int FakeHidraw::Ioctl(int fd, unsigned long request, void* argument)
{
    std::lock_guard lock(m_mutex);
    const std::shared_ptr<OpenFile> file = fileOf(fd);
    if (!file) {
        return -1;
    }
    const Node& node = m_nodes.at(file->node);
    if (node.unplugged) {
        return fail(ENODEV);
    }
    const std::vector<uint8_t>& descriptor = node.spec.descriptor;
    if (request == HIDIOCGRDESCSIZE) {
        *static_cast<int*>(argument) = static_cast<int>(descriptor.size());
        return 0;
    }
    if (request == HIDIOCGRDESC) {
        auto* raw = static_cast<hidraw_report_descriptor*>(argument);
        // A size above HID_MAX_DESCRIPTOR_SIZE is rejected; otherwise the smaller of the requested
        // and actual sizes is copied and written back, so a request of 100 for a 60-byte
        // descriptor yields 60.
        if (raw->size > HID_MAX_DESCRIPTOR_SIZE) {
            return fail(EINVAL);
        }
        raw->size = std::min<uint32_t>(raw->size, static_cast<uint32_t>(descriptor.size()));
        std::memcpy(raw->value, descriptor.data(), raw->size);
        return 0;
    }
    if (request == HIDIOCGRAWINFO) {
        auto* info = static_cast<hidraw_devinfo*>(argument);
        // Matches the 0003 bus in the HID name; the signed 16-bit fields make ids above 0x7FFF
        // read as negative, so callers must reinterpret them as unsigned.
        info->bustype = 3;
        info->vendor = static_cast<int16_t>(node.spec.vendorId);
        info->product = static_cast<int16_t>(node.spec.productId);
        return 0;
    }
    return fail(ENOTTY);
}

ssize_t FakeHidraw::Read(int fd, void* buffer, size_t count)
{
    std::lock_guard lock(m_mutex);
    const std::shared_ptr<OpenFile> file = fileOf(fd);
    if (!file) {
        return -1;
    }
    // Unplugged is checked before the queue, so reports still queued are never read after an
    // unplug.
    if (m_nodes.at(file->node).unplugged) {
        return fail(EIO);
    }
    if (file->queue.empty()) {
        return fail(EAGAIN); // every open here is O_NONBLOCK
    }
    const std::vector<uint8_t> report = std::move(file->queue.front());
    file->queue.pop_front();
    // A report longer than the buffer is cut to count bytes and the rest is dropped along with it.
    const size_t n = std::min(count, report.size());
    std::memcpy(buffer, report.data(), n);
    return static_cast<ssize_t>(n);
}

ssize_t FakeHidraw::Write(int fd, const void* buffer, size_t count)
{
    std::unique_lock lock(m_mutex);
    const std::shared_ptr<OpenFile> file = fileOf(fd);
    if (!file) {
        return -1;
    }
    const int number = file->node;
    Node& node = m_nodes.at(number);
    if (node.unplugged) {
        return fail(ENODEV);
    }
    // Counted so that the destructor waits for writes that are still sleeping.
    ++m_callsInside;
    const std::vector<uint8_t> report(static_cast<const uint8_t*>(buffer), static_cast<const uint8_t*>(buffer) + count);
    // usbhid waits for the device whatever O_NONBLOCK says, and nothing but the device ends the wait.
    const auto blockUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(node.writeBlockMs);
    // The lock is released for the sleep so that Send, Unplug and reads on other threads can
    // proceed; a writeBlockMs of 0 does not wait.
    lock.unlock();
    std::this_thread::sleep_until(blockUntil);
    lock.lock();
    --m_callsInside;
    m_changed.notify_all();
    // An unplug during the wait fails the write, and the report is not recorded.
    if (node.unplugged) {
        return fail(ENODEV);
    }
    node.written.push_back(report);
    // The callback is copied under the lock and called after unlocking, so it can call Send or
    // Configure on this object.
    const auto onWrite = node.onWrite;
    lock.unlock();
    if (onWrite) {
        onWrite(report);
    }
    return static_cast<ssize_t>(count);
}

int FakeHidraw::Poll(pollfd* fds, nfds_t count, int timeoutMs)
{
    const auto start = std::chrono::steady_clock::now();
    std::vector<pollfd> real;
    for (;;) {
        int ready = 0;
        real.clear();
        {
            std::lock_guard lock(m_mutex);
            for (nfds_t i = 0; i < count; ++i) {
                fds[i].revents = 0;
                // Descriptors not in m_files are real and are collected for a zero-time poll; fake
                // ones are judged from the node state.
                const auto it = m_files.find(fds[i].fd);
                if (it == m_files.end()) {
                    real.push_back(fds[i]);
                    continue;
                }
                const Node& node = m_nodes.at(it->second->node);
                short revents = 0;
                if (node.unplugged) {
                    revents |= POLLERR | POLLHUP;
                }
                if (!it->second->queue.empty()) {
                    revents |= POLLIN;
                }
                if (node.pollOut && !node.unplugged) {
                    revents |= POLLOUT;
                }
                // POLLERR and POLLHUP always pass the mask, as with real poll; everything else is
                // limited to the requested events.
                fds[i].revents = static_cast<short>(revents & (fds[i].events | POLLERR | POLLHUP));
                ready += fds[i].revents != 0;
            }
        }
        if (!real.empty() && ::poll(real.data(), real.size(), 0) > 0) {
            for (const pollfd& r : real) {
                for (nfds_t i = 0; i < count; ++i) {
                    if (fds[i].fd == r.fd) {
                        // Real results are copied to every entry with the same descriptor.
                        fds[i].revents = r.revents;
                        ready += r.revents != 0;
                    }
                }
            }
        }
        if (ready > 0) {
            return ready;
        }
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        // A negative time-out waits without limit, and 0 returns after one pass.
        if (timeoutMs >= 0 && elapsed.count() >= timeoutMs) {
            return 0;
        }
        // Wait for a change of the fake's state or for a real descriptor, in short slices.
        const int slice = timeoutMs < 0 ? 2 : static_cast<int>(std::min<long long>(2, timeoutMs - elapsed.count()));
        // With real descriptors present, the wait is on them, so a change to the fake state is
        // seen at the next slice.
        if (!real.empty()) {
            ::poll(real.data(), real.size(), slice);
        } else {
            std::unique_lock lock(m_mutex);
            m_changed.wait_for(lock, std::chrono::milliseconds(slice));
        }
    }
}

int FakeHidraw::Flock(int fd, int operation)
{
    std::lock_guard lock(m_mutex);
    const std::shared_ptr<OpenFile> file = fileOf(fd);
    if (!file) {
        return -1;
    }
    // Any request without LOCK_UN acts as exclusive and non-blocking; it fails only if another
    // OpenFile on the same node holds the lock, so a duplicate of the holding descriptor can lock
    // again.
    if ((operation & LOCK_UN) != 0) {
        file->locked = false;
        return 0;
    }
    for (const auto& [other, otherFile] : m_files) {
        if (otherFile != file && otherFile->node == file->node && otherFile->locked) {
            return fail(EWOULDBLOCK);
        }
    }
    file->locked = true;
    return 0;
}

} // namespace keyvane::device::test
