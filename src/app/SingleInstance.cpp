#include "app/SingleInstance.h"

#include <cerrno>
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

// Whether the running instance took the request. A kill counts once it was sent to a peer that accepted
// the connection (the peer may end before it answers); an open also counts when the peer is busy past the
// time-out (a prompt of its own may be up), but not when it dropped the connection unanswered.
bool reached(InstanceRequest request, Delivery delivery)
{
    switch (delivery) {
    case Delivery::Handled:
    case Delivery::Unanswered:
        return true;
    case Delivery::Dropped:
        return request == InstanceRequest::Kill;
    case Delivery::NoInstance:
    case Delivery::Refused:
        return false;
    }
    return false;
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
    m_startDecided = false;
    for (const Switch which : commandLine.Switches()) {
        if (which == Switch::Start) {
            m_startDecided = true;
        } else if (!m_folder.empty() && reached(InstanceRequest::Kill, deliver(InstanceRequest::Kill))) {
            return m_outcome = Outcome::HandedOver;
        }
    }

    if (m_folder.empty() || !RuntimeFolder::Prepare(m_folder)) {
        return m_outcome = Outcome::Unguarded;
    }
    switch (acquireLock()) {
    case LockState::Owned:
        listen();
        return m_outcome = Outcome::First;
    case LockState::Failed:
        return m_outcome = Outcome::Unguarded;
    case LockState::Held:
        break;
    }

    Delivery delivery = deliver(InstanceRequest::Open);
    const auto graceEnd = std::chrono::steady_clock::now() + kListenGrace;
    while (delivery == Delivery::NoInstance && std::chrono::steady_clock::now() < graceEnd) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        delivery = deliver(InstanceRequest::Open);
    }
    if (reached(InstanceRequest::Open, delivery)) {
        return m_outcome = Outcome::HandedOver;
    }
    // The holder may have ended while we knocked.
    if (delivery == Delivery::NoInstance && acquireLock() == LockState::Owned) {
        listen();
        return m_outcome = Outcome::First;
    }
    // Nobody of ours answers. A socket held by a stranger is left alone; a dead or missing one is replaced.
    if (delivery != Delivery::Refused) {
        listen();
    }
    return m_outcome = Outcome::RanPastLock;
}

SingleInstance::LockState SingleInstance::acquireLock()
{
    const std::filesystem::path path = LockPath();
    // A lock file removed by an ending instance between our open() and flock() must not be taken for the
    // lock: after locking, the path has to name the file we hold.
    for (int attempt = 0; attempt < 8; ++attempt) {
        UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd) {
            if (errno == ELOOP) { // a link where the lock file belongs: not ours to follow
                ::unlink(path.c_str());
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

Delivery SingleInstance::deliver(InstanceRequest request)
{
    return DeliverInstanceRequest(SocketPath(), request, m_acknowledgeTimeout);
}

bool SingleInstance::listen()
{
    const std::filesystem::path path = SocketPath();
    m_listening = ListenOnInstanceSocket(path);
    struct stat bound {};
    if (m_listening && ::lstat(path.c_str(), &bound) == 0) {
        m_socketBound = true;
        m_socketDevice = bound.st_dev;
        m_socketInode = bound.st_ino;
    }
    return m_listening.IsValid();
}

void SingleInstance::Close()
{
    if (m_socketBound) {
        m_socketBound = false;
        struct stat now {};
        const std::filesystem::path path = SocketPath();
        if (::lstat(path.c_str(), &now) == 0 && now.st_dev == m_socketDevice && now.st_ino == m_socketInode) {
            ::unlink(path.c_str());
        }
    }
    m_listening.Reset();
    if (m_lock) {
        // Removed while still held, so that no other instance can lock the old file after we let go.
        ::unlink(LockPath().c_str());
        m_lock.Reset();
    }
}

} // namespace keyvane::app
