/*
 * Creates folders, files and listening Unix sockets with owner-only modes, set by an explicit
 * chmod or fchmod after creation so the final mode does not depend on the umask. Every failure
 * becomes a std::system_error that carries errno, raised through throwErrno. makeOne is the
 * single-folder step shared by the parent-first recursion of MakePrivateFolder and by the staging
 * folder of ListenPrivate.
 */
#include "emulator/PrivateFiles.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace keyvane::emulator {

namespace fs = std::filesystem;

namespace {

constexpr mode_t kFolderMode = 0700;
constexpr mode_t kFileMode = 0600;

[[noreturn]] void throwErrno(const std::string& what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

// A new folder with exactly 0700; false when it existed already.
bool makeOne(const fs::path& folder)
{
    // mkdir applies the umask, so the chmod below sets exactly 0700. On EEXIST it returns false
    // and leaves the existing entry's mode alone.
    if (::mkdir(folder.c_str(), kFolderMode) != 0) {
        if (errno == EEXIST)
            return false;
        throwErrno("mkdir " + folder.string());
    }
    if (::chmod(folder.c_str(), kFolderMode) != 0)
        throwErrno("chmod " + folder.string());
    return true;
}

} // namespace

void MakePrivateFolder(const fs::path& folder)
{
    // An existing directory ends the recursion. So does the empty parent that a relative path
    // eventually reaches.
    if (folder.empty() || fs::is_directory(folder))
        return;
    // The parent_path() != folder test stops at "/", whose parent is itself. Parents are made
    // first, outermost first.
    if (folder.has_parent_path() && folder.parent_path() != folder)
        MakePrivateFolder(folder.parent_path());
    // A false from makeOne means something already exists there. A folder made by someone else in
    // between is accepted; a file is not.
    if (!makeOne(folder) && !fs::is_directory(folder))
        throw std::runtime_error("not a folder: " + folder.string());
}

void WritePrivateFile(const fs::path& path, const void* data, std::size_t size)
{
    // Removing the old entry first lets O_EXCL succeed. With O_NOFOLLOW, a link placed at the path
    // after the unlink makes open fail instead of being followed.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        throwErrno("unlink " + path.string());
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kFileMode);
    if (fd < 0)
        throwErrno("create " + path.string());
    const auto* bytes = static_cast<const char*>(data);
    std::size_t done = 0;
    // Setting the mode on the descriptor, not the path, gives exactly 0600 on the file just
    // opened.
    bool ok = ::fchmod(fd, kFileMode) == 0;
    while (ok && done < size) {
        const ssize_t n = ::write(fd, bytes + done, size - done);
        // An interrupted write is retried. A write that returns 0 counts as failure and ends the
        // loop.
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            done += static_cast<std::size_t>(n);
    }
    // The write's errno is kept because close may overwrite it. When the write failed, that saved
    // value is what gets reported.
    const int saved = errno;
    if (::close(fd) != 0 || !ok) {
        errno = ok ? errno : saved;
        throwErrno("write " + path.string());
    }
}

int ListenPrivate(int type, const fs::path& path, int backlog)
{
    // The staging folder is a hidden ".NAME.bind" beside the target, and the socket is first bound
    // as "s" inside it.
    const fs::path staging = path.parent_path() / ("." + path.filename().string() + ".bind");
    const fs::path bound = staging / "s";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string text = bound.string();
    // sun_path must also hold the terminating zero, so a path of exactly sizeof sun_path
    // characters is refused.
    if (text.size() >= sizeof address.sun_path)
        throw std::runtime_error("socket path too long: " + text);
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);

    std::error_code ignored;
    // A staging folder left from an earlier run is removed first, so makeOne creates a fresh 0700
    // one.
    fs::remove_all(staging, ignored);
    makeOne(staging);
    const int fd = ::socket(AF_UNIX, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        fs::remove_all(staging, ignored);
        throwErrno("socket");
    }
    // bind creates the socket file inside the 0700 folder, chmod narrows it to 0600, and rename
    // moves it to `path`, replacing whatever was there. Any failed step closes the socket and
    // removes the staging folder with errno preserved.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(text.c_str(), kFileMode) != 0 || ::listen(fd, backlog) != 0 ||
        ::rename(text.c_str(), path.c_str()) != 0) {
        const int saved = errno;
        ::close(fd);
        fs::remove_all(staging, ignored);
        errno = saved;
        throwErrno("listen on " + path.string());
    }
    // After the rename only the empty staging folder remains, so a plain remove suffices.
    fs::remove(staging, ignored);
    return fd;
}

} // namespace keyvane::emulator
