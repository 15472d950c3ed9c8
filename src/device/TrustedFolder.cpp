/*
 * Decides whether a folder may hold emulated keyboards by checking its owner and write bits with
 * stat, and prints on stderr why a folder was skipped, at most once per folder and reason, through
 * a set that all threads share under one mutex.
 */
#include "device/TrustedFolder.h"

#include <cstdio>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace keyvane::device {

namespace {

constexpr size_t kMaxRemembered = 256; // beyond that, skipped folders are no longer reported

} // namespace

std::string UntrustedFolderReason(const std::string& folder)
{
    struct stat st {};
    // stat follows symbolic links, so a link is judged by the folder it points to; a missing path
    // and a plain file give the same reason.
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return "not a folder";
    }
    // Root's folders pass the owner check alongside the user's own.
    if (st.st_uid != ::geteuid() && st.st_uid != 0) {
        return "owned by another user";
    }
    if (st.st_mode & S_IWOTH) {
        return "writable by others";
    }
    if (st.st_mode & S_IWGRP) {
        return "writable by its group";
    }
    return {};
}

void ReportSkippedFolder(const std::string& folder, const std::string& reason)
{
    static std::mutex mutex;
    // Remembers folder and reason as a pair, so a folder skipped again for a different reason is
    // reported again.
    static std::set<std::pair<std::string, std::string>> reported;
    {
        std::lock_guard lock(mutex);
        // Once 256 pairs are stored, nothing more is printed, which bounds the set's memory.
        if (reported.size() >= kMaxRemembered || !reported.emplace(folder, reason).second) {
            return;
        }
    }
    std::fprintf(stderr, "keyvane: emulated keyboard folder %s skipped: %s\n", folder.c_str(), reason.c_str());
}

} // namespace keyvane::device
