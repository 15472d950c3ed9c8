#include "storage/IniFile.h"
#include "storage/WriteFailures.h"

#include <climits>
#include <mutex>
#include <system_error>

#include "storage/AtomicFile.h"
#include "storage/TextEncoding.h"

namespace keyvane::storage {

namespace {

// Writers of one process never interleave their read-modify-write cycles, whatever file they touch.
std::mutex& writeMutex()
{
    static std::mutex mutex;
    return mutex;
}

} // namespace

IniFile::IniFile(std::filesystem::path path) : m_path(std::move(path)) {}

std::optional<IniDocument> IniFile::Load() const
{
    auto bytes = ReadWholeFile(m_path, kMaxFileBytes);
    if (!bytes) {
        return std::nullopt;
    }
    return IniDocument(std::move(*bytes));
}

std::string IniFile::GetString(std::string_view section, std::string_view key, std::string_view defaultValue,
                               std::size_t maxUnits) const
{
    const std::optional<IniDocument> document = Load();
    return GetStringIn(document ? &*document : nullptr, section, key, defaultValue, maxUnits);
}

int IniFile::GetInt(std::string_view section, std::string_view key, int defaultValue) const
{
    const std::optional<IniDocument> document = Load();
    return GetIntIn(document ? &*document : nullptr, section, key, defaultValue);
}

std::string IniFile::GetStringIn(const IniDocument* document, std::string_view section, std::string_view key,
                                 std::string_view defaultValue, std::size_t maxUnits)
{
    const std::optional<std::string> value = document ? document->Find(section, key) : std::nullopt;
    return TruncateUtf8ToUnits(value ? std::string_view(*value) : defaultValue, maxUnits);
}

int IniFile::GetIntIn(const IniDocument* document, std::string_view section, std::string_view key, int defaultValue)
{
    const std::optional<std::string> value = document ? document->Find(section, key) : std::nullopt;
    if (!value || value->empty()) {
        return defaultValue;
    }
    // Like the classic profile call: the digits at the start count, anything after them is ignored, and a value
    // that does not start with a number reads as 0. Out-of-range numbers saturate.
    std::string_view text(*value);
    bool negative = false;
    if (text.front() == '-' || text.front() == '+') {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    long long magnitude = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            break;
        }
        magnitude = magnitude * 10 + (c - '0');
        if (magnitude > static_cast<long long>(INT_MAX) + 1) {
            magnitude = static_cast<long long>(INT_MAX) + 1;
        }
    }
    const long long result = negative ? -magnitude : magnitude;
    if (result > INT_MAX) {
        return INT_MAX;
    }
    return static_cast<int>(result);
}

bool IniFile::Update(const std::function<bool(IniDocument&)>& edit)
{
    if (m_path.empty()) {
        return false;
    }
    std::lock_guard lock(writeMutex());
    std::optional<IniDocument> document = Load();
    if (!document) {
        // Only a file that does not exist at all may start empty; one that exists but cannot be read (or is too
        // long) must not be replaced by a file that lost its content.
        std::error_code error;
        if (std::filesystem::symlink_status(m_path, error).type() != std::filesystem::file_type::not_found) {
            ReportWriteFailure(m_path, std::make_error_code(std::errc::permission_denied));
            return false;
        }
        document.emplace();
    }
    const std::vector<uint8_t> before = document->Bytes();
    if (!edit(*document)) {
        return false;
    }
    if (document->Bytes() == before) {
        return true;
    }
    return WriteFileAtomically(m_path, document->Bytes());
}

bool IniFile::WriteString(std::string_view section, std::string_view key, std::optional<std::string_view> value)
{
    return Update([&](IniDocument& document) { return document.Set(section, key, value); });
}

bool IniFile::RemoveSection(std::string_view section)
{
    return Update([&](IniDocument& document) { return document.RemoveSection(section); });
}

} // namespace keyvane::storage
