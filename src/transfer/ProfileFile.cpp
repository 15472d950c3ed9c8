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

static_assert(model::kMacroRecordBytes == model::kMacroRecordSize);

namespace {

constexpr std::uint64_t kFourGiB = 1ULL << 32;

// The text of one kind-3/6 record: from `start` (rounded down to even) up to its zero terminator, which must lie
// inside the area. nullopt when it does not.
std::optional<std::u16string> TextAt(std::span<const std::uint8_t> area, std::uint32_t start)
{
    std::size_t at = start & ~std::uint32_t{1};
    std::u16string text;
    for (; at + 1 < area.size(); at += 2) {
        const auto unit = static_cast<char16_t>(model::LoadLe16(area.data() + at));
        if (unit == u'\0')
            return text;
        text.push_back(unit);
    }
    return std::nullopt;
}

} // namespace

std::optional<std::vector<std::uint8_t>> BuildProfileImage(model::WorkingConfig& config)
{
    model::ConfigBlock* block = config.Block();
    if (!block)
        return std::nullopt;
    const auto& library = config.Macros();
    const auto& texts = config.Texts();
    const auto total = model::FileTotalSize(library.size(), texts.Total());
    if (!total || !block->RewriteFileHeader(library.size(), texts.Total()))
        return std::nullopt;
    try {
        const std::vector<std::uint8_t> textArea = texts.Pack(*block);
        std::vector<std::uint8_t> image(*total);
        block->Serialize(std::span(image).first<model::kConfigBlockSize>());
        std::size_t at = model::kConfigBlockSize;
        for (const model::MacroRecord& macro : library) {
            model::WriteMacroRecord(macro, std::span(image).subspan(at).first<model::kMacroRecordSize>());
            at += model::kMacroRecordSize;
        }
        std::copy(textArea.begin(), textArea.end(), image.begin() + static_cast<std::ptrdiff_t>(at));
        return image;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

bool WriteProfileFile(model::WorkingConfig& config, const std::filesystem::path& path, bool takeLock)
{
    std::unique_lock<std::recursive_mutex> lock(config.ModelLock(), std::defer_lock);
    if (takeLock)
        lock.lock();
    const auto image = BuildProfileImage(config);
    return image && WriteFileAtomically(path, *image);
}

bool SaveToProfileFile(model::WorkingConfig& config, const std::filesystem::path& profileFile, bool takeLock)
{
    std::error_code error;
    if (!std::filesystem::exists(profileFile, error))
        return false;
    return WriteProfileFile(config, profileFile, takeLock);
}

bool LoadProfileImage(model::WorkingConfig& config, std::span<const std::uint8_t> file)
{
    std::lock_guard lock(config.ModelLock());
    std::unique_ptr<model::ConfigBlock> block;
    try {
        auto parsed = model::ConfigBlock::Parse(file);
        if (!parsed)
            return false;
        block = std::make_unique<model::ConfigBlock>(*parsed);
    } catch (const std::bad_alloc&) {
        return false;
    }
    const model::FileHeader header = model::ParseFileHeader(std::span(block->fileHeader));
    config.InstallBlock(std::move(block));
    const model::ConfigBlock& installed = *config.Block();

    bool complete = true;
    // Macro records.
    std::size_t count = header.macroCount;
    if (count > model::kMaxMacros) {
        complete = false;
        count = model::kMaxMacros;
    }
    std::vector<model::MacroRecord> library;
    try {
        library.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t at = model::kConfigBlockSize + i * model::kMacroRecordSize;
            if (at + model::kMacroRecordSize > file.size()) {
                complete = false;
                break;
            }
            library.emplace_back();
            if (!model::ReadMacroRecord(file.subspan(at, model::kMacroRecordSize), library.back()))
                complete = false;
        }
    } catch (const std::bad_alloc&) {
        complete = false;
    }
    config.InstallMacros(std::move(library));

    // Text area, as far as the file holds it.
    const std::uint64_t textStart =
        model::kConfigBlockSize + std::uint64_t{header.macroCount} * model::kMacroRecordSize;
    const std::uint64_t textEnd = textStart + header.textSize;
    if (textEnd > file.size())
        complete = false;
    std::span<const std::uint8_t> area;
    if (textStart < file.size())
        area = file.subspan(static_cast<std::size_t>(textStart),
                            static_cast<std::size_t>(std::min<std::uint64_t>(textEnd, file.size()) - textStart));

    model::AssignmentTexts& texts = config.Texts();
    texts.ReleaseAll();
    for (std::size_t r = 0; r < model::kRecordCount; ++r) {
        const model::KeyAssignment& record = installed.records[r];
        if (!model::KindHasText(record.kind))
            continue;
        std::optional<std::u16string> text;
        try {
            text = TextAt(area, record.value);
        } catch (const std::bad_alloc&) {
            return false;
        }
        if (!text || !texts.Set(r, *text))
            return false;
    }
    return complete && header.totalSize == file.size() && textEnd == file.size();
}

bool LoadProfileFile(model::WorkingConfig& config, const std::filesystem::path& path)
{
    std::optional<std::vector<std::uint8_t>> file;
    try {
        file = ReadWholeFile(path, static_cast<std::size_t>(kFourGiB - 1));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return file && LoadProfileImage(config, *file);
}

bool ProfileHeaderIsValid(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() < model::kFileHeaderSize)
        return false;
    const auto headerBytes = bytes.first<model::kFileHeaderSize>();
    const model::FileHeader header = model::ParseFileHeader(headerBytes);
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
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return 0;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error || size >= kFourGiB || size < model::kConfigBlockSize)
        return 0;
    std::array<std::uint8_t, model::kFileHeaderSize> header{};
    std::ifstream in(path, std::ios::binary);
    if (!in || !in.read(reinterpret_cast<char*>(header.data()), static_cast<std::streamsize>(header.size())))
        return 0;
    if (!ProfileHeaderIsValid(header)) {
        prompts.Show(i18n::keys::kProfileFormatError, {path.string()});
        return 0;
    }
    return 1;
}

bool BackupToFile(model::WorkingConfig& config, const std::filesystem::path& target)
{
    std::lock_guard lock(config.ModelLock());
    return WriteProfileFile(config, target, false);
}

bool RestoreFromFile(model::WorkingConfig& config, const std::filesystem::path& source,
                     const std::filesystem::path& profileFile, i18n::Prompts& prompts, const RestoreActions& actions)
{
    if (CheckProfileFile(source, prompts) != 1) {
        prompts.Show(i18n::keys::kMainPromptInport);
        return false;
    }
    bool loaded = false;
    {
        std::lock_guard lock(config.ModelLock());
        config.ReleaseTexts();
        config.ReleaseMacros();
        config.ReleaseBlock();
        loaded = LoadProfileFile(config, source);
        SaveToProfileFile(config, profileFile, false);
        if (actions.sendAllProfiles)
            actions.sendAllProfiles();
        if (actions.refreshView)
            actions.refreshView();
    }
    config.MarkUnchanged();
    return loaded;
}

} // namespace keyvane::transfer
