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
//
// The header's 32-bit total would allow files of almost 4 GiB, but nothing the program writes comes near that:
// at most 100 macros, at most one text per record (2048), each of at most kMaxProfileTextUnits units, packed
// without overlap. A file beyond those limits is refused before it is read, and a text area whose texts add up
// to more than its own size (texts sharing their bytes) makes the file invalid, so that a small file cannot
// make the program allocate much more than its own size.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/ConfigBlock.h"
#include "model/MacroRecord.h"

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

// Longest text (UTF-16 units before the terminator) of one kind-3/6 record.
inline constexpr std::size_t kMaxProfileTextUnits = 32767;
// Largest text area: every record holding a text of the longest length.
inline constexpr std::uint64_t kMaxProfileTextArea = std::uint64_t{model::kRecordCount} * 2 * (kMaxProfileTextUnits + 1);
// Largest file of the format: a block, 100 macros and the largest text area (137 501 760 bytes).
inline constexpr std::uint64_t kMaxProfileFileSize =
    model::kConfigBlockSize + std::uint64_t{model::kMaxMacros} * model::kMacroRecordSize + kMaxProfileTextArea;

// Why a profile file was not (completely) loaded.
enum class ProfileFault {
    None,
    Unreadable,      // missing, not a regular file, or a read error
    TooLarge,        // larger than any file of the format
    TooSmall,        // shorter than one block
    BadHeader,       // the header check failed
    TooManyMacros,   // the header announces more than 100 macros
    BadMacro,        // a macro record announces more than 4000 actions
    WrongLength,     // the file is shorter or longer than its header says
    TextOutsideArea, // a text starts, or runs without terminator, outside the text area
    TextTooLong,     // a text longer than kMaxProfileTextUnits
    TextsExceedArea, // the texts add up to more than the text area holds
    NoMemory,
};

// A short English description of the fault, for diagnostics ("the file is shorter or longer than its header
// says").
std::string_view DescribeProfileFault(ProfileFault fault);

// The configuration a profile file holds, read but not installed.
struct ProfileContent {
    std::unique_ptr<model::ConfigBlock> block; // null when the file is shorter than one block
    std::vector<model::MacroRecord> macros;
    std::vector<std::pair<std::size_t, std::u16string>> texts; // (record index, text) in record order
};

struct ProfileParse {
    ProfileContent content; // as far as the file could be read
    ProfileFault fault = ProfileFault::None;
};

// Reads a profile file's bytes as far as they go: the block, then up to 100 macro records (a record with more
// than 4000 actions keeps 4000), then the texts of the kind-3/6 records in record order, stopping at the first
// text that is outside the area, too long or beyond the area's size. `fault` is the first problem met; None only
// when everything was read and the file is exactly as long as its header says. No header field is checked here
// (see ProfileHeaderIsValid).
ProfileParse ParseProfileImage(std::span<const std::uint8_t> file);

// Installs parsed content into `config`, whose texts, macros and block the caller has released (under the model
// lock). False when a text could not be stored; what was installed stays.
bool InstallProfile(model::WorkingConfig& config, ProfileContent content);

// The bytes of a profile file: the block as it stands (its file header included), the macro records and the
// text area.
std::vector<std::uint8_t> SerializeProfile(const model::ConfigBlock& block,
                                           std::span<const model::MacroRecord> macros,
                                           std::span<const std::uint8_t> textArea);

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

// Installs the configuration of a profile file into `config` as far as it loads (see ParseProfileImage). The
// caller has released texts, macros and block and holds the model lock. A missing or unreadable file, one larger
// than the format allows or shorter than a block installs nothing. True only when everything was loaded.
bool LoadProfileFile(model::WorkingConfig& config, const std::filesystem::path& path);
// The same over the bytes of a file.
bool LoadProfileImage(model::WorkingConfig& config, std::span<const std::uint8_t> file);

// The header check of an import: magic, header size, version, record count, at most 100 macros, flag 0 or 1,
// total size consistent with the counts and at least one block, checksum.
bool ProfileHeaderIsValid(std::span<const std::uint8_t> header);

// 1 when `path` is a file of at least one block and at most kMaxProfileFileSize bytes with a valid header, else 0.
// A bad header is reported with PROFILE_FORMAT_ERROR (the path as its argument); a missing, unreadable or wrongly
// sized file is not reported. The file length is not compared with the header (the load fails on a short file).
int CheckProfileFile(const std::filesystem::path& path, i18n::Prompts& prompts);

// An import read whole and checked: the content when the file is sound, otherwise why not.
struct ProfileImport {
    ProfileContent content;
    ProfileFault fault = ProfileFault::None;
};

// Reads an import file for Restore: the header check of CheckProfileFile (with its PROFILE_FORMAT_ERROR message),
// then the whole file, which must load completely. Any fault shows MAIN_PROMPT_INPORT.
ProfileImport ReadProfileImport(const std::filesystem::path& path, i18n::Prompts& prompts);

// Backup: writes the working configuration to the chosen file under the model lock. A failure is not reported.
bool BackupToFile(model::WorkingConfig& config, const std::filesystem::path& target);

// What Restore asks of the rest of the program once the file is loaded.
struct RestoreActions {
    // Snapshot and send the key tables of all three profiles with the macro area; returns the send's result.
    std::function<int()> sendAllProfiles;
    // Redraw the key and G-key buttons from the working configuration.
    std::function<void()> refreshView;
};

struct RestoreOutcome {
    ProfileFault fault = ProfileFault::None; // why the file was refused; nothing was changed then
    int sendResult = 0;                      // what sendAllProfiles returned (0 when it was not called)
    explicit operator bool() const { return fault == ProfileFault::None; }
};

// Restore from the chosen file, all or nothing: the file is read and checked whole first (ReadProfileImport); a
// file that does not load completely changes nothing: not the working configuration, not the profile file, not
// the keyboard. A sound one replaces the working configuration under the model lock (RestoreProfile); when the
// keyboard did not take it, MAIN_RESTORE_NOT_SENT says so.
RestoreOutcome RestoreFromFile(model::WorkingConfig& config, const std::filesystem::path& source,
                               const std::filesystem::path& profileFile, i18n::Prompts& prompts,
                               const RestoreActions& actions);
// The second half of Restore, for content already read: replaces the working configuration, saves it to the
// profile file (when that exists), sends all three profiles and refreshes the view. The configuration is then
// marked unchanged when the send succeeded, and changed (Apply enabled) when it failed or was not made, since the
// keyboard does not hold what the window shows. The result of the save does not count: the profile file is only
// rewritten when it exists.
RestoreOutcome RestoreProfile(model::WorkingConfig& config, ProfileContent content,
                              const std::filesystem::path& profileFile, const RestoreActions& actions);

} // namespace keyvane::transfer
