#pragma once

#include <array>
#include <chrono>
#include <filesystem>
#include <optional>
#include <span>

#include "app/UniqueFd.h"

namespace keyvane::app {

// What a starting instance asks the running one to do.
enum class InstanceRequest {
    Open, // bring the main window up
    Kill, // exit as from the tray menu's Exit
};

// The wire form of the instance socket, a local SOCK_SEQPACKET socket: the client sends one packet holding a
// four-letter marker; the server answers with one packet "DONE" once the request has been handled.
namespace InstanceProtocol {
constexpr std::size_t kMarkerSize = 4;
using Marker = std::array<char, kMarkerSize>;
constexpr Marker kOpen{'O', 'P', 'E', 'N'};
constexpr Marker kKill{'K', 'I', 'L', 'L'};
constexpr Marker kDone{'D', 'O', 'N', 'E'};

constexpr const Marker& MarkerOf(InstanceRequest request)
{
    return request == InstanceRequest::Open ? kOpen : kKill;
}
// The request a received packet holds; anything but exactly one known marker is none.
std::optional<InstanceRequest> RequestOf(std::span<const char> packet);
} // namespace InstanceProtocol

// How a request to a running instance went.
enum class Delivery {
    NoInstance, // nothing listens at the socket (missing, or left behind by an ended process)
    Refused,    // the listener is not one of ours (its user failed the peer check); nothing was sent
    Handled,    // the running instance acknowledged after handling the request
    Unanswered, // it took the connection but did not answer within the time allowed
    Dropped,    // it closed the connection (or answered nonsense) without acknowledging
};

// Binds a listening socket at `path` (a file left there is replaced). The socket file is created with mode
// 0600 from the start: the socket's own mode is set before bind(), so the file is never open to others.
// An invalid descriptor on failure.
UniqueFd ListenOnInstanceSocket(const std::filesystem::path& path);

// Sends `request` to the instance listening at `path` and waits, at most `timeout` in all, for its
// acknowledgement. The listener's user is checked before anything is sent.
Delivery DeliverInstanceRequest(const std::filesystem::path& path, InstanceRequest request,
                                std::chrono::milliseconds timeout);

} // namespace keyvane::app
