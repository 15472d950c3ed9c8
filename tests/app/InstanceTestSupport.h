#pragma once

#include <chrono>
#include <filesystem>
#include <future>
#include <string>

#include <QTest>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>

#include "app/InstanceSocket.h"
#include "app/UniqueFd.h"

namespace instance_test {

using keyvane::app::Delivery;
using keyvane::app::InstanceRequest;
using keyvane::app::UniqueFd;

// A starting instance's request, made on a thread of its own while the test's event loop serves it.
inline std::future<Delivery> deliverAsync(const std::filesystem::path& socket, InstanceRequest request,
                                          std::chrono::milliseconds timeout = std::chrono::milliseconds(5000))
{
    return std::async(std::launch::async,
                      [=] { return keyvane::app::DeliverInstanceRequest(socket, request, timeout); });
}

template <typename T> bool isReady(const std::future<T>& future)
{
    return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

// A hand-made client that says whatever the test wants; not checked, not waiting.
inline UniqueFd connectRaw(const std::filesystem::path& socket)
{
    UniqueFd fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket.c_str());
    if (::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        return {};
    }
    return fd;
}

enum class RawState { Open, Closed, Answered };

// Whether the server has closed a hand-made client's connection, answered it, or not yet done either.
inline RawState rawState(int fd)
{
    pollfd entry{fd, POLLIN, 0};
    if (::poll(&entry, 1, 0) <= 0) {
        return RawState::Open;
    }
    char buffer[16];
    const ssize_t length = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT | MSG_PEEK);
    if (length > 0) {
        return RawState::Answered;
    }
    return length == 0 || (errno != EAGAIN && errno != EINTR) ? RawState::Closed : RawState::Open;
}

} // namespace instance_test
