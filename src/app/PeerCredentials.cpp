/*
 * Reads the kernel's record of a local socket's peer and judges it with a replaceable check kept
 * in one function-local static. IsTrustedPeer calls whatever check is current, and ScopedPeerCheck
 * swaps in a new one and restores the one before it when destroyed.
 */
#include "app/PeerCredentials.h"

#include <sys/socket.h>
#include <unistd.h>

namespace keyvane::app {

namespace {

bool sameUser(const PeerCredentials& peer)
{
    return peer.uid == ::geteuid();
}

ScopedPeerCheck::Check& currentCheck()
{
    static ScopedPeerCheck::Check check = sameUser;
    return check;
}

} // namespace

std::optional<PeerCredentials> PeerCredentials::Of(int socketFd)
{
    ucred credentials{};
    socklen_t length = sizeof credentials;
    // A failed or short read gives no credentials at all, rather than a partly filled record.
    if (::getsockopt(socketFd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 || length != sizeof credentials) {
        return std::nullopt;
    }
    return PeerCredentials{credentials.pid, credentials.uid, credentials.gid};
}

bool IsTrustedPeer(const PeerCredentials& peer)
{
    const ScopedPeerCheck::Check& check = currentCheck();
    return check ? check(peer) : false;
}

ScopedPeerCheck::ScopedPeerCheck(Check check) : m_previous(std::move(currentCheck()))
{
    currentCheck() = std::move(check);
}

ScopedPeerCheck::~ScopedPeerCheck()
{
    currentCheck() = std::move(m_previous);
}

} // namespace keyvane::app
