#pragma once

#include <functional>
#include <optional>

#include <sys/types.h>

namespace keyvane::app {

// Who is at the other end of a connected local socket, as the kernel recorded it (SO_PEERCRED): for the
// connecting side the listener's credentials when it called listen(), for the listening side the client's
// when it called connect().
struct PeerCredentials {
    pid_t pid = 0;
    uid_t uid = 0;
    gid_t gid = 0;

    static std::optional<PeerCredentials> Of(int socketFd);
};

// The check both ends of the instance socket apply to each other: the peer must run as this process's own
// (effective) user. Tests replace it through ScopedPeerCheck to play a peer of another user.
bool IsTrustedPeer(const PeerCredentials& peer);

// Replaces the check while it lives, then restores the one before it. Main thread only.
class ScopedPeerCheck {
public:
    using Check = std::function<bool(const PeerCredentials&)>;
    explicit ScopedPeerCheck(Check check);
    ScopedPeerCheck(const ScopedPeerCheck&) = delete;
    ScopedPeerCheck& operator=(const ScopedPeerCheck&) = delete;
    ~ScopedPeerCheck();

private:
    Check m_previous;
};

} // namespace keyvane::app
