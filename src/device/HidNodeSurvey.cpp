/*
 * Finds the HID nodes present on the system and reads what each one declares, without opening any
 * of them. SurveyHidNodes picks one of two sources: the folders under KEYVANE_HID_ROOT when that
 * variable is set and non-empty, otherwise the hidraw class folder named by the current HidSystem.
 * For every node it reads the uevent text for HID_ID, HID_NAME and HID_PHYS, then the report
 * descriptor, stopping at the first failure and noting it in the record's problem.
 * HidNodeRecord::Paths turns each collection that parsed into an interface path, and
 * SplitInterfacePath takes such a path apart again.
 */
#include "device/HidNodeSurvey.h"

#include "device/HidSystem.h"
#include "device/TrustedFolder.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace keyvane::device {

namespace {

// Value of one hex digit in either case, or -1 for any other character, which parseHexGroup treats
// as a parse failure.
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

// One hexadecimal group of HID_ID: 1 to 8 digits, nothing else.
bool parseHexGroup(std::string_view text, uint32_t& value)
{
    // An empty group is rejected, and so is one of more than 8 digits, which would not fit the
    // 32-bit value. Example: "1a2b" gives 0x1A2B.
    if (text.empty() || text.size() > 8) {
        return false;
    }
    value = 0;
    for (char c : text) {
        const int d = hexDigit(c);
        if (d < 0) {
            return false;
        }
        value = (value << 4) | static_cast<uint32_t>(d);
    }
    return true;
}

// The value of `key` in uevent text; false when the key is absent.
bool ueventValue(const std::vector<uint8_t>& uevent, std::string_view key, std::string_view& value)
{
    // A key matches only when '=' follows it directly, so HID_ID does not match a line that starts
    // "HID_IDX=". The first matching line wins. The value is a view into `uevent`, which must
    // outlive it.
    const std::string_view text(reinterpret_cast<const char*>(uevent.data()), uevent.size());
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        const std::string_view line = text.substr(pos, end - pos);
        // When the last line has no newline, end equals the size and pos moves past it, which ends
        // the loop.
        pos = end + 1;
        if (line.size() > key.size() && line.substr(0, key.size()) == key && line[key.size()] == '=') {
            value = line.substr(key.size() + 1);
            return true;
        }
    }
    return false;
}

// Folds only ASCII capitals; every other byte must match exactly.
bool equalsNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return (x >= 'A' && x <= 'Z' ? x + 32 : x) == (y >= 'A' && y <= 'Z' ? y + 32 : y);
           });
}

// HID_PHYS without a trailing "/inputN": the same for every interface of one USB device.
std::string physicalFromHidPhys(const std::vector<uint8_t>& uevent)
{
    std::string_view phys;
    // Example: "usb-1-2/input1" becomes "phys:usb-1-2". A last part of "input" with no digits, or
    // "inputx", stays whole.
    if (!ueventValue(uevent, "HID_PHYS", phys) || phys.empty()) {
        return {};
    }
    const size_t slash = phys.rfind('/');
    if (slash != std::string_view::npos && phys.substr(slash + 1, 5) == "input") {
        const std::string_view digits = phys.substr(slash + 6);
        if (!digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            phys = phys.substr(0, slash);
        }
    }
    return "phys:" + std::string(phys);
}

// The device two levels above the HID device in sysfs (HID device → USB interface → USB device).
std::string physicalFromSysfs(const std::string& deviceLink)
{
    // realpath follows the device link to its real place in sysfs. Each pass drops the last
    // component, so "/sys/devices/a/b/c" becomes "/sys/devices/a". The result is empty when a cut
    // would leave only the root or nothing at all.
    char* resolved = ::realpath(deviceLink.c_str(), nullptr);
    if (!resolved) {
        return {};
    }
    std::string path = resolved;
    std::free(resolved);
    for (int up = 0; up < 2; ++up) {
        const size_t slash = path.rfind('/');
        if (slash == std::string::npos || slash == 0) {
            return {};
        }
        path.resize(slash);
    }
    return "sysfs:" + path;
}

// Names in a folder; false when the folder exists but cannot be read.
bool listFolder(const std::string& folder, std::vector<std::string>& names)
{
    // Entries come in readdir order; both callers sort them afterwards.
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) {
        return errno == ENOENT || errno == ENOTDIR; // nothing there: no devices
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    ::closedir(dir);
    return true;
}

// Reads uevent and descriptor of one node into `record`, noting the first problem.
void readNodeFiles(HidNodeRecord& record, const std::string& ueventPath, const std::string& descriptorPath)
{
    std::vector<uint8_t> uevent, descriptor;
    // Only the first problem is kept. A node without a valid HID_ID is rejected before its
    // descriptor is read, so descriptorRead stays false for it. errno is still the failing read's
    // when strerror looks at it.
    if (!ReadNodeFile(ueventPath, kMaxUeventFileBytes, uevent)) {
        record.problem = std::string("uevent cannot be read: ") + std::strerror(errno);
        return;
    }
    record.idsKnown = ParseHidId(uevent, record.vendorId, record.productId);
    if (!record.idsKnown) {
        record.problem = "uevent has no valid HID_ID";
        return;
    }
    std::string_view name;
    if (ueventValue(uevent, "HID_NAME", name)) {
        record.hidName = std::string(name);
    }
    // physical may stay empty here; each caller then supplies its own fallback.
    record.physical = physicalFromHidPhys(uevent);
    if (!ReadNodeFile(descriptorPath, kMaxDescriptorFileBytes, descriptor)) {
        record.problem = std::string("report descriptor cannot be read: ") + std::strerror(errno);
        return;
    }
    record.descriptorRead = true;
    // From here on problem stays empty; Paths decides for each collection from that collection's
    // error text.
    record.descriptor = ReportDescriptor::Parse(descriptor);
}

bool surveyEmulated(const std::string& root, std::vector<HidNodeRecord>& nodes)
{
    struct stat rootStat {};
    // stat only tests whether the root exists; any failure other than absence fails the survey.
    if (::stat(root.c_str(), &rootStat) != 0) {
        return errno == ENOENT || errno == ENOTDIR; // nothing there: no devices
    }
    // An untrusted root is reported and yields no nodes, yet the survey still counts as
    // successful.
    if (const std::string why = UntrustedFolderReason(root); !why.empty()) {
        ReportSkippedFolder(root, why);
        return true;
    }
    std::vector<std::string> names;
    if (!listFolder(root, names)) {
        return false;
    }
    // Byte order of name, so the enumeration order does not depend on readdir.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::string folder = root + "/" + name;
        if (const std::string why = UntrustedFolderReason(folder); !why.empty()) {
            // Plain files among the folders are skipped silently; every other reason is reported.
            if (why != "not a folder") {
                ReportSkippedFolder(folder, why);
            }
            continue;
        }
        struct stat st {};
        // lstat does not follow a symlink named node, so such a link does not count as a socket.
        if (::lstat((folder + "/node").c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) {
            continue; // still being set up, or being taken down
        }
        // The record is kept even when readNodeFiles noted a problem; Paths then yields nothing
        // for it.
        HidNodeRecord record;
        record.name = name;
        record.node = folder + "/node";
        record.emulated = true;
        readNodeFiles(record, folder + "/uevent", folder + "/report_descriptor");
        if (record.physical.empty()) {
            // Without HID_PHYS, each emulated folder counts as a physical device of its own.
            record.physical = "folder:" + folder;
        }
        nodes.push_back(std::move(record));
    }
    return true;
}

bool surveyHidraw(std::vector<HidNodeRecord>& nodes)
{
    const HidSystem& system = HidSystem::Current();
    const std::string root = system.SysfsRoot();
    std::vector<std::string> names;
    if (!listFolder(root, names)) {
        return false;
    }
    // Only names of the form hidrawN are kept, with N all digits and within unsigned range
    // ("hidraw" alone is dropped). Pairs sort by N first, so hidraw10 comes after hidraw2.
    std::vector<std::pair<unsigned, std::string>> numbered;
    for (const std::string& name : names) {
        constexpr std::string_view kPrefix = "hidraw";
        unsigned number = 0;
        if (name.compare(0, kPrefix.size(), kPrefix) != 0) {
            continue;
        }
        const char* first = name.data() + kPrefix.size();
        const auto [end, ec] = std::from_chars(first, name.data() + name.size(), number);
        if (ec == std::errc() && end == name.data() + name.size() && first != end) {
            numbered.emplace_back(number, name);
        }
    }
    std::sort(numbered.begin(), numbered.end());
    for (const auto& [number, name] : numbered) {
        const std::string device = root + "/" + name + "/device";
        HidNodeRecord record;
        record.name = name;
        // For example /dev/hidraw3 for hidraw3 under the kernel's folders.
        record.node = system.DevFolder() + "/" + name;
        readNodeFiles(record, device + "/uevent", device + "/report_descriptor");
        if (record.physical.empty()) {
            record.physical = physicalFromSysfs(device);
        }
        nodes.push_back(std::move(record));
    }
    return true;
}

} // namespace

std::vector<std::string> HidNodeRecord::Paths() const
{
    std::vector<std::string> paths;
    // A node with a problem gives no paths at all.
    if (!problem.empty()) {
        return paths;
    }
    const auto& collections = descriptor.Collections();
    for (size_t i = 0; i < collections.size(); ++i) {
        if (collections[i].error.empty()) {
            // i is the collection's place in the descriptor, so a faulty collection leaves a gap
            // in the numbering instead of renumbering the ones after it.
            paths.push_back(PathOf(i));
        }
    }
    return paths;
}

std::string HidNodeRecord::PathOf(size_t collection) const
{
    char head[64];
    // Example: vendor 0x1234, product 0xABCD and collection 0 give "hid#vid_1234&pid_ABCD&col01#",
    // followed by the node path. The longest possible head, with a 20-digit collection number, is
    // 46 bytes, so 64 always holds it.
    std::snprintf(head, sizeof head, "hid#vid_%04X&pid_%04X&col%02zu#", vendorId, productId, collection + 1);
    return head + node;
}

bool SurveyHidNodes(std::vector<HidNodeRecord>& nodes)
{
    // Cleared first, so records from an earlier survey never remain, even when this one fails.
    nodes.clear();
    const char* root = std::getenv("KEYVANE_HID_ROOT");
    if (root && *root) {
        return surveyEmulated(root, nodes);
    }
    return surveyHidraw(nodes);
}

std::string PhysicalDeviceOfPath(const std::string& path)
{
    // Surveys every node again on each call and compares only the node part of the path, exactly,
    // with each record's node. A failed survey simply yields no match.
    std::string node;
    size_t collection = 0;
    if (!SplitInterfacePath(path, node, collection)) {
        return {};
    }
    std::vector<HidNodeRecord> nodes;
    SurveyHidNodes(nodes);
    for (const HidNodeRecord& record : nodes) {
        if (record.node == node) {
            return record.physical;
        }
    }
    return {};
}

// Reads in 4 KiB chunks until end of file instead of relying on a reported size, and retries on
// EINTR. Going past `limit` fails with errno EFBIG. errno is saved across close so that callers
// can report the cause.
bool ReadNodeFile(const std::string& path, size_t limit, std::vector<uint8_t>& out)
{
    out.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    uint8_t chunk[4096];
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            ok = false;
            break;
        }
        if (n == 0) {
            break;
        }
        if (out.size() + static_cast<size_t>(n) > limit) {
            errno = EFBIG;
            ok = false;
            break;
        }
        out.insert(out.end(), chunk, chunk + n);
    }
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return ok;
}

bool ParseHidId(const std::vector<uint8_t>& uevent, uint16_t& vendor, uint16_t& product)
{
    std::string_view line;
    if (!ueventValue(uevent, "HID_ID", line)) {
        return false;
    }
    const size_t c1 = line.find(':');
    const size_t c2 = c1 == std::string_view::npos ? c1 : line.find(':', c1 + 1);
    if (c2 == std::string_view::npos) {
        return false;
    }
    uint32_t bus = 0, v = 0, p = 0;
    if (!parseHexGroup(line.substr(0, c1), bus) || !parseHexGroup(line.substr(c1 + 1, c2 - c1 - 1), v) ||
        !parseHexGroup(line.substr(c2 + 1), p)) {
        return false;
    }
    vendor = static_cast<uint16_t>(v);
    product = static_cast<uint16_t>(p);
    return true;
}

bool SplitInterfacePath(const std::string& path, std::string& node, size_t& collection)
{
    // The prefix is matched regardless of case. The ids run up to the next '#', and everything
    // after it, which must not be empty, is the node. The first "&col" in the ids, in any case,
    // must be followed only by decimal digits giving a nonzero number. Example:
    // "HID#vid_1234&pid_ABCD&col02#/dev/hidraw3" gives node "/dev/hidraw3" and collection 2,
    // counted from 1, unlike the argument of PathOf.
    constexpr std::string_view kPrefix = "hid#";
    if (path.size() < kPrefix.size() || !equalsNoCase(std::string_view(path).substr(0, kPrefix.size()), kPrefix)) {
        return false;
    }
    const size_t hash = path.find('#', kPrefix.size());
    if (hash == std::string::npos || hash + 1 >= path.size()) {
        return false;
    }
    const std::string_view ids = std::string_view(path).substr(kPrefix.size(), hash - kPrefix.size());
    size_t col = std::string_view::npos;
    for (size_t i = 0; i + 4 <= ids.size(); ++i) {
        if (equalsNoCase(ids.substr(i, 4), "&col")) {
            col = i;
            break;
        }
    }
    if (col == std::string_view::npos) {
        return false;
    }
    const std::string_view digits = ids.substr(col + 4);
    unsigned number = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (ec != std::errc() || end != digits.data() + digits.size() || number == 0) {
        return false;
    }
    node = path.substr(hash + 1);
    collection = number;
    return true;
}

} // namespace keyvane::device
