#pragma once

#include <filesystem>
#include <string>

namespace keyvane::app {

// The per-user folder that holds the instance lock and the instance socket.
//
// It is `$XDG_RUNTIME_DIR/keyvane` when that variable names an absolute folder this user may use; otherwise
// `/tmp/keyvane-<uid>`. Either is created with mode 0700 and used only when it is a real folder (not a link)
// owned by this user; a wider mode on our own folder is narrowed to 0700. The parent must belong to this user
// or to root and, unless it is sticky, be writable by nobody else, so that the folder cannot be swapped.
class RuntimeFolder {
public:
    // The folder to use, or an empty path when neither place is safe (the program then runs without the
    // single-instance rule).
    static std::filesystem::path Default();

    // Creates `folder` (mode 0700) when missing and checks it as above. True when it can be used.
    static bool Prepare(const std::filesystem::path& folder);

    // The longest path a local socket address can hold, without its terminating zero.
    static std::size_t MaxSocketPathLength();

    static constexpr const char* kLockFileName = "instance.lock";
    static constexpr const char* kSocketFileName = "instance.socket";
};

} // namespace keyvane::app
