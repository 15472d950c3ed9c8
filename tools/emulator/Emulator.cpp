/*
 * Emulates the keyboard's HID interfaces as folders holding uevent, report_descriptor and a
 * sequenced-packet socket named node that hosts connect to. An Impl guarded by one mutex holds the
 * firmware, the nodes and the fault settings, and every public method locks it. One serving thread
 * polls the wake eventfd, the listeners and the connections, handing each request on a command
 * node to onRequest. There the answer is made, shaped by the fault settings and broadcast by
 * sendToAll. Changes to the descriptor set call wake and bump generation.
 */
#include "emulator/Emulator.h"

#include "emulator/Descriptors.h"
#include "emulator/Firmware.h"
#include "emulator/ModelInfo.h"
#include "emulator/PrivateFiles.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace keyvane::emulator {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Largest message taken off a node in one piece; longer ones are reported with their real length and rejected.
constexpr std::size_t kReceiveBuffer = 1024;

// Reads errno at the throw, so it must be called right after the failing call, before anything
// else can change errno.
[[noreturn]] void throwErrno(const std::string& what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

} // namespace

struct Emulator::Impl {
    // One emulated interface: its folder on disk, the listening socket behind its node file, and
    // every accepted host connection.
    struct Node {
        fs::path folder;
        int listenFd = -1;
        std::vector<int> connections;
        bool commands = false; // takes requests and sends their answers
        bool consumer = false; // sends the consumer-control notifications
    };

    // An answer held back by the delay fault. node is an index into nodes and is checked against
    // the current size before sending.
    struct Delayed {
        Clock::time_point due;
        std::size_t node;
        Report answer;
        std::size_t size;
        int requester; // the connection the request came on
    };

    struct Injection {
        uint64_t request; // number of the request that gets the status
        uint8_t status;
    };

    // Members are initialised in declaration order, which puts options before model and model
    // before firmware, as each needs the one before it.
    explicit Impl(EmulatorOptions opts) : options(std::move(opts)), model(InfoOf(options.model)), firmware(model) {}

    EmulatorOptions options;
    ModelInfo model;

    mutable std::mutex mutex;
    Firmware firmware;
    std::vector<Node> nodes; // empty while unplugged; command interface first
    // The serving thread compares it before and after its poll to tell whether the descriptors it
    // polled are still the ones held.
    uint64_t generation = 0; // changes whenever plugging closes or replaces descriptors
    bool stopping = false;
    // An eventfd; wake adds 1 to it, which makes the blocked poll in serve return so the thread
    // can rebuild its descriptor set.
    int wakeFd = -1;
    std::thread thread;

    uint64_t requestsReceived = 0;
    uint64_t badRequests = 0;
    std::vector<std::vector<uint8_t>> log;
    int dropCount = 0;
    int delayCount = 0;
    std::chrono::milliseconds delay{0};
    int shortCount = 0;
    // Used only while shortCount is above 0; ShortenNextAnswers sets it between 1 and kReportSize
    // - 1.
    std::size_t shortSize = kReportSize;
    std::vector<Injection> injections;
    bool stalled = false;
    std::vector<Delayed> delayed;

    void wake() const
    {
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(wakeFd, &one, sizeof one);
    }

    void plugLocked();
    void unplugLocked();
    void closeNode(Node& node);
    void acceptPending(Node& node);
    void sendToAll(Node& node, const uint8_t* data, std::size_t size, int requester = -1);
    void sendInput(bool toCommandNodes, const uint8_t* data, std::size_t size);
    void sendConsumerReport(uint16_t usage);
    void onRequest(std::size_t nodeIndex, int requester, const uint8_t* data, std::size_t size);
    void serve();
};

// Does nothing when already plugged. With sharedNode one interface carries both collections, its
// consumer reports prefixed with kSharedConsumerReportId. Otherwise there are two interfaces, the
// consumer one without a report id.
void Emulator::Impl::plugLocked()
{
    if (!nodes.empty())
        return;
    MakePrivateFolder(options.root);

    struct Layout {
        std::vector<uint8_t> descriptor;
        bool commands;
        bool consumer;
    };
    std::vector<Layout> layouts;
    if (options.sharedNode) {
        auto descriptor = CommandCollectionDescriptor();
        const auto consumer = ConsumerCollectionDescriptor(kSharedConsumerReportId);
        descriptor.insert(descriptor.end(), consumer.begin(), consumer.end());
        layouts.push_back({descriptor, true, true});
    } else {
        layouts.push_back({CommandCollectionDescriptor(), true, false});
        layouts.push_back({ConsumerCollectionDescriptor(0), false, true});
    }

    std::vector<Node> made;
    std::vector<fs::path> temporaries;
    try {
        for (std::size_t i = 0; i < layouts.size(); ++i) {
            // With name "kb" the interfaces become "kb-if0" and "kb-if1", each first assembled in
            // ".kb-if0.new" and so on.
            const std::string name = options.name + "-if" + std::to_string(i);
            const fs::path folder = options.root / name;
            const fs::path building = options.root / ("." + name + ".new");
            // Leftovers of an earlier run are removed so the rename below does not meet an
            // existing folder.
            fs::remove_all(building);
            fs::remove_all(folder);
            temporaries.push_back(building);
            // The folder takes its name once uevent and descriptor are in it; the node follows, already listening,
            // so a host that sees the node finds everything else and can connect at once.
            MakePrivateFolder(building);
            // Each emulated keyboard sits on a port of its own: its interfaces share HID_PHYS, and only they.
            const std::string uevent = UeventText(model, "emulated-" + options.name, static_cast<int>(i), "");
            WritePrivateFile(building / "uevent", uevent.data(), uevent.size());
            WritePrivateFile(building / "report_descriptor", layouts[i].descriptor.data(),
                             layouts[i].descriptor.size());
            fs::rename(building, folder);
            Node node;
            node.folder = folder;
            node.commands = layouts[i].commands;
            node.consumer = layouts[i].consumer;
            made.push_back(node);
            // The descriptor is stored into the element already in made, so the cleanup below can
            // close it if a later interface fails.
            made.back().listenFd = ListenPrivate(SOCK_SEQPACKET, folder / "node", 64);
        }
    } catch (...) {
        // Any failure undoes everything built so far: listeners are closed, finished and
        // half-built folders removed, and the exception rethrown. nodes stays empty, so the
        // keyboard remains unplugged.
        for (Node& node : made) {
            if (node.listenFd >= 0)
                ::close(node.listenFd);
            std::error_code ignored;
            fs::remove_all(node.folder, ignored);
        }
        for (const fs::path& path : temporaries) {
            std::error_code ignored;
            fs::remove_all(path, ignored);
        }
        throw;
    }
    nodes = std::move(made);
    // The serving thread discards whatever it polled before this change and rebuilds its set with
    // the new listeners.
    ++generation;
    wake();
}

void Emulator::Impl::closeNode(Node& node)
{
    for (int fd : node.connections)
        ::close(fd);
    node.connections.clear();
    if (node.listenFd >= 0)
        ::close(node.listenFd);
    node.listenFd = -1;
}

// Does nothing when unplugged. Delayed answers are cleared because they name nodes by index, and a
// later plug would give those indexes to new nodes.
void Emulator::Impl::unplugLocked()
{
    if (nodes.empty())
        return;
    // The node goes first: from then on the device is absent, and a host whose connection ends finds it gone.
    for (Node& node : nodes) {
        std::error_code ignored;
        fs::remove(node.folder / "node", ignored);
    }
    for (Node& node : nodes) {
        closeNode(node);
        std::error_code ignored;
        fs::remove_all(node.folder, ignored);
    }
    nodes.clear();
    delayed.clear();
    ++generation;
    wake();
}

// Accepts every connection waiting on the node's listener and adds each to node.connections,
// stopping at the first failed accept.
void Emulator::Impl::acceptPending(Node& node)
{
    if (node.listenFd < 0)
        return;
    for (;;) {
        const int fd = ::accept4(node.listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return; // EAGAIN: nobody waiting; other errors concern only the connection that failed
        node.connections.push_back(fd);
        wake(); // when called from another thread, the serving thread must start watching the new connection
    }
}

// hidraw queues a report on every open descriptor before it wakes any reader. The connection that asked gets an
// answer last, so that once its host has the answer every other connection has it queued too: a host that then
// takes its turn and drops what is queued cannot meet that answer later.
void Emulator::Impl::sendToAll(Node& node, const uint8_t* data, std::size_t size, int requester)
{
    // Connections already made but not yet taken off the backlog are open as far as the host knows.
    acceptPending(node);
    // A full queue counts as delivered: the report is lost for that host, but the connection stays
    // open. Only other errors mark the connection as gone.
    auto sendTo = [&](int fd) {
        const ssize_t sent = ::send(fd, data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
        // A host that does not read loses reports once its queue is full, as with a hidraw node.
        return sent >= 0 || errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    };
    // Failed connections are collected first and closed after the loop, since erasing from
    // node.connections while iterating it would invalidate the loop.
    std::vector<int> gone;
    bool requesterOpen = false;
    for (int fd : node.connections) {
        if (fd == requester)
            requesterOpen = true;
        else if (!sendTo(fd))
            gone.push_back(fd);
    }
    if (requesterOpen && !sendTo(requester))
        gone.push_back(requester);
    for (int fd : gone) {
        ::close(fd);
        std::erase(node.connections, fd);
    }
}

// Broadcasts either to the command nodes or to the consumer nodes; with a shared node the same
// interface receives both kinds.
void Emulator::Impl::sendInput(bool toCommandNodes, const uint8_t* data, std::size_t size)
{
    for (Node& node : nodes)
        if (toCommandNodes ? node.commands : node.consumer)
            sendToAll(node, data, size);
}

// Usage 0x0402 becomes 02 04 00 00: the low byte first, then the second usage slot left zero. On a
// shared node the report id comes before it.
void Emulator::Impl::sendConsumerReport(uint16_t usage)
{
    std::vector<uint8_t> report;
    if (options.sharedNode)
        report.push_back(kSharedConsumerReportId);
    report.insert(report.end(), {static_cast<uint8_t>(usage & 0xFF), static_cast<uint8_t>(usage >> 8), 0, 0});
    sendInput(false, report.data(), report.size());
}

// Steps run in a fixed order: the request is logged and numbered, an injected status replaces the
// firmware's answer, then drop, shorten and delay apply. A dropped answer returns before the
// shorten and delay counters are touched, so with "drop 1" and "short 1" the second answer is the
// one shortened.
void Emulator::Impl::onRequest(std::size_t nodeIndex, int requester, const uint8_t* data, std::size_t size)
{
    log.emplace_back(data, data + size);
    const uint64_t number = ++requestsReceived;

    Report answer;
    const auto injected = std::find_if(injections.begin(), injections.end(),
                                       [number](const Injection& i) { return i.request == number; });
    if (injected != injections.end()) {
        // An injected status bypasses Handle, so that request neither reaches the firmware's state
        // nor counts as bad.
        answer = Firmware::StatusAnswer(data, size, injected->status);
    } else {
        const Firmware::Result result = firmware.Handle(data, size);
        if (result.rejected)
            ++badRequests;
        answer = result.answer;
    }
    // Every injection for this number is removed, so when two target the same request only the
    // first one queued takes effect.
    std::erase_if(injections, [number](const Injection& i) { return i.request <= number; });

    if (dropCount > 0) {
        --dropCount;
        return;
    }
    std::size_t answerSize = answer.size();
    if (shortCount > 0) {
        --shortCount;
        // The answer keeps its full contents; only the number of bytes sent is cut, so a shortened
        // answer is a prefix of the real one.
        answerSize = shortSize;
    }
    if (delayCount > 0) {
        --delayCount;
        // The answer is copied into the queue together with the requesting connection, so it still
        // reaches that connection last when its time comes.
        delayed.push_back({Clock::now() + delay, nodeIndex, answer, answerSize, requester});
        return;
    }
    sendToAll(nodes[nodeIndex], answer.data(), answerSize, requester);
}

// Runs on the thread started by the constructor and holds the mutex except while blocked in poll.
// Each pass rebuilds the poll set and waits for activity, a wake, or the next delayed answer. It
// then reads requests, drops closed connections, accepts new ones, and sends the answers that have
// come due.
void Emulator::Impl::serve()
{
    std::vector<pollfd> fds;
    std::vector<uint8_t> buffer(kReceiveBuffer);
    std::unique_lock lock(mutex);
    while (!stopping) {
        // Build the set: the wake-up event, every listening node, every connection. While stalled, requests
        // are left on the connections; only a hang-up is noticed.
        fds.clear();
        fds.push_back({wakeFd, POLLIN, 0});
        for (const Node& node : nodes) {
            fds.push_back({node.listenFd, POLLIN, 0});
            for (int fd : node.connections)
                fds.push_back({fd, static_cast<short>(stalled && node.commands ? 0 : POLLIN), 0});
        }
        int timeout = -1;
        if (!delayed.empty()) {
            const auto next = std::min_element(delayed.begin(), delayed.end(),
                                               [](const Delayed& a, const Delayed& b) { return a.due < b.due; });
            // Rounding up means poll never returns before the earliest due time. A due time
            // already past gives 0, and anything beyond 60 seconds is capped, the loop simply
            // passing again.
            const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next->due - Clock::now());
            timeout = static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(wait.count(), 0, 60'000));
        }
        const uint64_t builtFor = generation;

        // The lock is released only around poll, so public methods can change the state meanwhile;
        // they call wake to end the poll early.
        lock.unlock();
        const int ready = ::poll(fds.data(), fds.size(), timeout);
        lock.lock();
        if (stopping)
            break;

        // Reading the eventfd resets its counter to zero however many wakes were queued, so the
        // next poll blocks again.
        if (ready > 0 && (fds[0].revents & POLLIN)) {
            uint64_t count;
            [[maybe_unused]] ssize_t n = ::read(wakeFd, &count, sizeof count);
        }
        // If plugging or unplugging happened during the poll, the polled descriptors may be closed
        // or reused. The results are then ignored, and the next pass rebuilds the set.
        if (ready > 0 && builtFor == generation) {
            for (std::size_t n = 0; n < nodes.size(); ++n) {
                Node& node = nodes[n];
                // Each polled descriptor is matched to the node that owns it; the wake descriptor
                // and the listeners are in no connection list and are skipped.
                for (const pollfd& p : fds) {
                    const auto it = std::find(node.connections.begin(), node.connections.end(), p.fd);
                    if (p.revents == 0 || it == node.connections.end())
                        continue;
                    bool drop = (p.revents & (POLLERR | POLLNVAL)) != 0;
                    if (!drop && (p.revents & POLLIN) && !(stalled && node.commands)) {
                        // MSG_TRUNC makes recv return the message's full length even when it
                        // exceeds the buffer, hence the min below before the bytes are used.
                        const ssize_t got = ::recv(p.fd, buffer.data(), buffer.size(), MSG_DONTWAIT | MSG_TRUNC);
                        // A zero-length packet without a hang-up is a real empty request and is
                        // passed on with size 0; zero together with a hang-up means the host
                        // closed.
                        if (got > 0 || (got == 0 && !(p.revents & POLLHUP))) {
                            const std::size_t size = static_cast<std::size_t>(got);
                            // Messages arriving on a consumer-only node are read and discarded.
                            if (node.commands)
                                onRequest(n, p.fd, buffer.data(), std::min(size, buffer.size()));
                        } else if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                            drop = true;
                        }
                    } else if (!drop && (p.revents & POLLHUP)) {
                        drop = true; // the host went away (while stalled, what it left unread goes with it)
                    }
                    if (drop) {
                        ::close(p.fd);
                        node.connections.erase(std::find(node.connections.begin(), node.connections.end(), p.fd));
                    }
                }
            }
            // New connections are taken after the existing ones are served, so their requests are
            // first read on the next pass.
            for (Node& node : nodes)
                acceptPending(node);
        }

        // Late answers whose time has come, oldest first.
        std::sort(delayed.begin(), delayed.end(), [](const Delayed& a, const Delayed& b) { return a.due < b.due; });
        const auto now = Clock::now();
        std::size_t due = 0;
        while (due < delayed.size() && delayed[due].due <= now) {
            // An answer whose node index is at or beyond the node count is not sent and is erased
            // with the others.
            if (delayed[due].node < nodes.size())
                sendToAll(nodes[delayed[due].node], delayed[due].answer.data(), delayed[due].size,
                          delayed[due].requester);
            ++due;
        }
        // Only the entries that came due are erased; later ones stay queued and set the next poll
        // timeout.
        delayed.erase(delayed.begin(), delayed.begin() + static_cast<std::ptrdiff_t>(due));
    }
}

// The eventfd is created before the thread starts, since serve polls it from its first pass.
Emulator::Emulator(EmulatorOptions options) : m_impl(std::make_unique<Impl>(std::move(options)))
{
    m_impl->wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_impl->wakeFd < 0)
        throwErrno("eventfd");
    // The thread holds the raw Impl pointer; the destructor joins it before m_impl is destroyed.
    m_impl->thread = std::thread([impl = m_impl.get()] { impl->serve(); });
}

// Unplugging, setting stopping and waking happen under the lock. The join comes after releasing
// it, because serve needs the lock to see stopping and leave its loop.
Emulator::~Emulator()
{
    {
        std::lock_guard lock(m_impl->mutex);
        m_impl->unplugLocked();
        m_impl->stopping = true;
        m_impl->wake();
    }
    m_impl->thread.join();
    ::close(m_impl->wakeFd);
}

void Emulator::Plug()
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->plugLocked();
}

void Emulator::Unplug()
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->unplugLocked();
}

bool Emulator::IsPlugged() const
{
    std::lock_guard lock(m_impl->mutex);
    return !m_impl->nodes.empty();
}

std::vector<fs::path> Emulator::DeviceFolders() const
{
    std::lock_guard lock(m_impl->mutex);
    std::vector<fs::path> folders;
    for (const auto& node : m_impl->nodes)
        folders.push_back(node.folder);
    return folders;
}

int Emulator::KeyCount() const
{
    return m_impl->model.keyCount;
}
int Emulator::KeyTableSize() const
{
    return m_impl->model.keyTableSize;
}

std::array<uint8_t, 44> Emulator::DeviceInfo() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->firmware.DeviceInfo();
}

void Emulator::SetDeviceInfo(const std::array<uint8_t, 44>& block)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->firmware.SetDeviceInfo(block);
}

void Emulator::SetActiveProfile(int profile)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->firmware.SetActiveProfile(static_cast<uint8_t>(profile));
}

// Sets the profile before sending the 0x0402 press and the zero release, so a host that reads the
// active profile after the notification sees the new one.
void Emulator::PressProfileKey(int profile)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->firmware.SetActiveProfile(static_cast<uint8_t>(profile));
    m_impl->sendConsumerReport(0x0402);
    m_impl->sendConsumerReport(0);
}

void Emulator::SetMacroCapacityUnits(uint8_t units)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->firmware.SetMacroCapacityUnits(units);
}

void Emulator::SetModeList(const std::vector<uint8_t>& modes)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->firmware.SetModeList(modes);
}

std::vector<uint8_t> Emulator::KeyTable(int profile) const
{
    std::lock_guard lock(m_impl->mutex);
    // A negative profile yields an empty table without reaching the firmware.
    return profile < 0 ? std::vector<uint8_t>{} : m_impl->firmware.KeyTable(static_cast<std::size_t>(profile));
}

void Emulator::SetKeyTable(int profile, const std::vector<uint8_t>& table)
{
    std::lock_guard lock(m_impl->mutex);
    // A negative profile is ignored.
    if (profile >= 0)
        m_impl->firmware.SetKeyTable(static_cast<std::size_t>(profile), table);
}

std::vector<uint8_t> Emulator::DefaultKeyTable() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->firmware.DefaultKeyTable();
}

std::vector<uint8_t> Emulator::MacroArea() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->firmware.MacroArea();
}

void Emulator::SetMacroArea(const std::vector<uint8_t>& area)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->firmware.SetMacroArea(area);
}

std::vector<uint8_t> Emulator::LightingArea() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->firmware.LightingArea();
}

void Emulator::SetLightingArea(const std::vector<uint8_t>& area)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->firmware.SetLightingArea(area);
}

std::vector<uint8_t> Emulator::KeyColourArea() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->firmware.KeyColourArea();
}

// Appends to the firmware dump a line like "plugged yes requests 12 bad-requests 1". A second line
// follows, like "faults drop 0 delay 2x500ms short 1x10B stall off", with one " status
// 0xFF@request-13" entry per pending injection.
std::string Emulator::DumpState() const
{
    std::lock_guard lock(m_impl->mutex);
    const Impl& d = *m_impl;
    std::string out = d.firmware.Dump();
    out += "plugged " + std::string(d.nodes.empty() ? "no" : "yes");
    out += " requests " + std::to_string(d.requestsReceived) + " bad-requests " + std::to_string(d.badRequests);
    out += "\nfaults drop " + std::to_string(d.dropCount) + " delay " + std::to_string(d.delayCount) + "x" +
           std::to_string(d.delay.count()) + "ms short " + std::to_string(d.shortCount) + "x" +
           std::to_string(d.shortSize) + "B stall " + (d.stalled ? "on" : "off");
    for (const auto& injection : d.injections) {
        char text[48];
        std::snprintf(text, sizeof text, " status 0x%02X@request-%llu", static_cast<unsigned>(injection.status),
                      static_cast<unsigned long long>(injection.request));
        out += text;
    }
    out += "\n";
    return out;
}

void Emulator::SendNotification(uint16_t usage)
{
    std::lock_guard lock(m_impl->mutex);
    // A usage followed by a zero usage, so each notification reads as a press and its release.
    m_impl->sendConsumerReport(usage);
    m_impl->sendConsumerReport(0);
}

void Emulator::DropNextAnswers(int count)
{
    std::lock_guard lock(m_impl->mutex);
    // Replaces any remaining count rather than adding to it; a negative count becomes 0, as in the
    // other fault setters.
    m_impl->dropCount = std::max(count, 0);
}

void Emulator::DelayNextAnswers(int count, std::chrono::milliseconds delay)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->delayCount = std::max(count, 0);
    m_impl->delay = std::max(delay, std::chrono::milliseconds{0});
}

void Emulator::ShortenNextAnswers(int count, std::size_t bytes)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->shortCount = std::max(count, 0);
    // Replaces the pending count. The size is kept between 1 and kReportSize - 1 bytes, so a
    // shortened answer always loses at least one byte.
    m_impl->shortSize = std::clamp<std::size_t>(bytes, 1, kReportSize - 1);
}

void Emulator::AnswerStatus(uint8_t status, int skipRequests)
{
    std::lock_guard lock(m_impl->mutex);
    // Targets a request by number: with 10 requests received and skipRequests 2, request 13 gets
    // the status. Injections accumulate, unlike the counted faults.
    m_impl->injections.push_back(
        {m_impl->requestsReceived + static_cast<uint64_t>(std::max(skipRequests, 0)) + 1, status});
}

void Emulator::SendStrayAnswer()
{
    std::lock_guard lock(m_impl->mutex);
    // Builds an answer no request asked for and sends it to every connection on the command nodes,
    // with no requester to put last.
    Report stray{};
    stray[0] = kCommandReportId;
    stray[7] = kStatusOk;
    std::fill(stray.begin() + kPayloadOffset, stray.end(), 0xEE);
    SealReport(stray);
    m_impl->sendInput(true, stray.data(), stray.size());
}

void Emulator::StallRequests(bool stalled)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->stalled = stalled;
    // The wake makes serve rebuild its poll set with the new events for command connections.
    m_impl->wake();
}

std::vector<std::vector<uint8_t>> Emulator::RequestLog() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->log;
}

void Emulator::ClearRequestLog()
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->log.clear();
}

uint64_t Emulator::BadRequestCount() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->badRequests;
}

int Emulator::ConnectionCount() const
{
    std::lock_guard lock(m_impl->mutex);
    int count = 0;
    for (auto& node : m_impl->nodes) {
        // Connections still waiting on a listener are accepted first, so a host that has just
        // connected is counted.
        m_impl->acceptPending(node);
        count += static_cast<int>(node.connections.size());
    }
    return count;
}

} // namespace keyvane::emulator
