#pragma once

#include <chrono>
#include <memory>

#include <QObject>

#include "app/InstanceSocket.h"
#include "app/UniqueFd.h"

class QSocketNotifier;

namespace keyvane::app {

// Answers starting instances on the main thread's event loop. Every client is read without blocking, with a
// small buffer and a deadline; a client of another user, one that sends nothing, anything but exactly one
// marker, or more than one, is dropped without effect. A request is signalled to the connected slot, and the
// acknowledgement is written after the slot has returned, so the starting instance knows it was handled. A kill
// closes the server before it is signalled: an ending instance takes no further request.
//
// The slots may run nested event loops (a prompt); other clients are served meanwhile. They must not delete
// the server synchronously (use deleteLater()).
class InstanceServer : public QObject {
    Q_OBJECT
public:
    // Takes ownership of `listeningSocket` (SingleInstance::TakeListeningSocket()); -1 gives a server that
    // never signals.
    explicit InstanceServer(int listeningSocket, QObject* parent = nullptr);
    ~InstanceServer() override;

    bool IsListening() const { return m_listening.IsValid(); }
    // Listens on `listeningSocket` (owned from now on) instead of the socket it had, as after the socket file
    // was made again; clients being read stay. -1 stops listening.
    void Listen(int listeningSocket);
    // Stops listening and drops every client still being read.
    void Close();

    // How long a client may take to send its marker.
    void SetReadDeadline(std::chrono::milliseconds deadline) { m_readDeadline = deadline; }
    static constexpr std::chrono::milliseconds kReadDeadline{1000};
    // Clients being read at once; a further connection takes the place of the silent one that has waited
    // longest.
    static constexpr int kMaxClients = 32;
    int ClientsBeingRead() const { return m_clients; }
    // Pause after accept() failed for want of resources.
    static constexpr std::chrono::milliseconds kAcceptRetryDelay{100};

signals:
    void OpenRequested();
    void KillRequested();

private:
    class Client;
    void acceptClients();
    void clientReadable(Client* client);
    void dropClient(Client* client);
    void dropOldestClient();
    void dispatch(InstanceRequest request, UniqueFd connection);

    UniqueFd m_listening;
    QSocketNotifier* m_listenNotifier = nullptr;
    std::chrono::milliseconds m_readDeadline = kReadDeadline;
    int m_clients = 0;
};

} // namespace keyvane::app
