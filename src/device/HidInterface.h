#pragma once

#include "device/HidSystem.h"
#include "device/NodeWriter.h"
#include "device/ReportDescriptor.h"

#include <array>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace keyvane::device {

// Status values stored in HidDataItem::status.
inline constexpr uint32_t kHidStatusSuccess = 0x00110000;
inline constexpr uint32_t kHidStatusNull = 0x80110001;           // value outside its logical range
inline constexpr uint32_t kHidStatusBufferTooSmall = 0xC0110007; // more usages set than the list holds
inline constexpr uint32_t kHidStatusUsageNotFound = 0xC0110004;  // the report is too short for the field

// One unit of report content: a button capability, or one usage of a value capability.
struct HidDataItem {
    bool isButton = false;
    uint16_t usagePage = 0;
    uint32_t status = 0;
    uint32_t reportId = 0;
    bool isSet = false;
    // Button part.
    uint32_t usageMin = 0;
    uint32_t usageMax = 0;
    uint32_t maxUsageCount = 0;
    std::vector<uint16_t> usageList; // maxUsageCount entries
    // Value part.
    uint16_t usage = 0;
    uint32_t rawValue = 0;
    int32_t scaledValue = 0;
};

struct HidAttributes {
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    uint16_t versionNumber = 0;
};

struct HidCaps {
    uint16_t usage = 0;
    uint16_t usagePage = 0;
    // Report byte lengths include the report id byte (0 when the device declares no ids).
    uint16_t inputReportByteLength = 0;
    uint16_t outputReportByteLength = 0;
    uint16_t featureReportByteLength = 0;
    std::array<uint16_t, kReportTypeCount> numberButtonCaps{};
    std::array<uint16_t, kReportTypeCount> numberValueCaps{};
};

// One top-level collection of one HID node: a hidraw node, or an emulated node (a SOCK_SEQPACKET socket in a
// folder of KEYVANE_HID_ROOT). Paths have the form "hid#vid_VVVV&pid_PPPP&colNN#<node path>": ids in upper-case
// hex, NN the decimal number of the top-level collection in the node's descriptor, counted from 01.
//
// Reads wait with poll() on a non-blocking descriptor and an eventfd; hidraw writes run on a NodeWriter; Close() from another thread
// wakes a waiting Read or Write, which then returns false, and does not release the descriptor until that
// call has left. One Read and one Write may run at the same time; Open, Close and UnpackInputReport are
// called by the thread that owns the object (Close also from another one).
class HidInterface {
public:
    static constexpr uint32_t kInfinite = 0xFFFFFFFF;

    HidInterface();
    ~HidInterface();
    HidInterface(const HidInterface&) = delete;
    HidInterface& operator=(const HidInterface&) = delete;

    // Lists every top-level collection of every present node: the folders of KEYVANE_HID_ROOT in byte order
    // of name when that variable is set, otherwise the hidraw class folder in numeric order of N (see
    // SurveyHidNodes). Nodes whose uevent or report descriptor cannot be read are left out, and so are the
    // collections with a fault of their own. False (and an empty list) only when the folder exists but cannot be
    // listed.
    bool Enumerate();
    const std::string* NextPath();
    void ReleasePathList();
    size_t PathCount() const { return m_paths.size(); }

    // There is no exclusive open of a HID node on Linux: every opener may read and write, so shareReadOnly
    // is kept as asked but grants nothing more or less. `overlapped` is kept as well; every transfer is timed.
    bool Open(const std::string& path, bool wantRead, bool wantWrite, bool overlapped, bool shareReadOnly);
    void Close();
    bool IsOpen() const;

    // One input report of this collection, report id first (0 prepended when the device declares no ids).
    // Reports whose id belongs to no input of this collection (other collections on the same node) are
    // skipped. A report longer than `count` is cut to `count` bytes.
    bool Read(uint8_t* buffer, size_t count, size_t& transferred, uint32_t timeoutMs);
    // One output report, report id first.
    bool Write(const uint8_t* buffer, size_t count, size_t& transferred, uint32_t timeoutMs);
    // Drops every input report already waiting on the node; returns how many of them were this collection's (the
    // node's other collections, such as the keys of the same keyboard, arrive on it too).
    size_t DiscardPendingInput();

    bool UnpackInputReport(const uint8_t* report, size_t length);

    // Takes the identity and report layout of collection `collection` (from 0) of `descriptor`, as Open does after
    // opening a node; for reports that come from elsewhere than a node (recorded or generated ones). False when
    // the descriptor is malformed or has no such collection; the items are then empty.
    bool LoadLayout(std::span<const uint8_t> descriptor, size_t collection, const HidAttributes& attributes);

    // The advisory lock that keeps other programs off the node while this one exchanges reports with it: flock on
    // the hidraw descriptor, or on the folder of an emulated node. It belongs to this open (another open of the
    // same node, even in this process, is another program to it) and goes with Close. LockNode waits up to
    // `waitMs` for another holder to let go; Close from another thread ends the wait.
    enum class NodeLock { Locked, Busy, Closed, Unsupported };
    NodeLock LockNode(uint32_t waitMs);
    void UnlockNode();
    // Changes with every successful Open: what was held or owed on an earlier open does not carry over.
    uint64_t OpenGeneration() const;

    // True while the node opened last still exists, is the same node (not a new one under the same name)
    // and has not hung up. Costs a stat() and a zero-time poll().
    bool IsPresent() const;

    static uint16_t VendorIdOfPath(std::string_view path);
    static uint16_t ProductIdOfPath(std::string_view path);

    const std::string& Path() const { return m_path; }
    const HidAttributes& Attributes() const { return m_attributes; }
    const HidCaps& Caps() const { return m_caps; }
    const std::vector<HidDataItem>& DataItems(ReportType type) const { return m_items[static_cast<size_t>(type)]; }
    const std::vector<HidButtonCaps>& ButtonCaps(ReportType type) const;
    const std::vector<HidValueCaps>& ValueCaps(ReportType type) const;
    bool WantRead() const { return m_wantRead; }
    bool WantWrite() const { return m_wantWrite; }
    bool Overlapped() const { return m_overlapped; }
    bool ShareReadOnly() const { return m_shareReadOnly; }

private:
    // Guards the descriptor for the duration of one transfer; Close waits until every guard is gone.
    class CallGuard;
    enum class Wait { Ready, TimedOut, Cancelled, Gone };

    void closeLocked(std::unique_lock<std::mutex>& lock);
    Wait waitFor(int fd, short events, uint32_t timeoutMs, uint64_t startMs) const;
    bool readOneReport(int fd, std::vector<uint8_t>& report, bool& gone);
    bool loadLayoutLocked(std::span<const uint8_t> descriptor, size_t collection, const HidAttributes& attributes);
    void buildItems();

    std::vector<std::string> m_paths;
    size_t m_cursor = 0;

    bool m_wantRead = false;
    bool m_wantWrite = false;
    bool m_overlapped = false;
    bool m_shareReadOnly = false;
    std::string m_path;

    mutable std::mutex m_mutex;
    std::condition_variable m_idle;
    int m_fd = -1;
    int m_lockFd = -1; // the folder of an emulated node; -1 for hidraw, whose own descriptor is locked
    uint64_t m_openGeneration = 0;
    int m_cancelFd = -1;
    int m_activeCalls = 0;
    bool m_closing = false;
    bool m_isSocket = false;
    HidSystem* m_system; // the system the node was opened with
    std::unique_ptr<NodeWriter> m_writer;
    std::string m_nodePath;
    dev_t m_nodeDev = 0;
    ino_t m_nodeIno = 0;
    dev_t m_nodeRdev = 0;

    std::optional<ReportDescriptor> m_descriptor;
    size_t m_collection = 0;
    HidAttributes m_attributes;
    HidCaps m_caps;
    std::array<std::vector<HidDataItem>, kReportTypeCount> m_items;
    struct ValueRef {
        size_t caps = 0;
        uint32_t field = 0;
    };
    std::array<std::vector<ValueRef>, kReportTypeCount> m_valueRefs; // parallel to the value items
};

} // namespace keyvane::device
