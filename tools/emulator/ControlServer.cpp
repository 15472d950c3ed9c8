/*
 * Serves the control language over a Unix stream socket and provides the client side of it. The
 * constructor refuses a live server at the path and replaces a dead one. Run accepts clients one
 * at a time until a stop descriptor fires. serveClient reads one line, passes it to
 * RunControlCommand, and writes the reply before the connection is closed. SendControlCommand
 * writes one line, half-closes, and reads until the server closes, splitting the status line from
 * the output.
 */
#include "emulator/ControlServer.h"

#include "emulator/ControlCommands.h"
#include "emulator/PrivateFiles.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace keyvane::emulator {

namespace {

constexpr std::size_t kMaxLine = 4096;
// Bounds each wait on a client, so a client that never sends its newline holds the server for at
// most this long per read.
constexpr int kClientTimeoutMs = 2000;

sockaddr_un addressOf(const std::filesystem::path& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string text = path.string();
    // The length must leave room for the terminating NUL, which the memcpy copies along with the
    // text.
    if (text.size() >= sizeof address.sun_path)
        throw std::runtime_error("control socket path too long: " + text);
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return address;
}

// Restarts the poll with the full timeout after an interrupting signal. False means a timeout or a
// poll error.
bool waitFor(int fd, short events, int timeoutMs)
{
    pollfd p{fd, events, 0};
    int ready;
    do {
        ready = ::poll(&p, 1, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    return ready > 0;
}

bool sendAll(int fd, const std::string& text, int timeoutMs)
{
    std::size_t done = 0;
    while (done < text.size()) {
        if (!waitFor(fd, POLLOUT, timeoutMs))
            return false;
        // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would
        // end the process.
        const ssize_t n = ::send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return false;
        if (n > 0)
            done += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

ControlServer::ControlServer(Emulator& emulator, std::filesystem::path socketPath)
    : m_emulator(emulator), m_path(std::move(socketPath))
{
    addressOf(m_path); // refuses a path too long for a socket address before anything is touched
    // symlink_status looks at the path itself, so a dangling link or a leftover socket file both
    // count as existing.
    if (std::filesystem::exists(std::filesystem::symlink_status(m_path))) {
        // A socket left behind by a server that died is replaced; a live one is not.
        if (SendControlCommand(m_path, "bad-count", std::chrono::milliseconds(500)).reached)
            throw std::runtime_error("an emulator already serves " + m_path.string());
        std::filesystem::remove(m_path);
    }
    // Commands change what the keyboard holds: the socket is never open to others, not even for a moment.
    m_listenFd = ListenPrivate(SOCK_STREAM, m_path, 16);
}

ControlServer::~ControlServer()
{
    ::close(m_listenFd);
    std::error_code ignored;
    std::filesystem::remove(m_path, ignored);
}

void ControlServer::Run(int stopFd)
{
    for (;;) {
        pollfd fds[2] = {{stopFd, POLLIN, 0}, {m_listenFd, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // Any event on the stop descriptor, including an error or hang-up, ends the loop.
        if (fds[0].revents != 0)
            return;
        if (fds[1].revents & POLLIN) {
            const int client = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (client >= 0) {
                // Clients are served inline, so a slow client delays the next one by up to the
                // timeouts in serveClient.
                serveClient(client);
                ::close(client);
            }
        }
    }
}

void ControlServer::serveClient(int fd)
{
    ucred peer{};
    socklen_t size = sizeof peer;
    // Only a peer running with this process's effective user id is served; any other is closed
    // without a reply.
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != ::geteuid())
        return;

    std::string line;
    char buffer[512];
    // Reading stops at the first newline, at end of stream, or once 4096 bytes are held.
    while (line.find('\n') == std::string::npos && line.size() < kMaxLine) {
        if (!waitFor(fd, POLLIN, kClientTimeoutMs))
            return;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                continue;
            return;
        }
        line.append(buffer, static_cast<std::size_t>(n));
    }
    // A missing newline leaves find at npos, so the whole text is kept. "dump\nextra" becomes
    // "dump".
    line = line.substr(0, line.find('\n'));

    const ControlReply reply = RunControlCommand(m_emulator, line);
    // On success the output follows the status line; on failure the reason sits on the status line
    // itself.
    std::string text = reply.ok ? "ok\n" + reply.text : "error: " + reply.text + "\n";
    sendAll(fd, text, kClientTimeoutMs);
}

ControlResult SendControlCommand(const std::filesystem::path& socketPath, const std::string& line,
                                 std::chrono::milliseconds timeout)
{
    ControlResult result;
    sockaddr_un address;
    try {
        address = addressOf(socketPath);
    } catch (const std::exception& error) {
        result.text = error.what();
        return result;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        result.text = std::strerror(errno);
        return result;
    }
    const int ms = static_cast<int>(timeout.count());
    std::string answer;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        result.text = "cannot reach " + socketPath.string() + ": " + std::strerror(errno);
    } else if (!sendAll(fd, line + "\n", ms)) {
        result.text = "cannot send to " + socketPath.string();
    } else {
        ::shutdown(fd, SHUT_WR);
        char buffer[4096];
        for (;;) {
            // A timeout discards any partial answer, so the result below reports no answer.
            if (!waitFor(fd, POLLIN, ms)) {
                answer.clear();
                break;
            }
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
                continue;
            if (n <= 0)
                break;
            answer.append(buffer, static_cast<std::size_t>(n));
        }
        const std::size_t end = answer.find('\n');
        if (end == std::string::npos) {
            result.text = "no answer from " + socketPath.string();
        } else {
            result.reached = true;
            const std::string status = answer.substr(0, end);
            result.ok = status == "ok";
            // On success the text is everything after the first newline. On failure the "error: "
            // prefix is stripped, and any other status line is returned whole.
            result.text =
                result.ok ? answer.substr(end + 1) : (status.rfind("error: ", 0) == 0 ? status.substr(7) : status);
        }
    }
    ::close(fd);
    return result;
}

} // namespace keyvane::emulator
