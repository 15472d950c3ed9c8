#pragma once

// The program's own file format for the whole keyboard configuration, used for the per-user profile file that
// mirrors the keyboard and for exported profiles (Backup and Restore):
//   0                    32 832 bytes  ConfigBlock (file header, table header, 2048 assignment records)
//   32 832               n x 32 512    the n macro records of the library, in library order
//   32 832 + n x 32 512  t bytes       text area: the UTF-16 texts of the kind-3 and kind-6 records, each with
//                                      its terminator, packed back to back; each such record holds its text's
//                                      (even) byte offset in its value field
// n and t come from the file header; its total size is 32 832 + n x 32 512 + t.
// Files are read as untrusted data and written atomically.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace keyvane::i18n {
class Prompts;
}

namespace keyvane::model {
class WorkingConfig;
}

namespace keyvane::transfer {

// Default extension of exported profiles. (The per-user profile file, which serves all three profiles, is
// PathTable::ProfileFile().)
inline constexpr std::string_view kProfileExportExtension = "kvp";

// The file image of the working configuration: rewrites the working block's file header from the macro count and
// text total and stores the text offsets in its kind-3/6 records. nullopt when there is no block, the sizes do
// not fit the header or memory runs out. Caller holds the model lock.
std::optional<std::vector<std::uint8_t>> BuildProfileImage(model::WorkingConfig& config);

// Writes the working configuration to `path` (replacing it atomically). With takeLock the model lock is taken for
// the whole operation; callers that already hold it pass false. False when nothing was written; an existing file
// is then left as it was.
bool WriteProfileFile(model::WorkingConfig& config, const std::filesystem::path& path, bool takeLock);

// WriteProfileFile to the profile file, but only when that file already exists (it is never created here).
bool SaveToProfileFile(model::WorkingConfig& config, const std::filesystem::path& profileFile, bool takeLock);

// Installs the configuration of a profile file into `config`. The caller has released texts, macros and block and
// holds the model lock. A missing or unreadable file, or one shorter than a block, installs nothing. Otherwise the
// block is installed, then the macro records (at most 100; a record with more than 4000 actions keeps 4000), then
// the texts of the kind-3/6 records in record order; a short file, a text outside the text area or without a
// terminator, or a text that cannot be stored stops there, keeping what was installed. True only when everything
// was loaded and the file is exactly as long as its header says.
bool LoadProfileFile(model::WorkingConfig& config, const std::filesystem::path& path);
// The same over the bytes of a file.
bool LoadProfileImage(model::WorkingConfig& config, std::span<const std::uint8_t> file);

// The header check of an import: magic, header size, version, record count, at most 100 macros, flag 0 or 1,
// total size consistent with the counts and at least one block, checksum.
bool ProfileHeaderIsValid(std::span<const std::uint8_t> header);

// 1 when `path` is a file of at least one block and under 4 GiB with a valid header, else 0. A bad header is
// reported with PROFILE_FORMAT_ERROR (the path as its argument); a missing, unreadable or wrongly sized file is
// not reported. The file length is not compared with the header (the load fails on a short file).
int CheckProfileFile(const std::filesystem::path& path, i18n::Prompts& prompts);

// Backup: writes the working configuration to the chosen file under the model lock. A failure is not reported.
bool BackupToFile(model::WorkingConfig& config, const std::filesystem::path& target);

// What Restore asks of the rest of the program once the file is loaded.
struct RestoreActions {
    // Snapshot and send the key tables of all three profiles with the macro area; returns the send's result.
    std::function<int()> sendAllProfiles;
    // Redraw the key and G-key buttons from the working configuration.
    std::function<void()> refreshView;
};

// Restore from the chosen file: an invalid file shows MAIN_PROMPT_INPORT (after PROFILE_FORMAT_ERROR for a bad
// header) and changes nothing. A valid one replaces the working configuration under the model lock, is saved to
// the profile file (when that exists), sent for all three profiles and shown; the configuration is then marked
// unchanged whatever the save and the send gave. Returns the load's result (false also for an invalid file).
bool RestoreFromFile(model::WorkingConfig& config, const std::filesystem::path& source,
                     const std::filesystem::path& profileFile, i18n::Prompts& prompts, const RestoreActions& actions);

} // namespace keyvane::transfer
