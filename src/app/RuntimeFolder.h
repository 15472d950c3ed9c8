#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include <sys/types.h>

namespace keyvane::app {

// The per-user folder that holds the instance lock and the instance socket.
//
// Places, in this order: `$XDG_RUNTIME_DIR/keyvane` when that variable names an absolute folder; otherwise
// `keyvane-<host>` in the user's cache folder (`$XDG_CACHE_HOME`, else `~/.cache`); only when that cannot be
// used, `/tmp/keyvane-<uid>`. The shared /tmp comes last because another user can make the name there
// unusable at will: were it tried first, every start would depend on whether someone else has put a file
// there at that moment, and two starts could end up with two different folders. The host is part of the
// cache folder's name because a home folder may be shared between machines while a local socket is not.
//
// A place is used only when it is a real folder (not a link) owned by this user, with no rights for the
// group or others, inside a parent that belongs to this user or root and that nobody else may write to
// unless it is sticky. A folder this start creates is made 0700; an existing one with any right for others is
// refused, not repaired, since others may have left something inside while it was open.
class RuntimeFolder {
public:
    // What the choice depends on; FromProcess() reads it from the environment.
    struct Places {
        std::string runtimeDir; // $XDG_RUNTIME_DIR
        std::string cacheHome;  // $XDG_CACHE_HOME
        std::string home;       // $HOME
        std::filesystem::path tmp = "/tmp";
        std::string host;
        uid_t uid = 0;

        static Places FromProcess();
    };

    enum class Verdict {
        Usable,
        Unavailable, // missing parent, a path too long for a socket address, and the like: nothing to say
        Unsafe,      // something is there that is not a private folder of this user: refused, and said so
    };

    // Receives one line for every place refused as unsafe, and one when no place is usable.
    using Report = std::function<void(const std::string&)>;

    // The folder to use, or an empty path when no place is safe (the program then runs without the
    // single-instance rule).
    static std::filesystem::path Choose(const Places& places, const Report& report);
    // Choose() over the process's environment, reporting on stderr.
    static std::filesystem::path Default();

    // Creates `folder` (mode 0700) when missing and checks it as above.
    static Verdict Examine(const std::filesystem::path& folder);
    static bool Prepare(const std::filesystem::path& folder) { return Examine(folder) == Verdict::Usable; }

    // The longest path a local socket address can hold, without its terminating zero.
    static std::size_t MaxSocketPathLength();

    static constexpr const char* kLockFileName = "instance.lock";
    static constexpr const char* kSocketFileName = "instance.socket";
};

} // namespace keyvane::app
