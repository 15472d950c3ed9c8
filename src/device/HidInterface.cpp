/*
 * Opens one top-level collection of a HID node and moves its reports with time-outs and
 * cancellation. A node is either a hidraw character device, reached through HidSystem, or an
 * emulated node: a Unix seqpacket socket whose folder holds the descriptor and uevent files. Open
 * parses the report descriptor into per-report-type caps and data items, and only then publishes
 * the descriptors under m_mutex. Every I/O call runs inside a CallGuard that copies the
 * descriptors and counts itself as active. Close raises the closing flag, signals the cancel
 * eventfd that every wait also polls, and closes only once no call is active.
 */
#include "device/HidInterface.h"

#include "device/HidNodeSurvey.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/hidraw.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <memory>
#include <utility>

namespace keyvane::device {

namespace {

// One byte beyond ReportDescriptor's largest report; readOneReport sizes its buffer to this before
// each read.
constexpr size_t kMaxReadBytes = ReportDescriptor::kMaxReportBytes + 1;
// Limits on what buildItems creates per report type: data items in all, and usage-list slots
// summed over the button items.
constexpr size_t kMaxDataItems = 65536;
constexpr size_t kMaxUsageEntries = 1 << 20; // over all button items of one report type
// The most reports DiscardPendingInput drains in one call, so a node that keeps sending cannot
// keep it looping.
constexpr size_t kMaxDiscarded = 1024;

// Monotonic milliseconds, so a change of the wall clock neither shortens nor stretches a time-out.
uint64_t nowMs()
{
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Value of one hex digit in either case, or -1 for any other character; -1 ends the number in
// hexAfterMarker.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// ASCII-only case-insensitive comparison; only A-Z are folded to lower case.
bool equalsNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return (x >= 'A' && x <= 'Z' ? x + 32 : x) == (y >= 'A' && y <= 'Z' ? y + 32 : y);
           });
}

// Tries every start position and returns the first case-insensitive match, or npos when the marker
// is absent or longer than the text.
size_t findNoCase(std::string_view text, std::string_view marker)
{
    for (size_t i = 0; i + marker.size() <= text.size(); ++i) {
        if (equalsNoCase(text.substr(i, marker.size()), marker)) {
            return i;
        }
    }
    return std::string_view::npos;
}

// Reads the hex digits right after the first match of the marker and stops at the first non-hex
// character. Gives 0 when the marker is missing or no digit follows, e.g. "x/VID_1a2b&y" with
// "vid_" gives 0x1A2B.
uint16_t hexAfterMarker(std::string_view path, std::string_view marker)
{
    const size_t at = findNoCase(path, marker);
    if (at == std::string_view::npos) {
        return 0;
    }
    uint32_t value = 0;
    for (size_t i = at + marker.size(); i < path.size(); ++i) {
        const int d = hexDigit(path[i]);
        if (d < 0) {
            break;
        }
        value = (value << 4) | static_cast<uint32_t>(d); // bits above 32 fall off; only the low 16 are kept
    }
    return static_cast<uint16_t>(value);
}

// Folder part of a path: "a/b/c" gives "a/b", "/c" gives "/", and a bare name gives ".".
std::string folderOf(const std::string& file)
{
    const size_t slash = file.rfind('/');
    return slash == std::string::npos ? std::string(".") : file.substr(0, slash == 0 ? 1 : slash);
}

// Maps a logical value inside [logicalMin, logicalMax] linearly onto [physicalMin, physicalMax]. Both spans can
// reach 2^32 - 1, so their product can exceed a signed 64-bit number; as unsigned 64-bit numbers it cannot
// ((2^32 - 1)^2 < 2^64), and the quotient never exceeds the physical span.
int32_t scaleToPhysical(int64_t logical, const HidValueCaps& caps)
{
    // Only UnpackInputReport calls this, after it checked logicalMin <= logical <= logicalMax and
    // logicalMax > logicalMin. So the offset is never negative and logicalSpan is never zero.
    const auto offset = static_cast<uint64_t>(logical - caps.layout.logicalMin);
    const auto logicalSpan =
        static_cast<uint64_t>(static_cast<int64_t>(caps.layout.logicalMax) - caps.layout.logicalMin);
    const auto physicalSpan = static_cast<uint64_t>(static_cast<int64_t>(caps.physicalMax) - caps.physicalMin);
    // E.g. logical 0-255 onto physical 0-1000: 128 gives 128·1000/255 = 501, cut toward zero.
    const uint64_t step = offset * physicalSpan / logicalSpan;
    return static_cast<int32_t>(caps.physicalMin + static_cast<int64_t>(step));
}

// A descriptor that closes itself unless released; through `system` when it came from there.
class UniqueFd {
public:
    UniqueFd() = default;
    // With a system the descriptor is closed through HidSystem::Close; without one, through
    // ::close.
    explicit UniqueFd(int fd, HidSystem* system = nullptr) : m_fd(fd), m_system(system) {}
    UniqueFd(UniqueFd&& other) noexcept : m_fd(other.Release()), m_system(other.m_system) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept
    {
        if (this != &other) {
            // The old descriptor is closed through the old system before the system pointer is
            // taken over.
            reset(other.Release());
            m_system = other.m_system;
        }
        return *this;
    }
    ~UniqueFd() { reset(-1); }
    int Get() const { return m_fd; }
    int Release() { return std::exchange(m_fd, -1); }

private:
    void reset(int fd)
    {
        if (m_fd >= 0) {
            if (m_system) {
                m_system->Close(m_fd);
            } else {
                ::close(m_fd);
            }
        }
        m_fd = fd;
    }
    int m_fd = -1;
    HidSystem* m_system = nullptr;
};

// What opening a node yields before its layout is taken: the descriptor to move reports on, the one that carries
// the advisory lock against other programs (none for hidraw, whose own descriptor serves), and the identity.
struct OpenedNode {
    UniqueFd fd;
    // Stays empty for hidraw; CallGuard then runs flock on fd itself.
    UniqueFd lockFd;
    std::vector<uint8_t> descriptor;
    HidAttributes attributes;
    dev_t rdev = 0;
};

// An emulated node: a SOCK_SEQPACKET socket whose folder holds the report descriptor and the uevent text.
std::optional<OpenedNode> connectEmulatedNode(const std::string& node)
{
    // The folder yields both the lock descriptor and the files that describe the node.
    const std::string folder = folderOf(node);
    OpenedNode opened;
    // The folder is opened first: it carries the lock, and a node path longer than a socket address (about 100
    // bytes) is reached through it.
    opened.lockFd = UniqueFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (opened.lockFd.Get() < 0) {
        return std::nullopt;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A path that does not fit sun_path is rewritten through the folder descriptor, e.g. fd 7 and
    // node "<folder>/sock" give "/proc/self/fd/7/sock".
    std::string target = node;
    if (target.size() >= sizeof address.sun_path) {
        target = "/proc/self/fd/" + std::to_string(opened.lockFd.Get()) + node.substr(folder.size());
    }
    // Still too long after the rewrite: the node cannot be connected.
    if (target.size() >= sizeof address.sun_path) {
        return std::nullopt;
    }
    // Copies the terminating NUL as well; the size check above leaves room for it.
    std::memcpy(address.sun_path, target.c_str(), target.size() + 1);
    // Non-blocking, so every send and recv goes through waitFor's time-out and cancel.
    opened.fd = UniqueFd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (opened.fd.Get() < 0 ||
        ::connect(opened.fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        return std::nullopt;
    }
    std::vector<uint8_t> uevent;
    // The layout comes from report_descriptor and the identity from the uevent text, each read
    // with a size cap.
    if (!ReadNodeFile(folder + "/report_descriptor", kMaxDescriptorFileBytes, opened.descriptor) ||
        !ReadNodeFile(folder + "/uevent", kMaxUeventFileBytes, uevent) ||
        !ParseHidId(uevent, opened.attributes.vendorId, opened.attributes.productId)) {
        return std::nullopt;
    }
    return opened;
}

// A hidraw node: identity and report descriptor come from its ioctls.
std::optional<OpenedNode> openHidrawNode(HidSystem& system, const std::string& node, bool wantRead, bool wantWrite)
{
    // hidraw has no way to open a node without access; a node opened for neither is opened for reading.
    const int access = wantRead && wantWrite ? O_RDWR : (wantWrite ? O_WRONLY : O_RDONLY);
    OpenedNode opened;
    // Tied to the system, so an early return below closes it through HidSystem.
    opened.fd = UniqueFd(system.Open(node, access | O_NONBLOCK | O_CLOEXEC), &system);
    const int fd = opened.fd.Get();
    int size = 0;
    hidraw_devinfo info{};
    // The size is range-checked before it is handed back in the HIDIOCGRDESC request.
    if (fd < 0 || system.Ioctl(fd, HIDIOCGRDESCSIZE, &size) != 0 || size < 0 || size > HID_MAX_DESCRIPTOR_SIZE ||
        system.Ioctl(fd, HIDIOCGRAWINFO, &info) != 0) {
        return std::nullopt;
    }
    // Kept on the heap because the ioctl structure carries a full descriptor-sized byte array.
    auto raw = std::make_unique<hidraw_report_descriptor>();
    raw->size = static_cast<uint32_t>(size);
    // The size returned by the kernel is checked again before it bounds the copy.
    if (system.Ioctl(fd, HIDIOCGRDESC, raw.get()) != 0 || raw->size > HID_MAX_DESCRIPTOR_SIZE) {
        return std::nullopt;
    }
    opened.descriptor.assign(raw->value, raw->value + raw->size);
    opened.attributes.vendorId = static_cast<uint16_t>(info.vendor);
    opened.attributes.productId = static_cast<uint16_t>(info.product);
    return opened;
}

} // namespace

// Pins the open descriptors for one I/O call. It takes them only while a node is open and no Close
// is under way, and counts itself in m_activeCalls. The destructor uncounts the call and wakes a
// Close waiting in closeLocked. When Fd() is negative, the call must fail without touching the
// node.
class HidInterface::CallGuard {
public:
    explicit CallGuard(HidInterface& hid) : m_hid(hid)
    {
        std::lock_guard lock(m_hid.m_mutex);
        if (m_hid.m_fd >= 0 && !m_hid.m_closing) {
            m_fd = m_hid.m_fd;
            // A hidraw node carries its advisory lock on its own descriptor.
            m_lockFd = m_hid.m_lockFd >= 0 ? m_hid.m_lockFd : m_hid.m_fd;
            ++m_hid.m_activeCalls;
        }
    }
    ~CallGuard()
    {
        // Only a guard that counted itself uncounts.
        if (m_fd >= 0) {
            std::lock_guard lock(m_hid.m_mutex);
            --m_hid.m_activeCalls;
            m_hid.m_idle.notify_all();
        }
    }
    CallGuard(const CallGuard&) = delete;
    CallGuard& operator=(const CallGuard&) = delete;
    int Fd() const { return m_fd; }
    int LockFd() const { return m_lockFd; }

private:
    HidInterface& m_hid;
    int m_fd = -1;
    int m_lockFd = -1;
};

HidInterface::HidInterface() : m_system(&HidSystem::Current()), m_writer(std::make_unique<NodeWriter>())
{
    // If this fails, m_cancelFd stays negative and Open refuses every node.
    m_cancelFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

HidInterface::~HidInterface()
{
    // Closes first, so active calls are cancelled and drained while the eventfd still exists.
    Close();
    if (m_cancelFd >= 0) {
        ::close(m_cancelFd);
    }
}

// Rebuilds the path list from a fresh survey. The list and cursor are emptied even when the survey
// fails, so NextPath then yields nothing.
bool HidInterface::Enumerate()
{
    m_paths.clear();
    m_cursor = 0;
    std::vector<HidNodeRecord> nodes;
    if (!SurveyHidNodes(nodes)) {
        return false;
    }
    // Paths keep the survey's node order, and each node's paths keep their own order.
    for (const HidNodeRecord& node : nodes) {
        for (std::string& path : node.Paths()) {
            m_paths.push_back(std::move(path));
        }
    }
    return true;
}

// Walks the list once; the pointers stay valid until the next Enumerate or ReleasePathList.
const std::string* HidInterface::NextPath()
{
    if (m_cursor >= m_paths.size()) {
        return nullptr;
    }
    return &m_paths[m_cursor++];
}

void HidInterface::ReleasePathList()
{
    m_paths.clear();
    // clear keeps the capacity; shrink_to_fit asks to give the memory back.
    m_paths.shrink_to_fit();
    m_cursor = 0;
}

// Needs m_mutex held through lock, which the wait below releases while the active calls finish.
// The layout state is reset even when no node is open.
void HidInterface::closeLocked(std::unique_lock<std::mutex>& lock)
{
    if (m_fd >= 0) {
        // Keeps new CallGuards from taking the descriptor while this Close waits.
        m_closing = true;
        if (m_activeCalls > 0) {
            const uint64_t one = 1;
            // Wakes every waitFor and every LockNode pause of the active calls, which then end as
            // Cancelled or Closed.
            [[maybe_unused]] const ssize_t n = ::write(m_cancelFd, &one, sizeof one);
            m_idle.wait(lock, [this] { return m_activeCalls == 0; });
        }
        if (m_fd >= 0) { // another Close may have finished while this one waited
            if (m_isSocket) {
                ::close(m_fd);
            } else {
                m_system->Close(m_fd); // gives up the advisory lock of a hidraw node as well
            }
            m_fd = -1;
            if (m_lockFd >= 0) {
                ::close(m_lockFd);
                m_lockFd = -1;
            }
            uint64_t drained = 0;
            // A read resets the eventfd counter to zero, so the waits of the next open are not
            // cancelled at once. When nothing was written, the read just fails with EAGAIN.
            [[maybe_unused]] const ssize_t n = ::read(m_cancelFd, &drained, sizeof drained); // re-arm the cancel
        }
        // Cleared on every path, so CallGuards of a later Open can take descriptors again.
        m_closing = false;
    }
    m_descriptor.reset();
    m_collection = 0;
    m_caps = {};
    m_attributes = {};
    for (auto& items : m_items) {
        items.clear();
    }
    for (auto& refs : m_valueRefs) {
        refs.clear();
    }
}

void HidInterface::Close()
{
    std::unique_lock lock(m_mutex);
    closeLocked(lock);
}

bool HidInterface::IsOpen() const
{
    std::lock_guard lock(m_mutex);
    return m_fd >= 0;
}

// Replaces any open node: the old one is closed under the same lock, then the path is split, the
// node stat'ed and opened by its kind. Descriptors and node identity are stored only after the
// layout loaded. On any failure the node stays closed and the OpenedNode's descriptors close
// themselves.
bool HidInterface::Open(const std::string& path, bool wantRead, bool wantWrite, bool overlapped, bool shareReadOnly)
{
    std::unique_lock lock(m_mutex);
    closeLocked(lock);
    m_wantRead = wantRead;
    m_wantWrite = wantWrite;
    m_overlapped = overlapped;
    m_shareReadOnly = shareReadOnly;
    m_path = path;
    m_nodePath.clear();
    m_nodeDev = m_nodeIno = m_nodeRdev = 0;
    // Taken afresh at each open, so the next node uses whatever HidSystem is current.
    m_system = &HidSystem::Current();

    std::string node;
    size_t collection = 0;
    NodeStat st;
    if (m_cancelFd < 0 || !SplitInterfacePath(path, node, collection) || !m_system->Stat(node, st)) {
        return false;
    }
    std::optional<OpenedNode> opened;
    // A path that is neither a socket nor a character device leaves opened empty and fails below.
    if (st.isSocket) {
        opened = connectEmulatedNode(node);
    } else if (st.isCharDevice) {
        opened = openHidrawNode(*m_system, node, wantRead, wantWrite);
    }
    // collection - 1 turns the path's number into a 0-based index. A 0 wraps to the largest size_t
    // and fails loadLayoutLocked's range check.
    if (!opened || !loadLayoutLocked(opened->descriptor, collection - 1, opened->attributes)) {
        return false;
    }
    m_fd = opened->fd.Release();
    m_lockFd = opened->lockFd.Release();
    m_isSocket = st.isSocket;
    m_nodePath = node;
    m_nodeDev = st.dev;
    m_nodeIno = st.ino;
    // Only a character device has a device number for IsPresent to compare.
    m_nodeRdev = st.isCharDevice ? st.rdev : 0;
    // Counts successful opens, so a caller can tell that the interface was reopened between two of
    // its calls.
    ++m_openGeneration;
    return true;
}

// Loads a layout without opening a node: reports of that collection can be unpacked, but Read and
// Write fail.
bool HidInterface::LoadLayout(std::span<const uint8_t> descriptor, size_t collection, const HidAttributes& attributes)
{
    std::lock_guard lock(m_mutex);
    return loadLayoutLocked(descriptor, collection, attributes);
}

bool HidInterface::loadLayoutLocked(std::span<const uint8_t> descriptor, size_t collection,
                                    const HidAttributes& attributes)
{
    // The previous layout is cleared first, so a failed load leaves none.
    m_descriptor.reset();
    m_caps = {};
    m_attributes = {};
    for (auto& items : m_items) {
        items.clear();
    }
    for (auto& refs : m_valueRefs) {
        refs.clear();
    }
    ReportDescriptor parsed = ReportDescriptor::Parse(descriptor);
    if (collection >= parsed.Collections().size() || !parsed.Collections()[collection].error.empty()) {
        return false; // a fault in another collection of the node does not matter to this one
    }
    m_descriptor = std::move(parsed);
    m_collection = collection;
    m_attributes = attributes;
    buildItems();
    return true;
}

// Builds, per report type, one data item per button caps and one per usage of each value caps.
// m_valueRefs is kept index for index beside m_items: a value item's ref names its caps and its
// field within it, and a button item's ref is empty. UnpackInputReport relies on that pairing.
void HidInterface::buildItems()
{
    const HidTopCollection& top = m_descriptor->Collections()[m_collection];
    m_caps = {};
    m_caps.usage = top.usage;
    m_caps.usagePage = top.usagePage;
    // The caps fields are 16-bit, so larger counts and lengths are clamped to 0xFFFF.
    auto clampLength = [](uint32_t length) { return static_cast<uint16_t>(std::min<uint32_t>(length, 0xFFFF)); };
    m_caps.inputReportByteLength = clampLength(top.reportByteLength[0]);
    m_caps.outputReportByteLength = clampLength(top.reportByteLength[1]);
    m_caps.featureReportByteLength = clampLength(top.reportByteLength[2]);
    for (size_t t = 0; t < kReportTypeCount; ++t) {
        m_caps.numberButtonCaps[t] = clampLength(static_cast<uint32_t>(top.buttons[t].size()));
        m_caps.numberValueCaps[t] = clampLength(static_cast<uint32_t>(top.values[t].size()));

        auto& items = m_items[t];
        auto& refs = m_valueRefs[t];
        size_t usageEntries = 0;
        for (const HidButtonCaps& caps : top.buttons[t]) {
            HidDataItem item;
            item.isButton = true;
            item.status = kHidStatusSuccess;
            item.usagePage = caps.usagePage;
            item.reportId = caps.layout.reportId;
            item.usageMin = caps.usageMin;
            item.usageMax = caps.usageMax;
            // Sized for the most usages of this page that one report can carry, so unpacking never
            // grows the list.
            item.maxUsageCount = top.MaxUsageListLength(static_cast<ReportType>(t), caps.usagePage);
            // Once either limit would be passed, the later button caps of this type get no item.
            if (items.size() >= kMaxDataItems || usageEntries + item.maxUsageCount > kMaxUsageEntries) {
                break;
            }
            usageEntries += item.maxUsageCount;
            item.usageList.assign(item.maxUsageCount, 0);
            items.push_back(std::move(item));
            refs.push_back({});
        }
        for (size_t c = 0; c < top.values[t].size(); ++c) {
            const HidValueCaps& caps = top.values[t][c];
            // A value caps with usages 5-7 yields three items whose refs are {c, 0}, {c, 1} and
            // {c, 2}.
            for (uint32_t usage = caps.usageMin; usage <= caps.usageMax && items.size() < kMaxDataItems; ++usage) {
                HidDataItem item;
                item.status = kHidStatusSuccess;
                item.usagePage = caps.usagePage;
                item.reportId = caps.layout.reportId;
                item.usage = static_cast<uint16_t>(usage);
                items.push_back(std::move(item));
                refs.push_back({c, usage - caps.usageMin});
            }
        }
    }
}

// Caps of the loaded collection, or an empty list when no layout is loaded.
const std::vector<HidButtonCaps>& HidInterface::ButtonCaps(ReportType type) const
{
    static const std::vector<HidButtonCaps> kNone;
    return m_descriptor ? m_descriptor->Collections()[m_collection].buttons[static_cast<size_t>(type)] : kNone;
}

const std::vector<HidValueCaps>& HidInterface::ValueCaps(ReportType type) const
{
    static const std::vector<HidValueCaps> kNone;
    return m_descriptor ? m_descriptor->Collections()[m_collection].values[static_cast<size_t>(type)] : kNone;
}

// Waits for events on fd or on the cancel eventfd. The remaining time is recomputed from startMs
// on every round, so EINTR retries and repeated waits of one call share a single budget. kInfinite
// waits without limit. A cancel wins over node errors reported in the same round.
HidInterface::Wait HidInterface::waitFor(int fd, short events, uint32_t timeoutMs, uint64_t startMs) const
{
    for (;;) {
        int timeout = -1;
        if (timeoutMs != kInfinite) {
            const uint64_t elapsed = nowMs() - startMs;
            timeout = elapsed >= timeoutMs ? 0 : static_cast<int>(std::min<uint64_t>(timeoutMs - elapsed, INT32_MAX));
        }
        pollfd fds[2] = {{fd, events, 0}, {m_cancelFd, POLLIN, 0}};
        // Sockets are polled directly; hidraw descriptors go through HidSystem.
        const int n = m_isSocket ? ::poll(fds, 2, timeout) : m_system->Poll(fds, 2, timeout);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return Wait::Gone;
        }
        if (n == 0) {
            return Wait::TimedOut;
        }
        if (fds[1].revents & POLLIN) {
            return Wait::Cancelled;
        }
        if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) {
            return Wait::Gone;
        }
        // Other revents bits alone lead to another round.
        if (fds[0].revents & events) {
            return Wait::Ready;
        }
    }
}

// Reads one report and resizes the buffer to its length. Returns false with gone unset when
// nothing is waiting (EAGAIN on the non-blocking descriptor). Returns false with gone set when the
// stream ended or the read failed otherwise.
bool HidInterface::readOneReport(int fd, std::vector<uint8_t>& report, bool& gone)
{
    gone = false;
    report.resize(kMaxReadBytes);
    for (;;) {
        const ssize_t n = m_isSocket ? ::recv(fd, report.data(), report.size(), 0)
                                     : m_system->Read(fd, report.data(), report.size());
        if (n > 0) {
            report.resize(static_cast<size_t>(n));
            return true;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return false;
        }
        gone = true; // end of stream, ENODEV, EIO, a reset connection: the node is gone
        return false;
    }
}

// Waits until a report of this collection arrives or the time-out, counted from the call's start,
// runs out. The copied bytes always start with a report ID byte. A longer report is cut to count
// bytes, and transferred tells how many were copied.
bool HidInterface::Read(uint8_t* buffer, size_t count, size_t& transferred, uint32_t timeoutMs)
{
    transferred = 0;
    CallGuard guard(*this);
    if (guard.Fd() < 0 || !m_wantRead) {
        return false;
    }
    const HidTopCollection& top = m_descriptor->Collections()[m_collection];
    const bool usesIds = m_descriptor->UsesReportIds();
    const uint64_t start = nowMs();
    std::vector<uint8_t> report;
    for (;;) {
        if (waitFor(guard.Fd(), POLLIN, timeoutMs, start) != Wait::Ready) {
            return false;
        }
        bool gone = false;
        if (!readOneReport(guard.Fd(), report, gone)) {
            if (gone) {
                return false;
            }
            // Nothing was there after all: wait again within the same time budget.
            continue;
        }
        if (usesIds) {
            if (!top.UsesReportId(ReportType::Input, report[0])) {
                continue; // another collection's report on the same node
            }
        } else {
            // Without report IDs a 0 is put in front, so the buffer has the same shape either way.
            report.insert(report.begin(), 0);
        }
        transferred = std::min(count, report.size());
        if (transferred > 0) {
            std::memcpy(buffer, report.data(), transferred);
        }
        return true;
    }
}

// Writes one whole report; on a socket a partial send counts as failure, and an empty report is
// refused.
bool HidInterface::Write(const uint8_t* buffer, size_t count, size_t& transferred, uint32_t timeoutMs)
{
    transferred = 0;
    CallGuard guard(*this);
    if (guard.Fd() < 0 || !m_wantWrite || count == 0) {
        return false;
    }
    // hidraw writes go to NodeWriter, which is given the time-out and the cancel eventfd.
    if (!m_isSocket) {
        // A hidraw write blocks until the device took the report, and POLLOUT says nothing beforehand.
        return m_writer->Write(*m_system, guard.Fd(), std::span(buffer, count), timeoutMs, m_cancelFd, transferred) ==
               NodeWriter::Result::Written;
    }
    const uint64_t start = nowMs();
    for (;;) {
        if (waitFor(guard.Fd(), POLLOUT, timeoutMs, start) != Wait::Ready) {
            return false;
        }
        // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of SIGPIPE, and the call
        // then returns false.
        const ssize_t n = ::send(guard.Fd(), buffer, count, MSG_NOSIGNAL);
        if (n >= 0) {
            transferred = static_cast<size_t>(n);
            return transferred == count;
        }
        // EINTR, or EAGAIN after POLLOUT, just waits again within the remaining time.
        if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
            return false;
        }
    }
}

// Takes the exclusive advisory lock on the lock descriptor. Pauses grow 1, 2, 4, 8 ms and then
// stay at 8, so a 3000 ms wait makes a few hundred tries before Busy. Closed means no node is
// open, or a Close was signalled during a pause. Unsupported means flock failed other than by the
// lock being held.
HidInterface::NodeLock HidInterface::LockNode(uint32_t waitMs)
{
    CallGuard guard(*this);
    if (guard.Fd() < 0) {
        return NodeLock::Closed;
    }
    // flock has no time-out: try, and sleep on the cancel event between tries so that Close still gets through.
    const uint64_t start = nowMs();
    int pauseMs = 1;
    for (;;) {
        const int locked = m_isSocket ? ::flock(guard.LockFd(), LOCK_EX | LOCK_NB)
                                      : m_system->Flock(guard.LockFd(), LOCK_EX | LOCK_NB);
        if (locked == 0) {
            return NodeLock::Locked;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EWOULDBLOCK) {
            return NodeLock::Unsupported;
        }
        const uint64_t elapsed = nowMs() - start;
        if (elapsed >= waitMs) {
            return NodeLock::Busy;
        }
        pollfd cancel{m_cancelFd, POLLIN, 0};
        // The pause never runs past the deadline.
        if (::poll(&cancel, 1, static_cast<int>(std::min<uint64_t>(pauseMs, waitMs - elapsed))) > 0) {
            return NodeLock::Closed;
        }
        pauseMs = std::min(pauseMs * 2, 8);
    }
}

// Does nothing while the interface is closed or closing.
void HidInterface::UnlockNode()
{
    CallGuard guard(*this);
    if (guard.Fd() >= 0) {
        if (m_isSocket) {
            ::flock(guard.LockFd(), LOCK_UN);
        } else {
            m_system->Flock(guard.LockFd(), LOCK_UN);
        }
    }
}

uint64_t HidInterface::OpenGeneration() const
{
    std::lock_guard lock(m_mutex);
    return m_openGeneration;
}

// Drops the reports already waiting without blocking, at most kMaxDiscarded of them. Returns how
// many belonged to this collection, which is all of them when the descriptor uses no report IDs.
// Stops at the first empty poll or failed read.
size_t HidInterface::DiscardPendingInput()
{
    CallGuard guard(*this);
    if (guard.Fd() < 0) {
        return 0;
    }
    const HidTopCollection& top = m_descriptor->Collections()[m_collection];
    const bool usesIds = m_descriptor->UsesReportIds();
    size_t ours = 0;
    std::vector<uint8_t> report;
    for (size_t dropped = 0; dropped < kMaxDiscarded; ++dropped) {
        pollfd fd{guard.Fd(), POLLIN, 0};
        const int n = m_isSocket ? ::poll(&fd, 1, 0) : m_system->Poll(&fd, 1, 0);
        if (n <= 0 || !(fd.revents & POLLIN)) {
            break;
        }
        bool gone = false;
        if (!readOneReport(guard.Fd(), report, gone)) {
            break;
        }
        if (!usesIds || top.UsesReportId(ReportType::Input, report[0])) {
            ++ours;
        }
    }
    return ours;
}

// Decodes one input report, whose first byte is the report ID, into the input data items of that
// ID, under m_mutex. Each matching item is marked set. A value field that cannot be read stops the
// call with false and leaves the later items as they were.
bool HidInterface::UnpackInputReport(const uint8_t* report, size_t length)
{
    std::lock_guard lock(m_mutex);
    if (!m_descriptor || report == nullptr || length == 0) {
        return false;
    }
    const std::span<const uint8_t> bytes(report, length);
    const HidTopCollection& top = m_descriptor->Collections()[m_collection];
    const auto& buttonCaps = top.buttons[0];
    const auto& valueCaps = top.values[0];
    const uint8_t id = report[0];
    auto& items = m_items[0];
    for (size_t i = 0; i < items.size(); ++i) {
        HidDataItem& item = items[i];
        if (item.reportId != id) {
            continue;
        }
        if (item.isButton) {
            // Collects all usages of the page present in the report, cut to the list's size;
            // BufferTooSmall tells that some were missed. E.g. 8 found for a 6-slot list: only the
            // first 6 are checked against the item's range.
            const std::vector<uint16_t> found = ReportUsages(buttonCaps, item.usagePage, bytes);
            item.status = found.size() > item.usageList.size() ? kHidStatusBufferTooSmall : kHidStatusSuccess;
            const size_t taken = std::min(found.size(), item.usageList.size());
            size_t kept = 0;
            for (size_t k = 0; k < taken; ++k) {
                if (found[k] >= item.usageMin && found[k] <= item.usageMax) {
                    item.usageList[kept++] = found[k];
                }
            }
            // A 0 ends a list that is not full, so entries left from an earlier report behind it
            // are not read.
            if (kept < item.usageList.size()) {
                item.usageList[kept] = 0;
            }
        } else {
            // The ref at the same index gives the caps and the field within it.
            const auto& ref = m_valueRefs[0][i];
            const HidValueCaps& caps = valueCaps[ref.caps];
            uint32_t raw = 0;
            if (!ReadField(bytes, caps.layout, ref.field, raw)) {
                item.status = kHidStatusUsageNotFound;
                return false;
            }
            item.rawValue = raw;
            // A negative logicalMin marks a signed field, so the raw bits are sign-extended from
            // bitSize; e.g. an 8-bit 0xFF reads as -1.
            const bool isSigned = caps.layout.logicalMin < 0;
            const int64_t logical = isSigned ? SignExtend(raw, caps.layout.bitSize) : static_cast<int64_t>(raw);
            if (logical < caps.layout.logicalMin || logical > caps.layout.logicalMax) {
                // An out-of-range value is a null state; scaledValue keeps its previous value.
                item.status = kHidStatusNull;
            } else {
                item.status = kHidStatusSuccess;
                // Scaling needs two real ranges; otherwise the logical value is used as it is.
                if (caps.physicalMax > caps.physicalMin && caps.layout.logicalMax > caps.layout.logicalMin) {
                    item.scaledValue = scaleToPhysical(logical, caps);
                } else {
                    item.scaledValue = static_cast<int32_t>(logical);
                }
            }
        }
        item.isSet = true;
    }
    return true;
}

// True while the node path still names the file that was opened: the same device and inode, and
// the same device number for a character device. An open descriptor that reports an error or
// hang-up counts as gone. Gives false when no node path was recorded.
bool HidInterface::IsPresent() const
{
    std::lock_guard lock(m_mutex);
    if (m_nodePath.empty()) {
        return false;
    }
    NodeStat st;
    if (!m_system->Stat(m_nodePath, st) || st.dev != m_nodeDev || st.ino != m_nodeIno ||
        (m_nodeRdev != 0 && st.rdev != m_nodeRdev)) {
        return false;
    }
    if (m_fd >= 0) {
        pollfd fd{m_fd, 0, 0};
        const int n = m_isSocket ? ::poll(&fd, 1, 0) : m_system->Poll(&fd, 1, 0);
        if (n > 0 && (fd.revents & (POLLERR | POLLHUP | POLLNVAL))) {
            return false;
        }
    }
    return true;
}

// From an interface path: the hex after "vid_" in any case, or 0 when it is absent.
uint16_t HidInterface::VendorIdOfPath(std::string_view path)
{
    return hexAfterMarker(path, "vid_");
}

// Same as VendorIdOfPath, but after "pid_".
uint16_t HidInterface::ProductIdOfPath(std::string_view path)
{
    return hexAfterMarker(path, "pid_");
}

} // namespace keyvane::device
