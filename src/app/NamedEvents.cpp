/*
 * Creates, checks and removes this user's 210 named semaphores. Each slot keeps a handle and the
 * device and inode of the semaphore's backing file. Create and Restore both go through createOne.
 * stillOurs compares the recorded identity with what the name points to now, and Restore and Close
 * use it to decide whether to remake or unlink a name. The destructor calls Close.
 */
#include "app/NamedEvents.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace keyvane::app {

namespace {

// Returns null on any failure and leaves errno from sem_open for the caller to read; the initial
// count is zero.
sem_t* createExclusive(const std::string& name)
{
    // The umask can only narrow 0600.
    sem_t* event = ::sem_open(name.c_str(), O_CREAT | O_EXCL, 0600, 0U);
    return event == SEM_FAILED ? nullptr : event;
}

} // namespace

NamedEvents::NamedEvents(std::string prefix, uid_t owner) : m_prefix(std::move(prefix)), m_owner(owner) {}

NamedEvents::~NamedEvents()
{
    Close();
}

std::string NamedEvents::DefaultPrefix()
{
    // A rejected value is ignored without any error, and the uid-based default is used instead.
    if (const char* chosen = std::getenv("KEYVANE_EVENT_PREFIX")) {
        const std::string_view prefix(chosen);
        const bool plain = std::all_of(prefix.begin(), prefix.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        });
        if (plain && !prefix.empty() && prefix.size() <= 40) {
            return std::string(prefix);
        }
    }
    return "Keyvane_Event_" + std::to_string(::geteuid()) + "_";
}

std::string NamedEvents::Name(const std::string& prefix, int number)
{
    std::array<char, 8> suffix{};
    // The number has at least two digits and three for 100..210: prefix "P_" with 7 gives
    // "/P_Main_07", and with 123 gives "/P_Main_123".
    std::snprintf(suffix.data(), suffix.size(), "%02d", number);
    return "/" + prefix + "Main_" + suffix.data();
}

std::filesystem::path NamedEvents::BackingFile(const std::string& name)
{
    // The leading slash is dropped, so "/P_Main_07" maps to /dev/shm/sem.P_Main_07.
    return std::filesystem::path("/dev/shm") / ("sem." + name.substr(name.starts_with('/') ? 1 : 0));
}

int NamedEvents::Create()
{
    for (int number = 1; number <= kCount; ++number) {
        // Slots that already hold a handle are kept, so calling Create again only fills the slots
        // whose creation failed.
        if (m_events[static_cast<std::size_t>(number - 1)] == nullptr) {
            createOne(number);
        }
    }
    return OpenCount();
}

void NamedEvents::createOne(int number)
{
    const auto index = static_cast<std::size_t>(number - 1);
    sem_t*& event = m_events[index];
    Identity& identity = m_identities[index];
    // The identity is cleared first, so a failed creation leaves the slot both empty and unknown.
    identity = {};
    const std::string name = Name(m_prefix, number);
    event = createExclusive(name);
    // Only EEXIST leads to a retry, and only one retry is made.
    if (event == nullptr && errno == EEXIST) {
        struct stat existing {};
        // lstat does not follow a link, so only a plain file owned by m_owner is unlinked; a
        // stranger's name leaves the slot empty.
        if (::lstat(BackingFile(name).c_str(), &existing) == 0 && S_ISREG(existing.st_mode) &&
            existing.st_uid == m_owner) {
            // Left by a run of ours that ended without removing it.
            ::sem_unlink(name.c_str());
            event = createExclusive(name);
        }
    }
    struct stat created {};
    // If the backing file cannot be seen, the identity stays unknown and stillOurs later treats
    // the name as ours.
    if (event != nullptr && ::lstat(BackingFile(name).c_str(), &created) == 0) {
        identity = {true, created.st_dev, created.st_ino};
    }
}

bool NamedEvents::stillOurs(int number) const
{
    const auto index = static_cast<std::size_t>(number - 1);
    if (m_events[index] == nullptr) {
        return false;
    }
    const Identity& identity = m_identities[index];
    if (!identity.known) {
        // No backing file to compare (a C library that keeps them elsewhere): the name is taken as ours.
        return true;
    }
    struct stat now {};
    return ::lstat(BackingFile(Name(m_prefix, number)).c_str(), &now) == 0 && now.st_dev == identity.device &&
           now.st_ino == identity.inode;
}

int NamedEvents::Restore()
{
    for (int number = 1; number <= kCount; ++number) {
        sem_t*& event = m_events[static_cast<std::size_t>(number - 1)];
        // A slot that still matches is kept as it is; an empty or replaced slot is closed and made
        // again.
        if (event != nullptr && stillOurs(number)) {
            continue;
        }
        if (event != nullptr) {
            ::sem_close(event);
            event = nullptr;
        }
        createOne(number);
    }
    return OpenCount();
}

void NamedEvents::Close()
{
    for (int number = 1; number <= kCount; ++number) {
        sem_t*& event = m_events[static_cast<std::size_t>(number - 1)];
        if (event == nullptr) {
            continue;
        }
        // The handle is always closed, but the name is unlinked only while it still matches the
        // recorded file.
        if (stillOurs(number)) {
            ::sem_unlink(Name(m_prefix, number).c_str());
        }
        ::sem_close(event);
        event = nullptr;
        m_identities[static_cast<std::size_t>(number - 1)] = {};
    }
}

bool NamedEvents::IsOpen(int number) const
{
    return number >= 1 && number <= kCount && m_events[static_cast<std::size_t>(number - 1)] != nullptr;
}

int NamedEvents::OpenCount() const
{
    int count = 0;
    for (const sem_t* event : m_events) {
        count += event != nullptr ? 1 : 0;
    }
    return count;
}

} // namespace keyvane::app
