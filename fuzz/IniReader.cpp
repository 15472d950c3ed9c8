// Reads and rewrites arbitrary bytes as an INI file: no input may crash, read outside its data, or make a value
// written into the file unreadable afterwards.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <unistd.h>

#include "storage/AtomicFile.h"
#include "storage/IniFile.h"
#include "storage/TextEncoding.h"

namespace {

const std::filesystem::path& fuzzFile()
{
    static const std::filesystem::path path = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "kv-fuzz-ini-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        return std::filesystem::path(pattern) / "input.ini";
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace keyvane::storage;
    const std::span<const uint8_t> bytes(data, size);
    if (!WriteFileAtomically(fuzzFile(), bytes)) {
        std::abort();
    }
    IniFile ini(fuzzFile());
    const char* sections[] = {"S", "TEXT", "t", "", "Values"};
    const char* keys[] = {"k", "OK", "key", "", "dwLanguageId"};
    for (const char* section : sections) {
        for (const char* key : keys) {
            for (const std::size_t limit :
                 {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{259}, std::size_t{1} << 20}) {
                const std::string value = ini.GetString(section, key, "#Error", limit);
                if (Utf16Length(value) > limit || SanitizeUtf8(value) != value) {
                    std::abort();
                }
            }
            ini.GetInt(section, key, -1);
        }
    }
    if (ini.WriteString("Fuzz", "Key", "value \xE5\xAE\x8F")) {
        if (ini.GetString("fuzz", "key", "") != "value \xE5\xAE\x8F") {
            std::abort();
        }
    } else if (size <= IniFile::kMaxFileBytes) {
        std::abort();
    }
    // Each removal takes out the first of possibly repeated keys, so the key is gone after at most one removal
    // per line of the file.
    for (std::size_t removals = 0; ini.GetString("S", "k", "gone", 8) != "gone"; ++removals) {
        if (removals > size || !ini.WriteString("S", "k", std::nullopt)) {
            std::abort();
        }
    }
    return 0;
}
