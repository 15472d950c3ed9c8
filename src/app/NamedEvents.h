#pragma once

#include <array>
#include <filesystem>
#include <string>

#include <semaphore.h>
#include <sys/types.h>
#include <unistd.h>

namespace keyvane::app {

// The 210 named events the main window holds for other processes (such as the agent) to open: POSIX named
// semaphores, private to this user, named "/<prefix>Main_%02d" for 1..210, where the default prefix
// "Keyvane_Event_<uid>_" carries the user's id so that users never share them. Nothing in the program waits on
// them or posts them. Only the instance that holds the instance lock creates and removes them: the names are
// the same for every start of a user, so any other start would take them from the running one.
//
// Each is created afresh with mode 0600 (O_EXCL, so an existing one is never opened): one of ours left by a
// run that crashed is removed and created again; one that belongs to another user is left alone and not used.
// Close() (and the destructor) closes them and removes each name that still stands for the semaphore this
// object created (the device and inode of its backing file, recorded at creation): a newer instance that made
// the names again keeps its own.
class NamedEvents {
public:
    static constexpr int kCount = 210;

    // `owner` is the user a leftover must belong to before it may be removed; tests pass another to play a
    // stranger's semaphore.
    explicit NamedEvents(std::string prefix = DefaultPrefix(), uid_t owner = ::geteuid());
    NamedEvents(const NamedEvents&) = delete;
    NamedEvents& operator=(const NamedEvents&) = delete;
    ~NamedEvents();

    // Creates every event that is not open yet; returns how many are open afterwards.
    int Create();
    // Closes the events this object created and removes those whose names still stand for them.
    void Close();
    // Makes again every event whose name no longer stands for the one this object created (removed, or
    // replaced); returns how many of this object's events are in place afterwards.
    int Restore();

    bool IsOpen(int number) const;
    int OpenCount() const;

    // "Keyvane_Event_<uid>_", or $KEYVANE_EVENT_PREFIX when that is 1 to 40 letters, digits or underscores
    // (tests run the program beside a running one of the same user).
    static std::string DefaultPrefix();
    // The semaphore name of event `number` (1..210), with its leading '/'.
    static std::string Name(const std::string& prefix, int number);
    // Where the C library keeps a named semaphore, to see who owns one that already exists.
    static std::filesystem::path BackingFile(const std::string& name);

private:
    // The backing file of a semaphore this object created, to tell it from one made under the same name later.
    struct Identity {
        bool known = false;
        dev_t device = 0;
        ino_t inode = 0;
    };
    void createOne(int number);
    // True while the name of event `number` still stands for the semaphore this object created.
    bool stillOurs(int number) const;

    std::string m_prefix;
    uid_t m_owner;
    std::array<sem_t*, kCount> m_events{};
    std::array<Identity, kCount> m_identities{};
};

} // namespace keyvane::app
