/*
 * Supplies the report descriptors the device tests share, plus small RAII helpers for a temporary
 * folder and for the KEYVANE_HID_ROOT variable. FakeNode stands in for one device inside a root
 * folder. It writes a uevent and a report_descriptor file into its own subfolder and listens on a
 * Unix sequenced-packet socket named "node" in that subfolder. The test accepts the connection the
 * program opens on that socket and exchanges whole reports over it. Unplug, also run by the
 * destructor, tears all of this down in an order that the program side can observe.
 */
#include "device/DeviceTestSupport.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace keyvane::device::test {

namespace {
// Creates or truncates the file and writes the bytes unchanged, with no text translation; a size
// of zero leaves an empty file.
void writeFile(const std::filesystem::path& path, const void* data, size_t size)
{
    std::ofstream out(path, std::ios::binary);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}
} // namespace

const std::vector<uint8_t>& CommandDescriptor()
{
    // A function-local static is built on the first call and then shared, so the returned
    // reference stays valid for the rest of the program.
    static const std::vector<uint8_t> bytes = {
        0x06, 0x1C, 0xFF, // usage page 0xFF1C
        0x09, 0x92,       // usage 0x92
        0xA1, 0x01,       // collection (application)
        0x85, 0x04,       //   report id 4
        0x15, 0x00,       //   logical minimum 0
        0x26, 0xFF, 0x00, //   logical maximum 255
        0x75, 0x08,       //   report size 8
        0x95, 0x3F,       //   report count 63
        0x09, 0x01,       //   usage 1
        0x81, 0x02,       //   input (data, variable)
        0x09, 0x02,       //   usage 2
        0x91, 0x02,       //   output (data, variable)
        0xC0,             // end collection
    };
    return bytes;
}

const std::vector<uint8_t>& ConsumerDescriptor()
{
    static const std::vector<uint8_t> bytes = {
        0x05, 0x0C,       // usage page consumer
        0x09, 0x01,       // usage consumer control
        0xA1, 0x01,       // collection (application)
        0x85, 0x03,       //   report id 3
        0x15, 0x00,       //   logical minimum 0
        0x26, 0xFF, 0x1F, //   logical maximum 0x1FFF
        0x19, 0x00,       //   usage minimum 0
        0x2A, 0xFF, 0x1F, //   usage maximum 0x1FFF
        0x75, 0x10,       //   report size 16
        0x95, 0x02,       //   report count 2
        0x81, 0x00,       //   input (data, array)
        0xC0,             // end collection
    };
    return bytes;
}

// Returns a fresh copy on each call because it is composed: the command bytes come first, then the
// consumer bytes, so one node carries both collections, told apart by report ids 4 and 3.
std::vector<uint8_t> SharedDescriptor()
{
    std::vector<uint8_t> bytes = CommandDescriptor();
    // Both iterators come from the same static vector, and that vector is never the one being
    // inserted into, so the range is valid.
    bytes.insert(bytes.end(), ConsumerDescriptor().begin(), ConsumerDescriptor().end());
    return bytes;
}

const std::vector<uint8_t>& BootKeyboardDescriptor()
{
    static const std::vector<uint8_t> bytes = {
        0x05, 0x01, 0x09, 0x06, 0xA1, 0x01,                         // generic desktop keyboard
        0x05, 0x07, 0x19, 0xE0, 0x29, 0xE7, 0x15, 0x00, 0x25, 0x01, // modifiers E0-E7
        0x75, 0x01, 0x95, 0x08, 0x81, 0x02,                         //   8 × 1 bit, variable
        0x95, 0x01, 0x75, 0x08, 0x81, 0x01,                         // reserved byte (constant)
        0x95, 0x05, 0x75, 0x01, 0x05, 0x08, 0x19, 0x01, 0x29, 0x05, // LEDs 1-5
        0x91, 0x02,                                                 //   output, variable
        0x95, 0x01, 0x75, 0x03, 0x91, 0x01,                         // LED padding
        0x95, 0x06, 0x75, 0x08, 0x15, 0x00, 0x25, 0x65,             // six key slots
        0x05, 0x07, 0x19, 0x00, 0x29, 0x65, 0x81, 0x00,             //   array of usages 0-0x65
        0xC0,
    };
    return bytes;
}

TempDir::TempDir()
{
    // mkdtemp rewrites the trailing six X characters in place, so the pattern must live in a
    // writable buffer; std::string::data() is writable here.
    std::string pattern = (std::filesystem::temp_directory_path() / "kvdevXXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        // On failure the process ends at once, so no TempDir ever exists without a real folder.
        std::abort();
    }
    m_path = pattern;
}

TempDir::~TempDir()
{
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing, and a folder that has already
    // been removed is not treated as an error.
    std::filesystem::remove_all(m_path, ec);
}

ScopedHidRoot::ScopedHidRoot(const std::filesystem::path& root)
{
    // The pointer from getenv may not survive the setenv below, so the old value is copied into
    // m_previous first.
    if (const char* old = std::getenv("KEYVANE_HID_ROOT")) {
        m_hadValue = true;
        m_previous = old;
    }
    ::setenv("KEYVANE_HID_ROOT", root.c_str(), 1);
}

ScopedHidRoot::~ScopedHidRoot()
{
    // A variable that was set, even to an empty string, is set back; one that was absent is
    // removed rather than left empty.
    if (m_hadValue) {
        ::setenv("KEYVANE_HID_ROOT", m_previous.c_str(), 1);
    } else {
        ::unsetenv("KEYVANE_HID_ROOT");
    }
}

FakeNode::FakeNode(const std::filesystem::path& root, const std::string& name, const std::string& uevent,
                   const std::vector<uint8_t>& descriptor)
    : m_folder(root / name)
{
    std::filesystem::create_directories(m_folder);
    // The permissions call replaces the mode outright, so the folder ends up owner read, write and
    // search only.
    std::filesystem::permissions(m_folder, std::filesystem::perms::owner_all); // whatever the umask
    writeFile(m_folder / "uevent", uevent.data(), uevent.size());
    writeFile(m_folder / "report_descriptor", descriptor.data(), descriptor.size());
    // Sequenced packets keep message boundaries, so each Send arrives as one report and each recv
    // returns one whole report.
    m_listener = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    // Bound through the open folder, so that folders with long paths work too.
    const int folder = ::open(m_folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path holds only about a hundred bytes; going through the folder descriptor keeps the
    // name short, for example "/proc/self/fd/7/node" when the folder is descriptor 7.
    const std::string node = "/proc/self/fd/" + std::to_string(folder) + "/node";
    std::strncpy(address.sun_path, node.c_str(), sizeof address.sun_path - 1);
    // The folder descriptor is closed whether or not bind worked; once bound, the socket file
    // stays in the folder.
    const bool bound = ::bind(m_listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(folder);
    if (!bound || ::listen(m_listener, 128) != 0) {
        std::abort();
    }
}

FakeNode::~FakeNode()
{
    // Unplug resets m_listener to -1 and empties m_connections, so running it again here after an
    // explicit Unplug does nothing further.
    Unplug();
}

std::string FakeNode::PathFor(int collection, uint16_t vid, uint16_t pid) const
{
    char head[64];
    // Vendor and product ids become four upper-case hex digits and the collection two decimal
    // digits: collection 1, vid 0x1234 and pid 0xABCD give "hid#vid_1234&pid_ABCD&col01#" followed
    // by the socket path.
    std::snprintf(head, sizeof head, "hid#vid_%04X&pid_%04X&col%02d#", vid, pid, collection);
    return head + NodePath();
}

int FakeNode::Accept()
{
    pollfd fd{m_listener, POLLIN, 0};
    // Accept is called only once the listener is readable, so it never blocks; a time-out or a
    // poll error both yield -1.
    if (::poll(&fd, 1, 2000) != 1) {
        return -1;
    }
    const int connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection >= 0) {
        // Accepted connections are recorded so that Unplug can shut them down and close them.
        m_connections.push_back(connection);
    }
    return connection;
}

bool FakeNode::Send(int connection, const std::vector<uint8_t>& report)
{
    // MSG_NOSIGNAL turns a closed peer into a failed call instead of a SIGPIPE; the result is true
    // only when every byte of the report went out as one packet.
    return ::send(connection, report.data(), report.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(report.size());
}

std::vector<uint8_t> FakeNode::Receive(int connection, int timeoutMs)
{
    pollfd fd{connection, POLLIN, 0};
    if (::poll(&fd, 1, timeoutMs) != 1) {
        return {};
    }
    std::vector<uint8_t> message(4096);
    // The socket is already readable, so MSG_DONTWAIT does not lose data; both an orderly close
    // (0) and an error (-1) give an empty vector, just as a time-out does.
    const ssize_t n = ::recv(connection, message.data(), message.size(), MSG_DONTWAIT);
    message.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return message;
}

bool FakeNode::PeerClosed(int connection, int timeoutMs)
{
    pollfd fd{connection, POLLIN, 0};
    if (::poll(&fd, 1, timeoutMs) != 1) {
        return false;
    }
    uint8_t byte = 0;
    // recv returns 0 only on end of stream; if a report is queued instead, it returns 1, that
    // packet is consumed and the result is false.
    return ::recv(connection, &byte, 1, MSG_DONTWAIT) == 0;
}

void FakeNode::Unplug()
{
    std::error_code ec;
    // The folder goes first, so the socket file disappears and new connects fail before the
    // existing connections are shut down.
    std::filesystem::remove_all(m_folder, ec);
    for (int connection : m_connections) {
        ::shutdown(connection, SHUT_RDWR);
        ::close(connection);
    }
    m_connections.clear();
    if (m_listener >= 0) {
        ::close(m_listener);
        m_listener = -1;
    }
}

} // namespace keyvane::device::test
