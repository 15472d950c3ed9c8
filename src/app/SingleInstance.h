#pragma once

#include <chrono>
#include <filesystem>

#include <sys/types.h>

#include "app/CommandLine.h"
#include "app/InstanceSocket.h"
#include "app/UniqueFd.h"

namespace keyvane::app {

// One running program per user. The first instance holds a lock on `instance.lock` and listens on
// `instance.socket`, both in the per-user runtime folder; a starting instance that finds the lock held hands
// its request (open, or kill for /Kill) to the running one through the socket, waits until it has been
// handled, and ends.
//
// A lock that is held while nothing answers at the socket is run past: the starting instance carries on as
// the first instance without owning the lock, and listens in place of the silent one so that later starts
// find it.
class SingleInstance {
public:
    enum class Outcome {
        NotStarted,  // Start() has not run
        First,       // this is the first instance; it owns the lock and listens
        RanPastLock, // the lock is held but nobody answered: run as the first instance without the lock
        Unguarded,   // no safe runtime folder: run without the single-instance rule
        HandedOver,  // a running instance took the request: end this process with code 0
    };

    // `folder` is the runtime folder (RuntimeFolder::Default(), or a test's own); empty means unguarded.
    explicit SingleInstance(std::filesystem::path folder);
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;
    ~SingleInstance();

    // Applies the command line and the single-instance rule, in this order: each switch in turn (/Kill:
    // when an instance runs, it is told to exit and this one is handed over; otherwise the switch is
    // skipped; /Start: the start is decided), then the lock. Runs once; later calls return the first result.
    Outcome Start(const CommandLine& commandLine);

    Outcome GetOutcome() const { return m_outcome; }
    // /Start was given (and no /Kill ended this instance first).
    bool StartDecided() const { return m_startDecided; }
    bool OwnsLock() const { return m_lock.IsValid(); }
    // True while this instance has a listening socket that has not been taken yet.
    bool HasListeningSocket() const { return m_listening.IsValid(); }

    // Hands the listening socket to the InstanceServer (which then owns it); -1 when there is none.
    int TakeListeningSocket() { return m_listening.Release(); }

    // The exit sequence's part: removes the socket file and the lock file this instance made, and releases
    // the lock. Also done by the destructor.
    void Close();

    const std::filesystem::path& Folder() const { return m_folder; }
    std::filesystem::path LockPath() const;
    std::filesystem::path SocketPath() const;

    // How long a starting instance waits for the running one to acknowledge.
    void SetAcknowledgeTimeout(std::chrono::milliseconds timeout) { m_acknowledgeTimeout = timeout; }
    static constexpr std::chrono::milliseconds kAcknowledgeTimeout{5000};
    // While the lock is held but nothing listens yet, connecting is retried this long: the holder may be
    // between taking the lock and listening.
    static constexpr std::chrono::milliseconds kListenGrace{250};

private:
    enum class LockState { Owned, Held, Failed };
    LockState acquireLock();
    Delivery deliver(InstanceRequest request);
    bool listen();

    std::filesystem::path m_folder;
    Outcome m_outcome = Outcome::NotStarted;
    bool m_startDecided = false;
    std::chrono::milliseconds m_acknowledgeTimeout = kAcknowledgeTimeout;
    UniqueFd m_lock;
    UniqueFd m_listening;
    // The socket file this instance bound, to remove it at exit only while it is still ours.
    bool m_socketBound = false;
    dev_t m_socketDevice = 0;
    ino_t m_socketInode = 0;
};

} // namespace keyvane::app
