/*
 * Picks and vets the per-user folder for the instance lock and socket. Choose builds an ordered
 * list of candidates from Places, skips any whose socket path would not fit a local socket
 * address, and returns the first one Examine rates Usable, reporting each one rated Unsafe.
 * Examine vets the parent first, then creates or opens the folder without following links and
 * checks its owner and mode on the open descriptor. Default connects this to the process
 * environment and stderr.
 */
#include "app/RuntimeFolder.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "app/UniqueFd.h"

namespace keyvane::app {

namespace {

using Verdict = RuntimeFolder::Verdict;

Verdict examineParent(const std::filesystem::path& parent)
{
    struct stat info {};
    if (::stat(parent.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        return Verdict::Unavailable;
    }
    // Root-owned parents such as /tmp are accepted as well as the user's own.
    if (info.st_uid != ::geteuid() && info.st_uid != 0) {
        return Verdict::Unsafe;
    }
    const bool othersMayWrite = (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    // A parent that the group or others may write to passes only when it is sticky, as /tmp is
    // with mode 1777, because then others cannot remove or rename this user's entry.
    return !othersMayWrite || (info.st_mode & S_ISVTX) != 0 ? Verdict::Usable : Verdict::Unsafe;
}

bool fitsSocketPath(const std::filesystem::path& folder)
{
    // With the 108-byte sun_path of Linux, the whole path, including the slash and the socket
    // file's name, may be at most 107 characters.
    return (folder / RuntimeFolder::kSocketFileName).native().size() <= RuntimeFolder::MaxSocketPathLength();
}

std::string environmentValue(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

// A host name as a file name: nothing but letters, digits, dot, dash and underscore.
std::string hostPart(const std::string& host)
{
    std::string part;
    // Only the first 64 characters are kept, and every other character becomes an underscore, so
    // "my host" gives "my_host".
    for (const char c : host.substr(0, 64)) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                           c == '-' || c == '_';
        part += plain ? c : '_';
    }
    // A name made only of dots, such as "..", would name a parent folder, so it falls back to
    // localhost, as an empty name does.
    return part.empty() || part.find_first_not_of('.') == std::string::npos ? std::string("localhost") : part;
}

bool isAbsolute(const std::string& path)
{
    return !path.empty() && path.front() == '/';
}

} // namespace

std::size_t RuntimeFolder::MaxSocketPathLength()
{
    return sizeof(sockaddr_un::sun_path) - 1;
}

RuntimeFolder::Verdict RuntimeFolder::Examine(const std::filesystem::path& folder)
{
    // The root folder itself is refused: it has no parent to vet.
    if (folder.empty() || !folder.is_absolute() || !folder.has_relative_path()) {
        return Verdict::Unavailable;
    }
    const Verdict parent = examineParent(folder.parent_path());
    if (parent != Verdict::Usable) {
        return parent;
    }
    const bool created = ::mkdir(folder.c_str(), 0700) == 0;
    if (!created && errno != EEXIST) {
        return Verdict::Unavailable;
    }
    // O_NOFOLLOW: a link in the folder's place is refused, wherever it points.
    const UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) {
        // If something already there cannot be opened as a folder, such as a link or a file, it is
        // refused as Unsafe; a folder this call just made that cannot be opened is only
        // Unavailable.
        return created ? Verdict::Unavailable : Verdict::Unsafe;
    }
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0) {
        return Verdict::Unavailable;
    }
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) {
        return Verdict::Unsafe;
    }
    // An existing folder must already be private; only one this call created gets its mode set
    // below.
    if (!created && (info.st_mode & 077) != 0) {
        return Verdict::Unsafe;
    }
    // A umask may have left it narrower than 0700 (or it was made so): ours, so give it back its rights.
    if ((info.st_mode & 0777) != 0700 && ::fchmod(fd.Get(), 0700) != 0) {
        return Verdict::Unavailable;
    }
    return Verdict::Usable;
}

RuntimeFolder::Places RuntimeFolder::Places::FromProcess()
{
    Places places;
    places.runtimeDir = environmentValue("XDG_RUNTIME_DIR");
    places.cacheHome = environmentValue("XDG_CACHE_HOME");
    places.home = environmentValue("HOME");
    std::vector<char> host(HOST_NAME_MAX + 1, '\0');
    // One byte is held back, so a cut-off name still ends in the zero the buffer was filled with.
    if (::gethostname(host.data(), host.size() - 1) == 0) {
        places.host = host.data();
    }
    places.uid = ::geteuid();
    return places;
}

std::filesystem::path RuntimeFolder::Choose(const Places& places, const Report& report)
{
    std::vector<std::filesystem::path> candidates;
    if (isAbsolute(places.runtimeDir)) {
        candidates.push_back(std::filesystem::path(places.runtimeDir) / "keyvane");
    }
    std::filesystem::path cache;
    if (isAbsolute(places.cacheHome)) {
        cache = places.cacheHome;
    } else if (isAbsolute(places.home) && std::filesystem::path(places.home).has_relative_path()) {
        cache = std::filesystem::path(places.home) / ".cache";
    }
    if (!cache.empty()) {
        candidates.push_back(cache / ("keyvane-" + hostPart(places.host)));
    }
    candidates.push_back(places.tmp / ("keyvane-" + std::to_string(places.uid)));

    for (const std::filesystem::path& candidate : candidates) {
        if (!fitsSocketPath(candidate)) {
            continue;
        }
        // Only the cache candidate's parent is created here; for the other candidates, a missing
        // parent makes Examine return Unavailable.
        if (candidate.parent_path() == cache) {
            // The cache folder itself is made on first use, as any program of the user would.
            ::mkdir(cache.c_str(), 0700);
        }
        switch (Examine(candidate)) {
        case Verdict::Usable:
            return candidate;
        case Verdict::Unsafe:
            if (report) {
                report(candidate.string() + " is not a private folder of this user; not used for the instance lock");
            }
            break;
        case Verdict::Unavailable:
            break;
        }
    }
    if (report) {
        report("no private folder for the instance lock; running without the single-instance rule");
    }
    return {};
}

std::filesystem::path RuntimeFolder::Default()
{
    return Choose(Places::FromProcess(), [](const std::string& line) {
        std::fprintf(stderr, "keyvane: %s\n", line.c_str());
        std::fflush(stderr);
    });
}

} // namespace keyvane::app
