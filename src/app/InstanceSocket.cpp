/*
 * Implements both ends of the single-instance socket. The running instance binds a SOCK_SEQPACKET
 * Unix socket with mode 0600 and listens. A starting instance connects, checks the peer's
 * credentials, sends one request marker and waits for the done answer, all within one deadline.
 * RequestOf maps a received packet back to a request by exact match. Each failing step returns a
 * distinct Delivery value: no instance, a busy one, a refused peer, or a dropped connection.
 */
#include "app/InstanceSocket.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include "app/PeerCredentials.h"

namespace keyvane::app {

namespace InstanceProtocol {

std::optional<InstanceRequest> RequestOf(std::span<const char> packet)
{
    for (const InstanceRequest request : {InstanceRequest::Open, InstanceRequest::Kill}) {
        const Marker& marker = MarkerOf(request);
        // Size and bytes must both match, so a marker followed by extra bytes matches no request.
        if (packet.size() == marker.size() && std::equal(packet.begin(), packet.end(), marker.begin())) {
            return request;
        }
    }
    return std::nullopt;
}

} // namespace InstanceProtocol

namespace {

using Clock = std::chrono::steady_clock;

std::optional<sockaddr_un> addressOf(const std::filesystem::path& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string& text = path.native();
    // sun_path must also hold the terminating NUL, so a path of exactly sizeof sun_path characters
    // is refused, as is an empty one.
    if (text.empty() || text.size() >= sizeof address.sun_path) {
        return std::nullopt;
    }
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return address;
}

int remainingMs(Clock::time_point deadline)
{
    // Rounding up means 0.4 ms left waits 1 ms, not a non-blocking 0. The clamp turns a passed
    // deadline into 0 and caps a wait at 60 s, so the value fits poll()'s int.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 60'000));
}

enum class Wait { Ready, TimedOut, Failed };

// Waits for `events` on `fd` until `deadline`.
Wait waitFor(int fd, short events, Clock::time_point deadline)
{
    for (;;) {
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, remainingMs(deadline));
        if (ready > 0) {
            return Wait::Ready;
        }
        if (ready == 0) {
            // poll() counts whole milliseconds; only a deadline actually passed is a time-out.
            if (Clock::now() >= deadline) {
                return Wait::TimedOut;
            }
            // poll() returned before the deadline: loop again with the remaining time computed
            // anew.
            continue;
        }
        if (errno != EINTR) {
            return Wait::Failed;
        }
    }
}

} // namespace

UniqueFd ListenOnInstanceSocket(const std::filesystem::path& path)
{
    const std::optional<sockaddr_un> address = addressOf(path);
    if (!address) {
        return {};
    }
    UniqueFd fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd) {
        return {};
    }
    // The mode of an unbound socket becomes the mode of the file bind() creates (less the umask).
    if (::fchmod(fd.Get(), 0600) != 0) {
        return {};
    }
    struct stat existing {};
    // A socket file left at the path would make bind() fail, so it is removed first; a directory
    // there is left alone and bind() fails.
    if (::lstat(path.c_str(), &existing) == 0 && !S_ISDIR(existing.st_mode)) {
        ::unlink(path.c_str());
    }
    if (::bind(fd.Get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
        return {};
    }
    // The mode is set again on the file itself. When that or listen() fails, the file just bound
    // is removed so no dead socket stays behind.
    if (::chmod(path.c_str(), 0600) != 0 || ::listen(fd.Get(), SOMAXCONN) != 0) {
        ::unlink(path.c_str());
        return {};
    }
    return fd;
}

Delivery DeliverInstanceRequest(const std::filesystem::path& path, InstanceRequest request,
                                std::chrono::milliseconds timeout)
{
    const std::optional<sockaddr_un> address = addressOf(path);
    if (!address) {
        return Delivery::NoInstance;
    }
    // One deadline covers connecting, sending and the answer. With a 1000 ms timeout, if connect
    // retries take 300 ms, the send and the wait for the answer share the remaining 700 ms.
    const Clock::time_point deadline = Clock::now() + timeout;
    UniqueFd fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd) {
        return Delivery::NoInstance;
    }
    // A full backlog makes a non-blocking connect fail with EAGAIN instead of waiting: the instance is there
    // but busy, so try again until the deadline.
    for (;;) {
        if (::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0) {
            break;
        }
        if (errno == EINTR) {
            continue;
        }
        // Any other error, such as no file or a refused connection, means nobody is listening at
        // the path.
        if (errno != EAGAIN) {
            return Delivery::NoInstance;
        }
        if (Clock::now() >= deadline) {
            return Delivery::Unanswered;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    // The peer is checked before anything is sent, so a marker never reaches a listener that the
    // check rejects.
    const std::optional<PeerCredentials> peer = PeerCredentials::Of(fd.Get());
    if (!peer || !IsTrustedPeer(*peer)) {
        return Delivery::Refused;
    }

    const InstanceProtocol::Marker& marker = InstanceProtocol::MarkerOf(request);
    for (;;) {
        // MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE. On a SEQPACKET socket
        // only a send of the full marker length counts as sent.
        const ssize_t sent = ::send(fd.Get(), marker.data(), marker.size(), MSG_NOSIGNAL);
        if (sent == static_cast<ssize_t>(marker.size())) {
            break;
        }
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        // A full send buffer: wait until the socket is writable, then send again.
        if (sent < 0 && errno == EAGAIN) {
            const Wait wait = waitFor(fd.Get(), POLLOUT, deadline);
            if (wait != Wait::Ready) {
                return wait == Wait::TimedOut ? Delivery::Unanswered : Delivery::Dropped;
            }
            continue;
        }
        return Delivery::Dropped;
    }

    for (;;) {
        const Wait wait = waitFor(fd.Get(), POLLIN, deadline);
        if (wait != Wait::Ready) {
            return wait == Wait::TimedOut ? Delivery::Unanswered : Delivery::Dropped;
        }
        std::array<char, 16> answer{};
        // MSG_TRUNC returns the packet's real length, so a longer answer that merely starts with
        // kDone fails the size check. A return of 0, a peer that closed without answering, also
        // gives Dropped.
        const ssize_t received = ::recv(fd.Get(), answer.data(), answer.size(), MSG_TRUNC);
        if (received < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        const bool done = received == static_cast<ssize_t>(InstanceProtocol::kDone.size()) &&
                          std::equal(InstanceProtocol::kDone.begin(), InstanceProtocol::kDone.end(), answer.begin());
        return done ? Delivery::Handled : Delivery::Dropped;
    }
}

} // namespace keyvane::app
