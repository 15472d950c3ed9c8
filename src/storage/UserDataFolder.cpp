#include "storage/UserDataFolder.h"

#include <cerrno>
#include <system_error>

#include <sys/stat.h>

#include "storage/AtomicFile.h"
#include "storage/IniFile.h"

namespace keyvane::storage {

bool EnsureUserDataFolder(const PathTable& paths)
{
    const std::filesystem::path& folder = paths.UserDataFolder();
    if (folder.empty()) {
        return false;
    }
    std::error_code error;
    if (std::filesystem::exists(std::filesystem::symlink_status(folder, error))) {
        return std::filesystem::is_directory(folder, error);
    }
    if (!CreatePrivateFolders(folder.parent_path())) {
        return false;
    }
    // Only the process whose mkdir made the folder seeds it; one that lost a race leaves it alone.
    if (::mkdir(folder.c_str(), 0700) != 0) {
        return errno == EEXIST && std::filesystem::is_directory(folder, error);
    }
    // The template is a small colour file; one that cannot be read counts as missing.
    const std::vector<uint8_t> colours =
        ReadWholeFile(paths.ColourTemplateFile(3), IniFile::kMaxFileBytes).value_or(std::vector<uint8_t>());
    for (int profile = 0; profile < 3; ++profile) {
        // A failed copy is not reported; the colour editor creates the file when it writes it.
        WriteFileAtomically(paths.UserColourFile(profile), colours);
    }
    return true;
}

} // namespace keyvane::storage
