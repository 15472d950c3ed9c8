// Parses and edits arbitrary bytes as an INI document, in memory: no input may crash, read outside its data,
// or make a value written into the document unreadable afterwards. (Reading and writing the file itself is the
// atomic-file code's business and stays out of the loop.)
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "storage/IniDocument.h"
#include "storage/IniFile.h"
#include "storage/TextEncoding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace keyvane::storage;
    IniDocument document(std::vector<uint8_t>(data, data + size));
    const char* sections[] = {"S", "TEXT", "t", "", "Values"};
    const char* keys[] = {"k", "OK", "key", "", "dwLanguageId"};
    for (const char* section : sections) {
        for (const char* key : keys) {
            for (const std::size_t limit :
                 {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{259}, std::size_t{1} << 20}) {
                const std::string value = IniFile::GetStringIn(&document, section, key, "#Error", limit);
                if (Utf16Length(value) > limit || SanitizeUtf8(value) != value) {
                    std::abort();
                }
            }
            IniFile::GetIntIn(&document, section, key, -1);
        }
        document.Keys(section);
    }
    // A write keeps the bytes it was not about and reads back, also after the document is parsed again.
    if (!document.Set("Fuzz", "Key", "value \xE5\xAE\x8F")) {
        std::abort();
    }
    const IniDocument reread(document.Bytes());
    if (reread.Find("fuzz", "key") != "value \xE5\xAE\x8F" || document.Find("FUZZ", "KEY") != "value \xE5\xAE\x8F") {
        std::abort();
    }
    // Each removal takes out the first of possibly repeated keys, so the key is gone after at most one removal
    // per line of the file.
    for (std::size_t removals = 0; document.Find("S", "k"); ++removals) {
        if (removals > size || !document.Set("S", "k", std::nullopt)) {
            std::abort();
        }
    }
    if (IniDocument(document.Bytes()).Find("S", "k")) {
        std::abort();
    }
    document.RemoveSection("Fuzz");
    if (IniDocument(document.Bytes()).HasSection("fuzz")) {
        std::abort();
    }
    return 0;
}
