/*
 * Reads, checks, builds and writes profile-file images: a configuration block beginning with the
 * file header, then one record per macro, then a text area of zero-terminated UTF-16 texts that
 * text-kind records point into. ParseProfileImage walks an image in that order and keeps the first
 * fault met while still filling the content. Imports check the header before reading and again on
 * the bytes read, and they drop the content on any fault. Building rewrites the header from the
 * current counts before the parts are laid out. Restore installs, saves and sends under one hold
 * of the model lock.
 */
#include "transfer/ProfileFile.h"

#include "i18n/Prompts.h"
#include "i18n/TextKeys.h"
#include "model/MacroRecord.h"
#include "model/ByteOrder.h"
#include "model/ConfigBlock.h"
#include "model/WorkingConfig.h"
#include "storage/AtomicFile.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <mutex>
#include <new>
#include <system_error>

namespace keyvane::transfer {

using storage::ReadWholeFile;
using storage::WriteFileAtomically;

// Macro records are written by model::WriteMacroRecord but stepped over here with
// kMacroRecordSize; both must agree for every offset below to land on a record boundary.
static_assert(model::kMacroRecordBytes == model::kMacroRecordSize);
static_assert(kMaxProfileFileSize < (std::uint64_t{1} << 32), "every file of the format has a 32-bit size");

namespace {

// The text of one kind-3/6 record: from `start` (rounded down to even) up to its zero terminator, which must lie
// inside the area, with at most kMaxProfileTextUnits units before it.
ProfileFault TextAt(std::span<const std::uint8_t> area, std::uint32_t start, std::u16string& text)
{
    // An odd start is rounded down, so a start of 7 reads from byte 6; a trailing odd byte of the
    // area never forms a unit.
    const std::size_t first = start & ~std::uint32_t{1};
    if (first >= area.size())
        return ProfileFault::TextOutsideArea;
    const std::size_t units = (area.size() - first) / 2;
    for (std::size_t i = 0; i < units; ++i) {
        if (model::LoadLe16(area.data() + first + 2 * i) == 0) {
            text.resize(i);
            for (std::size_t k = 0; k < i; ++k)
                text[k] = static_cast<char16_t>(model::LoadLe16(area.data() + first + 2 * k));
            return ProfileFault::None;
        }
        // Tested after the terminator check: a terminator at index kMaxProfileTextUnits still
        // yields a text of exactly that many units, and only a longer run is TextTooLong.
        if (i == kMaxProfileTextUnits)
            return ProfileFault::TextTooLong;
    }
    // The area ended before a terminator was found.
    return ProfileFault::TextOutsideArea;
}

// Keeps the first fault met.
void note(ProfileFault& fault, ProfileFault found)
{
    if (fault == ProfileFault::None)
        fault = found;
}

// Up to 100 macro records after the block, as far as the file holds them.
ProfileFault readMacros(std::span<const std::uint8_t> file, std::size_t announced,
                        std::vector<model::MacroRecord>& macros)
{
    ProfileFault fault = ProfileFault::None;
    // More than kMaxMacros announced is a fault, yet the first kMaxMacros records are still read
    // so that the content stays usable.
    if (announced > model::kMaxMacros)
        note(fault, ProfileFault::TooManyMacros);
    const std::size_t count = std::min(announced, model::kMaxMacros);
    macros.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = model::kConfigBlockSize + i * model::kMacroRecordSize;
        // A record that would run past the end of the file is WrongLength and ends the loop; the
        // macros read so far are kept.
        if (at + model::kMacroRecordSize > file.size()) {
            note(fault, ProfileFault::WrongLength);
            break;
        }
        // The record is added before it is read, so a macro that fails ReadMacroRecord still takes
        // its place and later macros keep their indices.
        macros.emplace_back();
        if (!model::ReadMacroRecord(file.subspan(at, model::kMacroRecordSize), macros.back()))
            note(fault, ProfileFault::BadMacro);
    }
    return fault;
}

// The text area the header describes, cut to what the file holds.
std::span<const std::uint8_t> textArea(std::span<const std::uint8_t> file, const model::FileHeader& header)
{
    // Computed in 64 bits with the announced macro count, not the count capped at kMaxMacros, so
    // the area starts where the header puts it. Example: textSize 40 in a file that ends 10 bytes
    // early gives a 30-byte area, which ParseProfileImage reports as WrongLength.
    const std::uint64_t start = model::kConfigBlockSize + std::uint64_t{header.macroCount} * model::kMacroRecordSize;
    const std::uint64_t end = std::min<std::uint64_t>(start + header.textSize, file.size());
    if (start >= end)
        return {};
    return file.subspan(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

// The texts of the kind-3/6 records in record order, stopping at the first one that cannot be taken. Their sizes
// (terminators included) may not add up to more than the text area holds: texts never share bytes in a file.
ProfileFault readTexts(const model::ConfigBlock& block, std::span<const std::uint8_t> area,
                       std::vector<std::pair<std::size_t, std::u16string>>& texts)
{
    // Texts taken before a fault stay in `texts`, and ParseProfileImage keeps them in the content.
    std::uint64_t total = 0;
    for (std::size_t r = 0; r < model::kRecordCount; ++r) {
        const model::KeyAssignment& record = block.records[r];
        if (!model::KindHasText(record.kind))
            continue;
        std::u16string text;
        // record.value is the byte offset of the text inside the area.
        if (const ProfileFault fault = TextAt(area, record.value, text); fault != ProfileFault::None)
            return fault;
        // Each text counts its units plus the terminator, two bytes each. Example: texts of 3 and
        // 4 units count 8 + 10 = 18 bytes, too many for a 16-byte area.
        total += 2 * (std::uint64_t{text.size()} + 1);
        if (total > area.size())
            return ProfileFault::TextsExceedArea;
        texts.emplace_back(r, std::move(text));
    }
    return ProfileFault::None;
}

} // namespace

std::string_view DescribeProfileFault(ProfileFault fault)
{
    switch (fault) {
    case ProfileFault::None:
        return "no fault";
    case ProfileFault::Unreadable:
        return "the file cannot be read";
    case ProfileFault::TooLarge:
        return "the file is larger than any profile file";
    case ProfileFault::TooSmall:
        return "the file is too small to be a profile file";
    case ProfileFault::BadHeader:
        return "the file header is not valid";
    case ProfileFault::TooManyMacros:
        return "the file holds more than 100 macros";
    case ProfileFault::BadMacro:
        return "a macro has more than 4000 steps";
    case ProfileFault::WrongLength:
        return "the file is shorter or longer than its header says";
    case ProfileFault::TextOutsideArea:
        return "a text lies outside the text area";
    case ProfileFault::TextTooLong:
        return "a text is longer than 32767 characters";
    case ProfileFault::TextsExceedArea:
        return "the texts add up to more than the text area holds";
    case ProfileFault::NoMemory:
        return "out of memory";
    }
    // Reached only for a value outside the enumerators handled by the switch.
    return "unknown fault";
}

// Every check goes through note, so the first fault found is returned while the later steps still
// run and fill the content; a caller that installs parse.content gets everything that could be
// read.
ProfileParse ParseProfileImage(std::span<const std::uint8_t> file)
{
    ProfileParse parse;
    try {
        auto block = model::ConfigBlock::Parse(file);
        // When ConfigBlock::Parse gives nothing, the result is TooSmall with no content at all.
        if (!block) {
            parse.fault = ProfileFault::TooSmall;
            return parse;
        }
        parse.content.block = std::make_unique<model::ConfigBlock>(*block);
        const model::FileHeader header = model::ParseFileHeader(std::span(parse.content.block->fileHeader));
        note(parse.fault, readMacros(file, header.macroCount, parse.content.macros));
        const std::span<const std::uint8_t> area = textArea(file, header);
        if (area.size() < header.textSize)
            note(parse.fault, ProfileFault::WrongLength);
        note(parse.fault, readTexts(*parse.content.block, area, parse.content.texts));
        const std::uint64_t described =
            model::kConfigBlockSize + std::uint64_t{header.macroCount} * model::kMacroRecordSize + header.textSize;
        // Both the size the header states and the size its counts describe must equal the file's
        // size; either mismatch is WrongLength.
        if (header.totalSize != file.size() || described != file.size())
            note(parse.fault, ProfileFault::WrongLength);
    } catch (const std::bad_alloc&) {
        // An allocation failure keeps an earlier fault, if any, and leaves whatever content was
        // built before it.
        note(parse.fault, ProfileFault::NoMemory);
    }
    return parse;
}

// A content without a block counts as success and changes nothing. Otherwise the block and macros
// are installed first and the texts replaced afterwards. A text that Set refuses ends the loop
// with false, leaving the block, the macros and the texts set before it in place.
bool InstallProfile(model::WorkingConfig& config, ProfileContent content)
{
    std::lock_guard lock(config.ModelLock());
    if (!content.block)
        return true;
    config.InstallBlock(std::move(content.block));
    config.InstallMacros(std::move(content.macros));
    model::AssignmentTexts& texts = config.Texts();
    texts.ReleaseAll();
    for (const auto& [record, text] : content.texts)
        if (!texts.Set(record, text))
            return false;
    return true;
}

// Lays out the parts in file order without checking them against the header; the callers shown
// rewrite the header first so that its counts and sizes match. The image is sized up front, so
// every copy below stays inside it.
std::vector<std::uint8_t> SerializeProfile(const model::ConfigBlock& block,
                                           std::span<const model::MacroRecord> macros,
                                           std::span<const std::uint8_t> textArea)
{
    std::vector<std::uint8_t> image(model::kConfigBlockSize + macros.size() * model::kMacroRecordSize +
                                    textArea.size());
    block.Serialize(std::span(image).first<model::kConfigBlockSize>());
    std::size_t at = model::kConfigBlockSize;
    for (const model::MacroRecord& macro : macros) {
        model::WriteMacroRecord(macro, std::span(image).subspan(at).first<model::kMacroRecordSize>());
        at += model::kMacroRecordSize;
    }
    std::copy(textArea.begin(), textArea.end(), image.begin() + static_cast<std::ptrdiff_t>(at));
    return image;
}

// FileTotalSize and RewriteFileHeader must both succeed for the current macro and text totals
// before anything is packed, so the serialized header matches the parts that follow. No lock is
// taken here; WriteProfileFile takes the model lock when asked.
std::optional<std::vector<std::uint8_t>> BuildProfileImage(model::WorkingConfig& config)
{
    model::ConfigBlock* block = config.Block();
    if (!block)
        return std::nullopt;
    const auto& library = config.Macros();
    const auto& texts = config.Texts();
    if (!model::FileTotalSize(library.size(), texts.Total()) || !block->RewriteFileHeader(library.size(), texts.Total()))
        return std::nullopt;
    try {
        const std::vector<std::uint8_t> area = texts.Pack(*block);
        return SerializeProfile(*block, library, area);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

bool WriteProfileFile(model::WorkingConfig& config, const std::filesystem::path& path, bool takeLock)
{
    // The lock is deferred so that a caller already holding the model lock can pass takeLock as
    // false.
    std::unique_lock<std::recursive_mutex> lock(config.ModelLock(), std::defer_lock);
    if (takeLock)
        lock.lock();
    const auto image = BuildProfileImage(config);
    return image && WriteFileAtomically(path, *image);
}

bool SaveToProfileFile(model::WorkingConfig& config, const std::filesystem::path& profileFile, bool takeLock)
{
    std::error_code error;
    // Only an existing profile file is rewritten: a missing file, or one whose existence cannot be
    // checked, gives false and nothing is created.
    if (!std::filesystem::exists(profileFile, error))
        return false;
    return WriteProfileFile(config, profileFile, takeLock);
}

bool LoadProfileImage(model::WorkingConfig& config, std::span<const std::uint8_t> file)
{
    // Parse and install happen under one hold of the lock. A faulty image is still installed as
    // far as it was parsed; the result is true only for a fault-free image that installed
    // completely.
    std::lock_guard lock(config.ModelLock());
    ProfileParse parse = ParseProfileImage(file);
    const bool installed = InstallProfile(config, std::move(parse.content));
    return installed && parse.fault == ProfileFault::None;
}

namespace {

// The whole of a file of at most the format's largest size.
ProfileFault readFile(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes)
{
    std::error_code error;
    // A size error does not end the read here: ReadWholeFile, bounded by kMaxProfileFileSize, then
    // decides. A file known to be too large is refused before any byte is read.
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (!error && size > kMaxProfileFileSize)
        return ProfileFault::TooLarge;
    std::optional<std::vector<std::uint8_t>> read;
    try {
        read = ReadWholeFile(path, static_cast<std::size_t>(kMaxProfileFileSize));
    } catch (const std::bad_alloc&) {
        return ProfileFault::NoMemory;
    }
    if (!read)
        return ProfileFault::Unreadable;
    bytes = std::move(*read);
    return ProfileFault::None;
}

// The checks made before an import is read: size limits (silently) and the header (with a message).
ProfileFault checkImport(const std::filesystem::path& path, i18n::Prompts& prompts)
{
    // The checks run cheapest first: file type, size, then only the header bytes. Only a bad
    // header shows a message to the user.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return ProfileFault::Unreadable;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error)
        return ProfileFault::Unreadable;
    if (size > kMaxProfileFileSize)
        return ProfileFault::TooLarge;
    // Anything smaller than a configuration block is refused before its header is read.
    if (size < model::kConfigBlockSize)
        return ProfileFault::TooSmall;
    std::array<std::uint8_t, model::kFileHeaderSize> header{};
    std::ifstream in(path, std::ios::binary);
    if (!in || !in.read(reinterpret_cast<char*>(header.data()), static_cast<std::streamsize>(header.size())))
        return ProfileFault::Unreadable;
    if (!ProfileHeaderIsValid(header)) {
        prompts.Show(i18n::keys::kProfileFormatError, {path.string()});
        return ProfileFault::BadHeader;
    }
    return ProfileFault::None;
}

} // namespace

bool LoadProfileFile(model::WorkingConfig& config, const std::filesystem::path& path)
{
    std::vector<std::uint8_t> file;
    // No prompt is shown on this path. A read failure gives false, and so does a fault in the
    // image, after the partial install LoadProfileImage makes.
    return readFile(path, file) == ProfileFault::None && LoadProfileImage(config, file);
}

bool ProfileHeaderIsValid(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() < model::kFileHeaderSize)
        return false;
    const auto headerBytes = bytes.first<model::kFileHeaderSize>();
    const model::FileHeader header = model::ParseFileHeader(headerBytes);
    // Computed in 64 bits, so counts whose sum overflows 32 bits can never match totalSize.
    // Example: 2 macros and a 40-byte text area require totalSize = kConfigBlockSize + 2 ×
    // kMacroRecordSize + 40.
    const std::uint64_t expectedTotal =
        model::kConfigBlockSize + std::uint64_t{header.macroCount} * model::kMacroRecordSize + header.textSize;
    return header.magic == model::kFileHeaderMagic && header.headerSize == model::kFileHeaderSize &&
           header.version == model::kFileFormatVersion && header.one == 1 &&
           header.totalSize >= model::kConfigBlockSize && header.recordCount == model::kRecordCount &&
           header.macroCount <= model::kMaxMacros && header.flag <= 1 && header.totalSize == expectedTotal &&
           header.checksum == model::FileHeaderChecksum(headerBytes);
}

int CheckProfileFile(const std::filesystem::path& path, i18n::Prompts& prompts)
{
    // 1 when the file passes checkImport, else 0; only the header check can show a message.
    return checkImport(path, prompts) == ProfileFault::None ? 1 : 0;
}

ProfileImport ReadProfileImport(const std::filesystem::path& path, i18n::Prompts& prompts)
{
    ProfileImport result;
    result.fault = checkImport(path, prompts);
    std::vector<std::uint8_t> file;
    // The whole file is read only after its header has passed, and that header is then checked
    // again on the bytes actually read.
    if (result.fault == ProfileFault::None)
        result.fault = readFile(path, file);
    // The file may have been replaced since its header was checked.
    if (result.fault == ProfileFault::None && !ProfileHeaderIsValid(file))
        result.fault = ProfileFault::BadHeader;
    if (result.fault == ProfileFault::None) {
        ProfileParse parse = ParseProfileImage(file);
        result.fault = parse.fault;
        result.content = std::move(parse.content);
    }
    // On any fault the partly parsed content is dropped and the general import prompt is shown; a
    // bad header found by checkImport has then produced two prompts.
    if (result.fault != ProfileFault::None) {
        result.content = {};
        prompts.Show(i18n::keys::kMainPromptInport);
    }
    return result;
}

bool BackupToFile(model::WorkingConfig& config, const std::filesystem::path& target)
{
    // The lock is taken here, and WriteProfileFile is told not to take it again. Unlike
    // SaveToProfileFile, this writes the target whether or not it already exists.
    std::lock_guard lock(config.ModelLock());
    return WriteProfileFile(config, target, false);
}

RestoreOutcome RestoreFromFile(model::WorkingConfig& config, const std::filesystem::path& source,
                               const std::filesystem::path& profileFile, i18n::Prompts& prompts,
                               const RestoreActions& actions)
{
    ProfileImport import = ReadProfileImport(source, prompts);
    // A fault in the import leaves the working configuration untouched and reports a send result
    // of 0.
    if (import.fault != ProfileFault::None)
        return RestoreOutcome{import.fault, 0};
    const RestoreOutcome outcome = RestoreProfile(config, std::move(import.content), profileFile, actions);
    // The not-sent prompt follows any send result other than 1.
    if (outcome.sendResult != 1)
        prompts.Show(i18n::keys::kMainRestoreNotSent);
    return outcome;
}

RestoreOutcome RestoreProfile(model::WorkingConfig& config, ProfileContent content,
                              const std::filesystem::path& profileFile, const RestoreActions& actions)
{
    RestoreOutcome outcome;
    {
        // The old configuration is released before the new one is installed, all in one hold of
        // the lock, so the save and the send below see only the configuration just installed. A
        // content without a block counts as installed even though the old one is already gone.
        std::lock_guard lock(config.ModelLock());
        config.ReleaseTexts();
        config.ReleaseMacros();
        config.ReleaseBlock();
        if (InstallProfile(config, std::move(content))) {
            // The save's result is not examined, and the save does nothing when the profile file
            // does not exist yet. The send runs while the model lock is still held.
            SaveToProfileFile(config, profileFile, false);
            if (actions.sendAllProfiles)
                outcome.sendResult = actions.sendAllProfiles();
        } else {
            // Only a text that could not be stored: neither the file nor the keyboard gets the incomplete copy.
            outcome.fault = ProfileFault::NoMemory;
        }
        // The view is refreshed in both branches, since the previous configuration has been
        // released either way.
        if (actions.refreshView)
            actions.refreshView();
        // Apply stays enabled until the keyboard holds what is shown: a failed send is not taken for sent.
        if (outcome.fault == ProfileFault::None && outcome.sendResult == 1)
            config.MarkUnchanged();
        else
            config.MarkChanged();
    }
    return outcome;
}

} // namespace keyvane::transfer
