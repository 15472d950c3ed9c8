#pragma once

#include <cstddef>
#include <filesystem>

// Folders, files and sockets only the user can reach. Reports carry key presses and the program sends the keyboard
// macros and key tables, so nothing the emulator creates is open to others, whatever the umask, at any moment.
namespace keyvane::emulator {

// Creates `folder` and any missing parent with mode 0700 (set explicitly, not through the umask). A folder that
// already exists keeps its mode.
void MakePrivateFolder(const std::filesystem::path& folder);

// Writes a new file with mode 0600, replacing a file of that name (a link there is not followed).
void WritePrivateFile(const std::filesystem::path& path, const void* data, std::size_t size);

// A listening Unix socket of `type` at `path`, mode 0600. It is bound inside a fresh 0700 folder next to `path`,
// given its mode there and then moved into place, so no one else can connect at any time. Throws on failure.
int ListenPrivate(int type, const std::filesystem::path& path, int backlog);

} // namespace keyvane::emulator
