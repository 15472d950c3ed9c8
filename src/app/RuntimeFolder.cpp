#include "app/RuntimeFolder.h"

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "app/UniqueFd.h"

namespace keyvane::app {

namespace {

bool parentIsSafe(const std::filesystem::path& parent)
{
    struct stat info {};
    if (::stat(parent.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        return false;
    }
    if (info.st_uid != ::geteuid() && info.st_uid != 0) {
        return false;
    }
    const bool othersMayWrite = (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    return !othersMayWrite || (info.st_mode & S_ISVTX) != 0;
}

bool fitsSocketPath(const std::filesystem::path& folder)
{
    return (folder / RuntimeFolder::kSocketFileName).native().size() <= RuntimeFolder::MaxSocketPathLength();
}

} // namespace

std::size_t RuntimeFolder::MaxSocketPathLength()
{
    return sizeof(sockaddr_un::sun_path) - 1;
}

bool RuntimeFolder::Prepare(const std::filesystem::path& folder)
{
    if (folder.empty() || !folder.is_absolute() || !parentIsSafe(folder.parent_path())) {
        return false;
    }
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return false;
    }
    const UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) {
        return false;
    }
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) {
        return false;
    }
    if ((info.st_mode & 077) != 0 && ::fchmod(fd.Get(), 0700) != 0) {
        return false;
    }
    return true;
}

std::filesystem::path RuntimeFolder::Default()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/') {
        const std::filesystem::path folder = std::filesystem::path(runtime) / "keyvane";
        if (fitsSocketPath(folder) && Prepare(folder)) {
            return folder;
        }
    }
    const std::filesystem::path fallback = "/tmp/keyvane-" + std::to_string(::geteuid());
    if (Prepare(fallback)) {
        return fallback;
    }
    return {};
}

} // namespace keyvane::app
