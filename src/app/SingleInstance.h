#pragma once

#include <chrono>
#include <filesystem>
#include <functional>

#include <sys/types.h>

#include "app/CommandLine.h"
#include "app/InstanceSocket.h"
#include "app/UniqueFd.h"

namespace keyvane::app {

// One running program per user. The instance is the process that holds the lock on `instance.lock` in the
// per-user runtime folder, and nothing else: only the holder creates or replaces `instance.socket` there
// (and the named events, see NamedEvents), and it removes them before it lets go of the lock at exit.
//
// A start that finds the lock held hands its request (open, or kill for /Kill) to the holder through the socket
// and waits until it has been handled. The holder may be starting (not listening yet) or ending (its socket
// gone, its lock not yet released), so a start that cannot reach it tries again, taking the lock as soon as it
// is free, for a bounded time; after that it gives up and ends without a window rather than run beside the
// holder.
class SingleInstance {
public:
    enum class Outcome {
        NotStarted,  // Start() has not run
        First,       // this is the instance: it owns the lock (and listens, unless the socket could not be made)
        Unguarded,   // no usable runtime folder or lock file: run without the single-instance rule
        HandedOver,  // a running instance took the request: end this process with code 0
        Unreachable, // the lock stayed held but its holder could not be reached: end with code 0, no window
        Aborted,     // the start was called off (a termination signal) while waiting: end with code 0
    };

    // `folder` is the runtime folder (RuntimeFolder::Default(), or a test's own); empty means unguarded.
    explicit SingleInstance(std::filesystem::path folder);
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;
    ~SingleInstance();

    // Applies the command line and the single-instance rule. /Start decides the start; /Kill makes the request
    // a kill, which ends the running instance and this start, or, when no instance runs, is skipped so that
    // this start becomes the instance. Runs once; later calls return the first result.
    Outcome Start(const CommandLine& commandLine);

    Outcome GetOutcome() const { return m_outcome; }
    // /Start was given (and no /Kill ended this instance first).
    bool StartDecided() const { return m_startDecided; }
    bool OwnsLock() const { return m_lock.IsValid(); }
    // True while this instance has a listening socket that has not been taken yet.
    bool HasListeningSocket() const { return m_listening.IsValid(); }

    // Hands the listening socket to the InstanceServer (which then owns it); -1 when there is none.
    int TakeListeningSocket() { return m_listening.Release(); }

    // The exit sequence's part: removes the socket file and the lock file, then releases the lock. Only what
    // this instance made and still stands at its path is removed (device and inode compared): after the
    // folder was removed under it, the files there belong to a newer instance, which keeps them. Nothing is
    // removed by a start that never held the lock. Also done by the destructor.
    void Close();

    // What Reclaim() found and did.
    enum class Claim {
        NotHeld,  // this process is not the instance: nothing to keep
        Intact,   // the lock file and the socket at their paths are still this instance's
        Restored, // the folder, the lock or the socket was gone and has been made again; see TookOver()
        Lost,     // another instance holds the lock and could not be ended in time: this one must end
        Failed,   // the folder or the lock cannot be made now (say, the folder's parent is gone); still running
    };
    // Keeps the claim of a running instance whose runtime folder, lock file or socket was removed or replaced
    // (a session's folder removed at logout, a cleaner's work): makes the folder, takes the lock afresh and
    // listens again. When another instance took the new lock meanwhile, it is the newer one and is asked to
    // end (kill), as a second start would be by the first, and the lock is taken once it has let go; this
    // waits as long as a start does. A new listening socket is to be taken with TakeListeningSocket().
    Claim Reclaim();
    // The last Restored claim ended a newer instance: this one shows its window in its place.
    bool TookOver() const { return m_tookOver; }

    const std::filesystem::path& Folder() const { return m_folder; }
    std::filesystem::path LockPath() const;
    std::filesystem::path SocketPath() const;

    // How long a starting instance waits for the running one to acknowledge one request.
    void SetAcknowledgeTimeout(std::chrono::milliseconds timeout) { m_acknowledgeTimeout = timeout; }
    static constexpr std::chrono::milliseconds kAcknowledgeTimeout{5000};
    // How long a start keeps trying to reach the holder of the lock (or to take the lock from it).
    void SetReachTimeout(std::chrono::milliseconds timeout) { m_reachTimeout = timeout; }
    static constexpr std::chrono::milliseconds kReachTimeout{5000};
    static constexpr std::chrono::milliseconds kRetryPause{20};
    // Asked between attempts; true calls the start off (Outcome::Aborted).
    void SetCancelCheck(std::function<bool()> check) { m_cancelled = std::move(check); }

private:
    enum class LockState { Owned, Held, Failed };
    LockState acquireLock();
    bool listen();
    // True while the lock file's path names the file this instance holds.
    bool lockStillNamed() const;
    // True while the socket file's path names the socket this instance bound.
    bool socketStillNamed() const;

    std::filesystem::path m_folder;
    Outcome m_outcome = Outcome::NotStarted;
    bool m_startDecided = false;
    std::chrono::milliseconds m_acknowledgeTimeout = kAcknowledgeTimeout;
    std::chrono::milliseconds m_reachTimeout = kReachTimeout;
    std::function<bool()> m_cancelled;
    UniqueFd m_lock;
    UniqueFd m_listening;
    // The socket file this instance bound, to remove it at exit only while it is still ours.
    bool m_socketBound = false;
    dev_t m_socketDevice = 0;
    ino_t m_socketInode = 0;
    bool m_tookOver = false;
};

} // namespace keyvane::app
