#include "app/SingleInstance.h"

#include <cerrno>
#include <cstdio>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/RuntimeFolder.h"

namespace keyvane::app {

namespace {

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

void say(const std::string& line)
{
    std::fprintf(stderr, "keyvane: %s\n", line.c_str());
    std::fflush(stderr);
}

} // namespace

SingleInstance::SingleInstance(std::filesystem::path folder) : m_folder(std::move(folder)) {}

SingleInstance::~SingleInstance()
{
    Close();
}

std::filesystem::path SingleInstance::LockPath() const
{
    return m_folder.empty() ? std::filesystem::path() : m_folder / RuntimeFolder::kLockFileName;
}

std::filesystem::path SingleInstance::SocketPath() const
{
    return m_folder.empty() ? std::filesystem::path() : m_folder / RuntimeFolder::kSocketFileName;
}

SingleInstance::Outcome SingleInstance::Start(const CommandLine& commandLine)
{
    if (m_outcome != Outcome::NotStarted) {
        return m_outcome;
    }
    m_startDecided = commandLine.Has(Switch::Start);
    // A /Kill anywhere on the line makes the request a kill; with nobody to receive it, it is skipped.
    const InstanceRequest request = commandLine.Has(Switch::Kill) ? InstanceRequest::Kill : InstanceRequest::Open;

    if (m_folder.empty()) {
        return m_outcome = Outcome::Unguarded; // RuntimeFolder has said why
    }
    if (!RuntimeFolder::Prepare(m_folder)) {
        say(m_folder.string() + " cannot be used; running without the single-instance rule");
        return m_outcome = Outcome::Unguarded;
    }

    // The lock is the only truth: whoever holds it is the instance, whether it answers yet (it may be starting),
    // or still (it may be ending). Never run beside it; keep knocking until it answers or lets go.
    const auto deadline = std::chrono::steady_clock::now() + m_reachTimeout;
    for (;;) {
        if (m_cancelled && m_cancelled()) {
            return m_outcome = Outcome::Aborted;
        }
        switch (acquireLock()) {
        case LockState::Owned:
            if (!listen()) {
                say("cannot listen at " + SocketPath().string() + "; later starts will not reach this one");
            }
            return m_outcome = Outcome::First;
        case LockState::Failed:
            say("cannot lock " + LockPath().string() + "; running without the single-instance rule");
            return m_outcome = Outcome::Unguarded;
        case LockState::Held:
            break;
        }
        switch (DeliverInstanceRequest(SocketPath(), request, m_acknowledgeTimeout)) {
        case Delivery::Handled:
        case Delivery::Unanswered: // taken but not answered in time (a prompt of its own is up, or it is stopped)
            return m_outcome = Outcome::HandedOver;
        case Delivery::NoInstance: // not listening yet, or not any more
        case Delivery::Dropped:    // reset: it is ending, or had too many callers at once
        case Delivery::Refused:    // not one of ours at our socket: wait for the holder to replace it
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            say("the running instance (lock " + LockPath().string() +
                ") does not answer; this start ends without a window");
            return m_outcome = Outcome::Unreachable;
        }
        std::this_thread::sleep_for(kRetryPause);
    }
}

SingleInstance::LockState SingleInstance::acquireLock()
{
    const std::filesystem::path path = LockPath();
    // A lock file removed by an ending instance between our open() and flock() must not be taken for the
    // lock: after locking, the path has to name the file we hold. The ending instance removes it while it
    // still holds it, so the file at the path is either held or fresh.
    for (int attempt = 0; attempt < 64; ++attempt) {
        UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd) {
            if (errno == ELOOP) { // a link where the lock file belongs: not ours to follow
                ::unlink(path.c_str());
                continue;
            }
            if (errno == EINTR) {
                continue;
            }
            return LockState::Failed;
        }
        struct stat held {};
        if (::fstat(fd.Get(), &held) != 0) {
            return LockState::Failed;
        }
        if (!S_ISREG(held.st_mode) || held.st_uid != ::geteuid()) {
            ::unlink(path.c_str());
            continue;
        }
        if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
            if (errno == EWOULDBLOCK) {
                return LockState::Held;
            }
            if (errno == EINTR) {
                continue;
            }
            return LockState::Failed;
        }
        struct stat named {};
        if (::stat(path.c_str(), &named) == 0 && sameFile(held, named)) {
            m_lock = std::move(fd);
            return LockState::Owned;
        }
    }
    return LockState::Failed;
}

bool SingleInstance::listen()
{
    const std::filesystem::path path = SocketPath();
    m_socketBound = false;
    m_listening = ListenOnInstanceSocket(path);
    struct stat bound {};
    if (m_listening && ::lstat(path.c_str(), &bound) == 0) {
        m_socketBound = true;
        m_socketDevice = bound.st_dev;
        m_socketInode = bound.st_ino;
    }
    return m_listening.IsValid();
}

bool SingleInstance::lockStillNamed() const
{
    struct stat held {};
    struct stat named {};
    return m_lock && ::fstat(m_lock.Get(), &held) == 0 && ::lstat(LockPath().c_str(), &named) == 0 &&
           sameFile(held, named);
}

bool SingleInstance::socketStillNamed() const
{
    struct stat now {};
    return m_socketBound && ::lstat(SocketPath().c_str(), &now) == 0 && now.st_dev == m_socketDevice &&
           now.st_ino == m_socketInode;
}

SingleInstance::Claim SingleInstance::Reclaim()
{
    m_tookOver = false;
    if (!m_lock) {
        return Claim::NotHeld;
    }
    if (lockStillNamed()) {
        if (socketStillNamed()) {
            return Claim::Intact;
        }
        // Only the socket went: this instance still holds the lock, so the socket's place is its own.
        if (!listen()) {
            say("cannot listen at " + SocketPath().string() + "; later starts will not reach this one");
        }
        return Claim::Restored;
    }
    if (!RuntimeFolder::Prepare(m_folder)) {
        say(m_folder.string() + " was removed and cannot be made again; waiting for it");
        return Claim::Failed;
    }
    // The lock file is gone (or replaced): the file this instance holds no longer keeps any other start out.
    // Take the lock at the path again; a start that took it meanwhile is newer and gives way, as it would have
    // had it found this instance's lock in place.
    const auto deadline = std::chrono::steady_clock::now() + m_reachTimeout;
    for (;;) {
        switch (acquireLock()) { // on success the old lock is let go: its file is no longer anyone's lock
        case LockState::Owned:
            // A socket still in place (only the lock file went) keeps serving; one gone is made again.
            if (!socketStillNamed() && !listen()) {
                say("cannot listen at " + SocketPath().string() + "; later starts will not reach this one");
            }
            return Claim::Restored;
        case LockState::Failed:
            say("cannot lock " + LockPath().string() + " again; waiting for the folder to change");
            return Claim::Failed;
        case LockState::Held:
            break;
        }
        switch (DeliverInstanceRequest(SocketPath(), InstanceRequest::Kill, m_acknowledgeTimeout)) {
        case Delivery::Handled:
            m_tookOver = true;
            break;
        case Delivery::Unanswered:
        case Delivery::NoInstance:
        case Delivery::Dropped:
        case Delivery::Refused:
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            say("another instance holds " + LockPath().string() + " and does not end; this one ends");
            m_tookOver = false;
            return Claim::Lost;
        }
        std::this_thread::sleep_for(kRetryPause);
    }
}

void SingleInstance::Close()
{
    // Each file only while its path still names what this instance made: after the folder was removed and made
    // again, they are a newer instance's.
    if (socketStillNamed()) {
        ::unlink(SocketPath().c_str());
    }
    m_socketBound = false;
    m_listening.Reset();
    if (m_lock) {
        // Removed while still held, so that no other start can take the old file for the lock after we let go.
        if (lockStillNamed()) {
            ::unlink(LockPath().c_str());
        }
        m_lock.Reset();
    }
}

} // namespace keyvane::app
