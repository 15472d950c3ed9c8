#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <system_error>
#include <vector>

namespace keyvane::storage {

// Replaces `path` with `bytes` so that readers see either the old or the new file, never a part of one:
// the bytes go into a new temporary file in the same folder (mode 0600, or the mode of the file being
// replaced), are flushed to disk, the temporary file is renamed over `path` and the folder is flushed.
//
// The temporary file is unnamed (O_TMPFILE) where the file system offers that, and is given its name only just
// before the rename, so a process killed while writing leaves nothing behind. Where it is named from the start,
// temporary files of this naming left by processes that no longer run are removed at the next write beside them.
//
// A symbolic link at `path` is followed: the file it names is replaced, in that file's folder, and the link
// stays. An existing `path` that is not a regular file (a folder, a FIFO, a device node) is not replaced.
// On any failure the temporary file is removed, the old file stays as it was and the result is false, with the
// reason in `error` for the overload that takes one.
bool WriteFileAtomically(const std::filesystem::path& path, std::span<const uint8_t> bytes);
bool WriteFileAtomically(const std::filesystem::path& path, std::span<const uint8_t> bytes, std::error_code& error);

// The error of WriteFileAtomically for an existing target that is not a regular file.
const std::error_category& AtomicFileCategory();
inline constexpr int kNotARegularFile = 1;

// The whole content of a regular file, or nullopt when it is missing, unreadable, not a regular file or
// longer than `maxBytes`.
std::optional<std::vector<uint8_t>> ReadWholeFile(const std::filesystem::path& path, std::size_t maxBytes);

// Creates `folder` and any missing parents with mode 0700. True when the folder exists afterwards.
bool CreatePrivateFolders(const std::filesystem::path& folder);

} // namespace keyvane::storage
