#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

namespace keyvane::storage {

// Replaces `path` with `bytes` so that readers see either the old or the new file, never a part of one:
// the bytes go into a new temporary file in the same folder (mode 0600, or the mode of the file being
// replaced), are flushed to disk, and the temporary file is renamed over `path`. On any failure the
// temporary file is removed, the old file stays as it was and the result is false.
bool WriteFileAtomically(const std::filesystem::path& path, std::span<const uint8_t> bytes);

// The whole content of a regular file, or nullopt when it is missing, unreadable, not a regular file or
// longer than `maxBytes`.
std::optional<std::vector<uint8_t>> ReadWholeFile(const std::filesystem::path& path, std::size_t maxBytes);

// Creates `folder` and any missing parents with mode 0700. True when the folder exists afterwards.
bool CreatePrivateFolders(const std::filesystem::path& folder);

} // namespace keyvane::storage
