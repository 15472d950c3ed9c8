#include "storage/AtomicFile.h"
#include "storage/WriteFailures.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <random>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace keyvane::storage {

namespace {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    int get() const { return m_fd; }
    void reset(int fd)
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        m_fd = fd;
    }
    // Closes now and reports the result, which for a written file can carry a late write error.
    bool close()
    {
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }

private:
    int m_fd;
};

bool writeAll(int fd, std::span<const uint8_t> bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

constexpr std::string_view kTemporaryMark = ".tmp-";

// ".NAME.tmp-" : every temporary file of NAME starts so; the process id follows.
std::string temporaryPrefix(const std::filesystem::path& path)
{
    return "." + path.filename().string() + std::string(kTemporaryMark);
}

std::string temporaryName(const std::filesystem::path& path)
{
    static std::atomic<unsigned> counter{0};
    static const unsigned seed = std::random_device{}();
    return temporaryPrefix(path) + std::to_string(::getpid()) + "-" + std::to_string(seed) + "-" +
           std::to_string(counter++);
}

std::error_code lastError()
{
    return {errno, std::generic_category()};
}

// Removes ".NAME.tmp-PID-..." files beside `path` whose process no longer runs: the remains of a write that was
// killed after its temporary file got its name. A file of a running process (this one included) is its write in
// progress and is left alone.
void removeStaleTemporaries(const std::filesystem::path& path)
{
    const std::string prefix = temporaryPrefix(path);
    std::error_code error;
    std::filesystem::directory_iterator entries(path.parent_path().empty() ? "." : path.parent_path(), error);
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        const std::string name = entries->path().filename().string();
        if (name.compare(0, prefix.size(), prefix) != 0)
            continue;
        const std::string_view rest = std::string_view(name).substr(prefix.size());
        pid_t pid = 0;
        const auto [end, parsed] = std::from_chars(rest.data(), rest.data() + rest.size(), pid);
        if (parsed != std::errc() || end == rest.data() || end == rest.data() + rest.size() || *end != '-' ||
            pid <= 0 || pid == ::getpid())
            continue;
        if (::kill(pid, 0) != 0 && errno == ESRCH)
            ::unlink(entries->path().c_str());
    }
}

// An unnamed file in `folder`, or -1 when the file system cannot make one.
int createUnnamed(const std::filesystem::path& folder)
{
#ifdef O_TMPFILE
    return ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
#else
    (void)folder;
    errno = EOPNOTSUPP;
    return -1;
#endif
}

// Opens a fresh named temporary file beside `path`; O_EXCL makes sure no existing file (or planted link) is
// reused.
int createNamed(const std::filesystem::path& path, std::filesystem::path& temporary)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = path.parent_path() / temporaryName(path);
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    return -1;
}

// Gives an unnamed file a fresh temporary name beside `path`.
bool linkUnnamed(int fd, const std::filesystem::path& path, std::filesystem::path& temporary)
{
    const std::string procPath = "/proc/self/fd/" + std::to_string(fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = path.parent_path() / temporaryName(path);
        if (::linkat(AT_FDCWD, procPath.c_str(), AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            return true;
        }
        if (errno != EEXIST) {
            return false;
        }
    }
    return false;
}

void syncFolder(const std::filesystem::path& folder)
{
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// The file a write to `path` replaces: symbolic links are followed to the file they name (which need not exist
// yet). nullopt, with the error set, for a link loop or an unreadable link.
std::optional<std::filesystem::path> resolveTarget(const std::filesystem::path& path, std::error_code& error)
{
    std::filesystem::path target = path;
    for (int depth = 0; depth < 40; ++depth) {
        const std::filesystem::file_status status = std::filesystem::symlink_status(target, error);
        if (error == std::errc::no_such_file_or_directory) {
            error.clear();
            return target;
        }
        if (error) {
            return std::nullopt;
        }
        if (status.type() != std::filesystem::file_type::symlink) {
            return target;
        }
        const std::filesystem::path next = std::filesystem::read_symlink(target, error);
        if (error) {
            return std::nullopt;
        }
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    error = std::make_error_code(std::errc::too_many_symbolic_link_levels);
    return std::nullopt;
}

class AtomicFileErrors final : public std::error_category {
public:
    const char* name() const noexcept override { return "atomic file"; }
    std::string message(int code) const override
    {
        return code == kNotARegularFile ? "not a regular file; refusing to replace it" : "unknown error";
    }
};

// Writes, flushes and publishes the temporary file; false with `error` set on the first failure.
bool fillAndPublish(FileDescriptor& fd, bool unnamed, const std::filesystem::path& target,
                    std::filesystem::path& temporary, std::span<const uint8_t> bytes, std::error_code& error)
{
    struct stat existing {};
    if (::stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode) &&
        ::fchmod(fd.get(), existing.st_mode & 07777) != 0) {
        error = lastError();
        return false;
    }
    if (!writeAll(fd.get(), bytes) || ::fsync(fd.get()) != 0) {
        error = lastError();
        return false;
    }
    // Named only now, so that a kill before this point leaves nothing behind.
    if (unnamed && !linkUnnamed(fd.get(), target, temporary)) {
        error = lastError();
        temporary.clear();
        return false;
    }
    if (!fd.close()) {
        error = lastError();
        return false;
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        error = lastError();
        return false;
    }
    return true;
}

} // namespace

const std::error_category& AtomicFileCategory()
{
    static const AtomicFileErrors category;
    return category;
}

namespace {
bool writeFileAtomically(const std::filesystem::path& path, std::span<const uint8_t> bytes, std::error_code& error);
}

bool WriteFileAtomically(const std::filesystem::path& path, std::span<const uint8_t> bytes)
{
    std::error_code error;
    return WriteFileAtomically(path, bytes, error);
}

bool WriteFileAtomically(const std::filesystem::path& path, std::span<const uint8_t> bytes, std::error_code& error)
{
    const bool written = writeFileAtomically(path, bytes, error);
    if (!written) {
        ReportWriteFailure(path, error);
    }
    return written;
}

namespace {

bool writeFileAtomically(const std::filesystem::path& path, std::span<const uint8_t> bytes, std::error_code& error)
{
    error.clear();
    if (path.empty() || !path.has_filename()) {
        error = std::make_error_code(std::errc::invalid_argument);
        return false;
    }
    const std::optional<std::filesystem::path> target = resolveTarget(path, error);
    if (!target) {
        return false;
    }
    struct stat existing {};
    if (::stat(target->c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
        error = {kNotARegularFile, AtomicFileCategory()};
        return false;
    }
    removeStaleTemporaries(*target);

    std::filesystem::path temporary;
    bool unnamed = true;
    FileDescriptor fd(createUnnamed(target->parent_path()));
    if (fd.get() < 0) {
        unnamed = false;
        fd.reset(createNamed(*target, temporary));
    }
    if (fd.get() < 0) {
        error = lastError();
        return false;
    }
    if (!fillAndPublish(fd, unnamed, *target, temporary, bytes, error)) {
        if (!temporary.empty()) {
            ::unlink(temporary.c_str());
        }
        return false;
    }
    // The new content is in place now; a failed folder flush cannot undo that, so it does not change the result.
    syncFolder(target->parent_path());
    return true;
}

} // namespace

std::optional<std::vector<uint8_t>> ReadWholeFile(const std::filesystem::path& path, std::size_t maxBytes)
{
    if (path.empty()) {
        return std::nullopt;
    }
    // O_NONBLOCK keeps a FIFO planted under the name from blocking the open; it is refused below.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) {
        return std::nullopt;
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    // The size may change while reading, so it only guides the allocation; the limit applies to what is read.
    std::vector<uint8_t> bytes;
    bytes.reserve(std::min(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 0), maxBytes));
    std::array<uint8_t, 65536> chunk{};
    for (;;) {
        const ssize_t n = ::read(fd.get(), chunk.data(), chunk.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::nullopt;
        }
        if (n == 0) {
            break;
        }
        if (static_cast<std::size_t>(n) > maxBytes - bytes.size()) {
            return std::nullopt;
        }
        bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + n);
    }
    return bytes;
}

bool CreatePrivateFolders(const std::filesystem::path& folder)
{
    if (folder.empty()) {
        return false;
    }
    std::error_code error;
    if (std::filesystem::is_directory(folder, error)) {
        return true;
    }
    const std::filesystem::path parent = folder.parent_path();
    if (!parent.empty() && parent != folder && !CreatePrivateFolders(parent)) {
        return false;
    }
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return false;
    }
    return std::filesystem::is_directory(folder, error);
}

} // namespace keyvane::storage
