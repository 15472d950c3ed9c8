/*
 * Tests an InstanceServer listening on a Unix socket in a fresh temporary folder by talking to it
 * as clients would. Each test either delivers a request through the helpers (deliverAsync,
 * DeliverInstanceRequest) or writes raw 4-byte packets such as "OPEN" or "KILL" on a raw
 * connection. It then checks three things: how often OpenRequested and KillRequested fired, the
 * state of the client's connection, and ClientsBeingRead. The requests are sent from other threads
 * while this thread's event loop, spun by QTRY_* and qWait, lets the server read and answer them.
 */
#include <atomic>
#include <memory>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

#include "InstanceTestSupport.h"
#include "app/InstanceServer.h"
#include "app/PeerCredentials.h"

using namespace keyvane::app;
using namespace instance_test;
using namespace std::chrono_literals;

// Lets the data-driven test put InstanceRequest values in a column and read them back with QFETCH.
Q_DECLARE_METATYPE(InstanceRequest)

class InstanceServerTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void requestIsSignalledAndAcknowledged_data();
    void requestIsSignalledAndAcknowledged();
    void acknowledgementFollowsTheReturnOfTheSlot();
    void badClientChangesNothingAndBlocksNoOne_data();
    void badClientChangesNothingAndBlocksNoOne();
    void silentClientIsDroppedAtTheDeadline();
    void floodOfSilentClientsLeavesRoomForARealOne();
    void clientThatHasSpokenOutlastsSilentOnes();
    void killEndsServingBeforeItIsSignalled();
    void requesterThatGivesUpDoesNotHurt();
    void peerOfAnotherUserIsRefused();
    void peerCredentialsAreTheKernels();
    void closedServerIsNoInstance();

private:
    // Valid only between init and cleanup, since cleanup resets the folder this path lives in.
    std::filesystem::path socketPath() const { return m_folder->filePath("instance.socket").toStdString(); }

    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<InstanceServer> m_server;
    std::unique_ptr<QSignalSpy> m_opens;
    std::unique_ptr<QSignalSpy> m_kills;
};

void InstanceServerTest::init()
{
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
    // The socket is listening before the server exists, so a client may connect before the server
    // first reads it.
    UniqueFd listening = ListenOnInstanceSocket(socketPath());
    QVERIFY(listening);
    // The server takes the descriptor through Release, so the local `listening` no longer holds
    // it.
    m_server = std::make_unique<InstanceServer>(listening.Release());
    // The spies are attached right after construction, so they count every emission in the test.
    m_opens = std::make_unique<QSignalSpy>(m_server.get(), &InstanceServer::OpenRequested);
    m_kills = std::make_unique<QSignalSpy>(m_server.get(), &InstanceServer::KillRequested);
}

void InstanceServerTest::cleanup()
{
    // The order matters: the spies go before the server they watch, and the server before the
    // folder holding its socket.
    m_opens.reset();
    m_kills.reset();
    m_server.reset();
    m_folder.reset();
}

void InstanceServerTest::requestIsSignalledAndAcknowledged_data()
{
    QTest::addColumn<InstanceRequest>("request");
    QTest::addColumn<int>("opens");
    QTest::addColumn<int>("kills");
    QTest::newRow("open") << InstanceRequest::Open << 1 << 0;
    QTest::newRow("kill") << InstanceRequest::Kill << 0 << 1;
}

void InstanceServerTest::requestIsSignalledAndAcknowledged()
{
    QFETCH(InstanceRequest, request);
    QFETCH(int, opens);
    QFETCH(int, kills);
    // The delivery runs off this thread because the server is served by this thread's event loop,
    // which QTRY_VERIFY keeps spinning until the answer arrives.
    std::future<Delivery> delivery = deliverAsync(socketPath(), request);
    QTRY_VERIFY(isReady(delivery));
    QCOMPARE(delivery.get(), Delivery::Handled);
    QCOMPARE(m_opens->count(), opens);
    QCOMPARE(m_kills->count(), kills);
}

void InstanceServerTest::acknowledgementFollowsTheReturnOfTheSlot()
{
    // The slot runs a nested event loop (as a prompt would); a second request arriving meanwhile is served too.
    std::atomic<int> slotsReturned{0};
    // It is declared outside the slot so the test can read the nested request's result after both
    // slots have returned.
    std::future<std::pair<Delivery, int>> second;
    bool nested = false;
    connect(m_server.get(), &InstanceServer::OpenRequested, this, [&] {
        if (!nested) {
            nested = true;
            // This second request is made only in the first slot call; the nested flag makes the
            // repeat call just count.
            second = std::async(std::launch::async, [&] {
                const Delivery result = DeliverInstanceRequest(socketPath(), InstanceRequest::Open, 5s);
                return std::pair(result, slotsReturned.load());
            });
            // Spinning here lets the server serve the second request while the outer slot is still
            // running. The nested slot raises the count to 1 and then the answer goes out, so the
            // second request sees 1.
            QTRY_VERIFY(isReady(second));
            // The extra wait keeps the outer slot running after the nested answer, so an answer
            // sent before this slot returns would show a count of 1 rather than 2.
            QTest::qWait(100);
        }
        ++slotsReturned;
    });

    std::future<std::pair<Delivery, int>> first = std::async(std::launch::async, [&] {
        const Delivery result = DeliverInstanceRequest(socketPath(), InstanceRequest::Open, 5s);
        return std::pair(result, slotsReturned.load());
    });
    QTRY_VERIFY(isReady(first));
    const auto [firstDelivery, returnedAtFirstAnswer] = first.get();
    const auto [secondDelivery, returnedAtSecondAnswer] = second.get();
    QCOMPARE(firstDelivery, Delivery::Handled);
    QCOMPARE(secondDelivery, Delivery::Handled);
    // Each answer came after its own slot had returned: the nested one first, the outer one last.
    QCOMPARE(returnedAtSecondAnswer, 1);
    QCOMPARE(returnedAtFirstAnswer, 2);
    QCOMPARE(m_opens->count(), 2);
}

void InstanceServerTest::badClientChangesNothingAndBlocksNoOne_data()
{
    QTest::addColumn<QList<QByteArray>>("packets");
    QTest::newRow("silent") << QList<QByteArray>{};
    QTest::newRow("empty packet") << QList<QByteArray>{QByteArray()};
    QTest::newRow("garbage") << QList<QByteArray>{"OPEX"};
    QTest::newRow("lower case") << QList<QByteArray>{"open"};
    QTest::newRow("short") << QList<QByteArray>{"OPE"};
    QTest::newRow("marker with a line end") << QList<QByteArray>{"OPEN\n"};
    QTest::newRow("two markers in one") << QList<QByteArray>{"OPENKILL"};
    QTest::newRow("marker split in two") << QList<QByteArray>{"OP", "EN"};
    QTest::newRow("oversized") << QList<QByteArray>{QByteArray("KILL").repeated(16 * 1024)};
    QTest::newRow("answer marker") << QList<QByteArray>{"DONE"};
}

void InstanceServerTest::badClientChangesNothingAndBlocksNoOne()
{
    QFETCH(QList<QByteArray>, packets);
    m_server->SetReadDeadline(60s); // long enough that only the content can end the client
    const UniqueFd bad = connectRaw(socketPath());
    QVERIFY(bad);
    for (const QByteArray& packet : packets) {
        QCOMPARE(::send(bad.Get(), packet.constData(), static_cast<std::size_t>(packet.size()), MSG_NOSIGNAL),
                 static_cast<ssize_t>(packet.size()));
    }

    std::future<Delivery> good = deliverAsync(socketPath(), InstanceRequest::Open);
    QTRY_VERIFY(isReady(good));
    QCOMPARE(good.get(), Delivery::Handled);
    QCOMPARE(m_opens->count(), 1);
    QCOMPARE(m_kills->count(), 0);
    if (packets.isEmpty()) {
        QCOMPARE(rawState(bad.Get()), RawState::Open); // still waiting for its deadline, and nobody waits for it
        QCOMPARE(m_server->ClientsBeingRead(), 1);
    } else {
        QTRY_COMPARE(rawState(bad.Get()), RawState::Closed);
        QCOMPARE(m_server->ClientsBeingRead(), 0);
    }
}

void InstanceServerTest::silentClientIsDroppedAtTheDeadline()
{
    m_server->SetReadDeadline(150ms);
    const UniqueFd silent = connectRaw(socketPath());
    QVERIFY(silent);
    QTRY_COMPARE(m_server->ClientsBeingRead(), 1);
    QTRY_COMPARE(rawState(silent.Get()), RawState::Closed);
    QCOMPARE(m_server->ClientsBeingRead(), 0);
    QCOMPARE(m_opens->count() + m_kills->count(), 0);
}

void InstanceServerTest::floodOfSilentClientsLeavesRoomForARealOne()
{
    m_server->SetReadDeadline(60s);
    std::vector<UniqueFd> flood;
    // Three times kMaxClients silent connections is more than the server will read at once. The
    // real request must still be handled, and the count of clients being read must stay within the
    // bound.
    for (int i = 0; i < 3 * InstanceServer::kMaxClients; ++i) {
        flood.push_back(connectRaw(socketPath()));
        QVERIFY(flood.back());
    }
    std::future<Delivery> good = deliverAsync(socketPath(), InstanceRequest::Kill);
    QTRY_VERIFY(isReady(good));
    QCOMPARE(good.get(), Delivery::Handled);
    QCOMPARE(m_kills->count(), 1);
    QCOMPARE(m_opens->count(), 0);
    QVERIFY(m_server->ClientsBeingRead() <= InstanceServer::kMaxClients);
}

void InstanceServerTest::clientThatHasSpokenOutlastsSilentOnes()
{
    // The real start knocks first and has said OPEN before the server gets round to it; a burst of silent
    // connections follows in the same moment. Making room for them must not cost the real start its answer.
    m_server->SetReadDeadline(60s);
    const UniqueFd real = connectRaw(socketPath());
    QVERIFY(real);
    // OPEN is already waiting in the socket when the flood arrives, so the server has this
    // client's request before the silent ones.
    QCOMPARE(::send(real.Get(), "OPEN", 4, MSG_NOSIGNAL), ssize_t{4});
    std::vector<UniqueFd> flood;
    for (int i = 0; i < 3 * InstanceServer::kMaxClients; ++i) {
        flood.push_back(connectRaw(socketPath()));
        QVERIFY(flood.back());
    }
    QTRY_COMPARE(rawState(real.Get()), RawState::Answered);
    QCOMPARE(m_opens->count(), 1);
    QVERIFY(m_server->ClientsBeingRead() <= InstanceServer::kMaxClients);
}

void InstanceServerTest::killEndsServingBeforeItIsSignalled()
{
    // A start waiting behind the kill must not be told its OPEN was handled by an instance that is ending: its
    // connection is reset (it will knock again and find the next instance) and nobody is served any more.
    const UniqueFd waiting = connectRaw(socketPath());
    QVERIFY(waiting);
    bool listeningInSlot = true;
    connect(m_server.get(), &InstanceServer::KillRequested, this, [&] { listeningInSlot = m_server->IsListening(); });
    std::future<Delivery> kill = deliverAsync(socketPath(), InstanceRequest::Kill);
    QTRY_VERIFY(isReady(kill));
    QCOMPARE(kill.get(), Delivery::Handled);
    QVERIFY(!listeningInSlot);
    QCOMPARE(rawState(waiting.Get()), RawState::Closed);
    // The connection was reset by the server, so the send fails with -1. MSG_NOSIGNAL keeps this
    // from raising SIGPIPE in the test process.
    QCOMPARE(::send(waiting.Get(), "OPEN", 4, MSG_NOSIGNAL), ssize_t{-1});
    // Once a KILL is handled, a new request finds no instance within one second.
    QCOMPARE(DeliverInstanceRequest(socketPath(), InstanceRequest::Open, 1s), Delivery::NoInstance);
    QCOMPARE(m_opens->count(), 0);
}

void InstanceServerTest::requesterThatGivesUpDoesNotHurt()
{
    // Writing the answer to a closed connection would raise SIGPIPE and end the program.
    {
        // The scope closes this connection right after OPEN is sent, so the server answers a peer
        // that has already gone.
        const UniqueFd impatient = connectRaw(socketPath());
        QVERIFY(impatient);
        QCOMPARE(::send(impatient.Get(), "OPEN", 4, MSG_NOSIGNAL), ssize_t{4});
    }
    QTRY_COMPARE(m_opens->count(), 1);
    std::future<Delivery> next = deliverAsync(socketPath(), InstanceRequest::Open);
    QTRY_VERIFY(isReady(next));
    QCOMPARE(next.get(), Delivery::Handled);
    QCOMPARE(m_opens->count(), 2);
}

void InstanceServerTest::peerOfAnotherUserIsRefused()
{
    // For this scope, every peer is refused whatever its credentials.
    const ScopedPeerCheck stranger([](const PeerCredentials&) { return false; });
    const UniqueFd client = connectRaw(socketPath());
    QVERIFY(client);
    QCOMPARE(::send(client.Get(), "KILL", 4, MSG_NOSIGNAL), ssize_t{4});
    QTRY_COMPARE(rawState(client.Get()), RawState::Closed);
    // The short wait gives a late KillRequested time to show before the count is checked.
    QTest::qWait(50);
    QCOMPARE(m_kills->count(), 0);
    QCOMPARE(m_server->ClientsBeingRead(), 0);
}

void InstanceServerTest::peerCredentialsAreTheKernels()
{
    std::vector<PeerCredentials> seen;
    // Every peer is recorded and accepted. The client is this very process, so the kernel-reported
    // uid and pid must equal ours.
    const ScopedPeerCheck recording([&](const PeerCredentials& peer) {
        seen.push_back(peer);
        return true;
    });
    const UniqueFd client = connectRaw(socketPath());
    QVERIFY(client);
    QCOMPARE(::send(client.Get(), "OPEN", 4, MSG_NOSIGNAL), ssize_t{4});
    QTRY_COMPARE(rawState(client.Get()), RawState::Answered);
    QCOMPARE(seen.size(), std::size_t{1});
    QCOMPARE(seen[0].uid, ::geteuid());
    QCOMPARE(seen[0].pid, ::getpid());
}

void InstanceServerTest::closedServerIsNoInstance()
{
    // After Close, the socket no longer serves, and a delivery gives up within one second with
    // NoInstance.
    m_server->Close();
    QVERIFY(!m_server->IsListening());
    QCOMPARE(DeliverInstanceRequest(socketPath(), InstanceRequest::Open, 1s), Delivery::NoInstance);
}

QTEST_MAIN(InstanceServerTest)
#include "InstanceServerTest.moc"
