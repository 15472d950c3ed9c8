#include "app/InstanceServer.h"

#include <array>
#include <cerrno>

#include <QSocketNotifier>
#include <QTimer>

#include <sys/socket.h>

#include "app/PeerCredentials.h"

namespace keyvane::app {

// One accepted connection whose marker has not arrived yet.
class InstanceServer::Client : public QObject {
public:
    Client(UniqueFd fd, std::chrono::milliseconds deadline, InstanceServer* server)
        : QObject(server), m_fd(std::move(fd)), m_notifier(m_fd.Get(), QSocketNotifier::Read, this), m_timer(this)
    {
        connect(&m_notifier, &QSocketNotifier::activated, server, [this, server] { server->clientReadable(this); });
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, server, [this, server] { server->dropClient(this); });
        m_timer.start(deadline);
    }

    int Fd() const { return m_fd.Get(); }
    bool IsDone() const { return m_done; }
    // Stops watching; the object goes once control is back in the event loop. Returns the connection.
    UniqueFd Finish()
    {
        m_done = true;
        m_notifier.setEnabled(false);
        m_timer.stop();
        deleteLater();
        return std::move(m_fd);
    }

private:
    UniqueFd m_fd;
    QSocketNotifier m_notifier;
    QTimer m_timer;
    bool m_done = false;
};

InstanceServer::InstanceServer(int listeningSocket, QObject* parent) : QObject(parent)
{
    Listen(listeningSocket);
}

void InstanceServer::Listen(int listeningSocket)
{
    delete m_listenNotifier;
    m_listenNotifier = nullptr;
    m_listening.Reset(listeningSocket);
    if (m_listening) {
        m_listenNotifier = new QSocketNotifier(m_listening.Get(), QSocketNotifier::Read, this);
        connect(m_listenNotifier, &QSocketNotifier::activated, this, &InstanceServer::acceptClients);
    }
}

InstanceServer::~InstanceServer()
{
    Close();
}

void InstanceServer::Close()
{
    delete m_listenNotifier;
    m_listenNotifier = nullptr;
    m_listening.Reset();
    for (QObject* child : children()) {
        if (auto* client = dynamic_cast<Client*>(child)) {
            dropClient(client);
        }
    }
}

void InstanceServer::acceptClients()
{
    // Bounded per wake-up so that a flood of connections cannot hold the event loop.
    for (int accepted = 0; accepted < kMaxClients && m_listening; ++accepted) {
        UniqueFd connection(::accept4(m_listening.Get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (!connection) {
            if (errno == EINTR || errno == ECONNABORTED) {
                continue;
            }
            if (errno != EAGAIN && errno != EWOULDBLOCK && m_listenNotifier != nullptr) {
                // Out of descriptors, say: the connection stays queued and the notifier would fire at once
                // again, so look again a little later instead of spinning.
                m_listenNotifier->setEnabled(false);
                QTimer::singleShot(kAcceptRetryDelay, m_listenNotifier,
                                   [notifier = m_listenNotifier] { notifier->setEnabled(true); });
            }
            return;
        }
        const std::optional<PeerCredentials> peer = PeerCredentials::Of(connection.Get());
        if (!peer || !IsTrustedPeer(*peer)) {
            continue; // closed by going out of scope
        }
        if (m_clients >= kMaxClients) {
            dropOldestClient();
        }
        ++m_clients;
        new Client(std::move(connection), m_readDeadline, this);
    }
}

void InstanceServer::clientReadable(Client* client)
{
    if (client->IsDone()) {
        return;
    }
    // MSG_TRUNC: the packet's real length, so that an oversized one cannot pass for a marker.
    std::array<char, 2 * InstanceProtocol::kMarkerSize> packet{};
    const ssize_t length = ::recv(client->Fd(), packet.data(), packet.size(), MSG_DONTWAIT | MSG_TRUNC);
    if (length < 0 && (errno == EAGAIN || errno == EINTR)) {
        return;
    }
    std::optional<InstanceRequest> request;
    if (length > 0 && static_cast<std::size_t>(length) <= packet.size()) {
        request = InstanceProtocol::RequestOf(std::span<const char>(packet.data(), static_cast<std::size_t>(length)));
    }
    --m_clients;
    UniqueFd connection = client->Finish();
    if (request) {
        dispatch(*request, std::move(connection));
    }
}

// A flood of silent connections must not lock out the real instance knocking after them: the newest client
// takes the place of the one that has waited longest without saying anything. A client whose marker is already
// waiting is kept (its notifier will fire); only when every client has spoken is the oldest dropped, and a
// dropped client tries again.
void InstanceServer::dropOldestClient()
{
    Client* oldest = nullptr;
    for (QObject* child : children()) { // in order of creation
        auto* client = dynamic_cast<Client*>(child);
        if (client == nullptr || client->IsDone()) {
            continue;
        }
        if (oldest == nullptr) {
            oldest = client;
        }
        char byte = 0;
        if (::recv(client->Fd(), &byte, 1, MSG_PEEK | MSG_DONTWAIT | MSG_TRUNC) <= 0) { // silent, or gone
            dropClient(client);
            return;
        }
    }
    if (oldest != nullptr) {
        dropClient(oldest);
    }
}

void InstanceServer::dropClient(Client* client)
{
    if (!client->IsDone()) {
        --m_clients;
        client->Finish();
    }
}

void InstanceServer::dispatch(InstanceRequest request, UniqueFd connection)
{
    if (request == InstanceRequest::Kill) {
        // This instance is ending: nobody else is served any more. Clients still waiting see their connection
        // reset and starts after them find nobody listening, so they knock again until the lock is free.
        Close();
    }
    // The slot may end the program's life (KILL) or delete this server: nothing of `this` is used after it.
    if (request == InstanceRequest::Open) {
        emit OpenRequested();
    } else {
        emit KillRequested();
    }
    // The requester may have given up waiting; its closed end must not raise SIGPIPE here.
    // Whether the answer arrives is the requester's affair; the request has been handled either way.
    static_cast<void>(::send(connection.Get(), InstanceProtocol::kDone.data(), InstanceProtocol::kDone.size(),
                             MSG_NOSIGNAL | MSG_DONTWAIT));
}

} // namespace keyvane::app
