/*
 * Gives tests the host's side of an emulated keyboard. HostNode opens a sequenced-packet Unix
 * socket to <folder>/node, so each send or recv carries exactly one report. Request lays out a
 * 64-byte report and Reseal writes its checksum; Exchange pairs one Send with one Receive, and
 * WriteChunked and ReadChunked split an area into 56-byte requests. TempRoot makes a unique
 * temporary folder and removes it afterwards. PluggedKeyboard builds the emulator on that folder,
 * plugs it and connects to the first device folder, which relies on its members being built in the
 * order root, emulator, command.
 */
#include "HostSide.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace keyvane::emulator::test {

// On any failure m_fd stays -1, so Connected() is false and Send and Receive fail quietly instead
// of throwing.
HostNode::HostNode(const std::filesystem::path& folder)
{
    const std::string path = (folder / "node").string();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The >= leaves room for the terminating NUL that the memcpy below copies along with the path,
    // so a path that would not fit whole leaves the node unconnected.
    if (path.size() >= sizeof address.sun_path)
        return;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    // SOCK_SEQPACKET keeps message boundaries, which is what makes one recv equal one report;
    // SOCK_CLOEXEC keeps the descriptor out of child processes.
    m_fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    // A socket that opened but could not connect is closed and reset, so Connected() reports
    // false.
    if (m_fd >= 0 && ::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

HostNode::~HostNode()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool HostNode::Send(const Bytes& report)
{
    // Succeeds only when the whole report goes out in one call; MSG_NOSIGNAL turns a vanished peer
    // into a false result rather than a SIGPIPE.
    return m_fd >= 0 && ::send(m_fd, report.data(), report.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(report.size());
}

std::optional<Bytes> HostNode::Receive(std::chrono::milliseconds timeout)
{
    if (m_fd < 0)
        return std::nullopt;
    pollfd p{m_fd, POLLIN, 0};
    // Both a timeout (0) and a poll error (-1) give nothing.
    if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0)
        return std::nullopt;
    // At most 256 bytes of one message are kept; the vector is then shrunk to what actually
    // arrived.
    Bytes report(256);
    const ssize_t n = ::recv(m_fd, report.data(), report.size(), MSG_DONTWAIT);
    // Zero means the emulator closed the connection; errors and end of stream both come back as
    // nothing.
    if (n <= 0)
        return std::nullopt;
    report.resize(static_cast<std::size_t>(n));
    return report;
}

bool HostNode::WaitClosed(std::chrono::milliseconds timeout)
{
    // Polls in 50 ms slices until the deadline, draining and discarding any reports still
    // arriving; only end of stream or a recv error other than EAGAIN counts as closed, and an
    // unconnected node returns false.
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (m_fd >= 0 && std::chrono::steady_clock::now() < end) {
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0)
            continue;
        char buffer[256];
        const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN))
            return true;
    }
    return false;
}

void Reseal(Bytes& request)
{
    // Sums every byte from index 3 to the end, leaving out the id and the checksum itself. For
    // example, bytes 3 to 5 holding 0x03, 44, 0 and zeros after sum to 47, giving byte 1 = 47 and
    // byte 2 = 0.
    unsigned sum = 0;
    for (std::size_t i = 3; i < request.size(); ++i)
        sum += request[i];
    request[1] = static_cast<uint8_t>(sum & 0xFF);
    request[2] = static_cast<uint8_t>((sum >> 8) & 0xFF);
}

Bytes Request(uint8_t command, uint8_t length, uint16_t address, const Bytes& payload)
{
    // Byte 0 is the id, 1 and 2 the checksum, 3 the command, 4 the length, 5 and 6 the address low
    // byte first, and 7 stays zero. The payload starts at 8, and anything past 56 payload bytes is
    // dropped. Address 0x0123 gives byte 5 = 0x23 and byte 6 = 0x01.
    Bytes request(64, 0);
    request[0] = 4;
    request[3] = command;
    request[4] = length;
    request[5] = static_cast<uint8_t>(address & 0xFF);
    request[6] = static_cast<uint8_t>(address >> 8);
    for (std::size_t i = 0; i < payload.size() && 8 + i < 64; ++i)
        request[8 + i] = payload[i];
    Reseal(request);
    return request;
}

Bytes Exchange(HostNode& node, const Bytes& request)
{
    if (!node.Send(request))
        return {};
    // A failed send and a missing answer both give an empty vector, which callers catch through
    // its size not being 64.
    return node.Receive().value_or(Bytes{});
}

bool WriteChunked(HostNode& node, uint8_t command, uint16_t base, const Bytes& data)
{
    // Each chunk's address is base + offset. For example, 130 bytes at base 378 go out as 56 at
    // 378, 56 at 434 and 18 at 490; an address past 65535 wraps in the cast.
    for (std::size_t offset = 0; offset < data.size(); offset += 56) {
        const std::size_t n = std::min<std::size_t>(56, data.size() - offset);
        const Bytes chunk(data.begin() + static_cast<std::ptrdiff_t>(offset),
                          data.begin() + static_cast<std::ptrdiff_t>(offset + n));
        const Bytes answer =
            Exchange(node, Request(command, static_cast<uint8_t>(n), static_cast<uint16_t>(base + offset), chunk));
        // Stops at the first rejected chunk, and chunks already accepted stay written.
        if (answer.size() != 64 || answer[7] == 0xFF || answer[7] == 0xFE)
            return false;
    }
    return true;
}

std::optional<Bytes> ReadChunked(HostNode& node, uint8_t command, uint16_t base, std::size_t total)
{
    Bytes data;
    for (std::size_t offset = 0; offset < total; offset += 56) {
        const std::size_t n = std::min<std::size_t>(56, total - offset);
        const Bytes answer =
            Exchange(node, Request(command, static_cast<uint8_t>(n), static_cast<uint16_t>(base + offset)));
        if (answer.size() != 64 || answer[7] == 0xFF || answer[7] == 0xFE)
            return std::nullopt;
        // Only the n requested bytes of each answer's payload are kept; a total of 0 gives an
        // empty vector rather than nothing.
        data.insert(data.end(), answer.begin() + 8, answer.begin() + 8 + static_cast<std::ptrdiff_t>(n));
    }
    return data;
}

std::string ReadText(const std::filesystem::path& path)
{
    // A file that cannot be opened gives an empty string.
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

Bytes ReadBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    // Binary mode keeps the bytes unchanged; a missing file gives an empty vector.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TempRoot::TempRoot()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "kvemu-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place; on failure m_path stays empty, and the destructor then
    // removes nothing.
    if (::mkdtemp(pattern.data()) != nullptr)
        m_path = pattern;
}

TempRoot::~TempRoot()
{
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::error_code ignored;
    if (!m_path.empty())
        std::filesystem::remove_all(m_path, ignored);
}

EmulatorOptions PluggedKeyboard::Options(Model model, bool sharedNode) const
{
    // Called from the emulator's member initializer, which works only because root is declared,
    // and so built, before emulator.
    EmulatorOptions options;
    options.root = root.Path();
    options.model = model;
    options.sharedNode = sharedNode;
    return options;
}

namespace {
std::filesystem::path plugged(Emulator& emulator)
{
    // Plugging first gives DeviceFolders an entry; at(0) throws if there is still none.
    emulator.Plug();
    return emulator.DeviceFolders().at(0);
}
} // namespace

PluggedKeyboard::PluggedKeyboard(Model model, bool sharedNode)
    : emulator(Options(model, sharedNode)), command(plugged(emulator))
{}

} // namespace keyvane::emulator::test
