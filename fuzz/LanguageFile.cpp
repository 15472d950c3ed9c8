// Looks up every text key of the program in arbitrary bytes taken as a language file, and fills each text's
// placeholders as the program does: no input may crash, give a text longer than 259 UTF-16 units or invalid
// UTF-8, or make a filled text grow without bound.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "i18n/LanguageFile.h"
#include "i18n/TextFormat.h"
#include "i18n/TextKeys.h"
#include "storage/IniDocument.h"
#include "storage/TextEncoding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace keyvane;
    const storage::IniDocument document(std::vector<uint8_t>(data, data + size));
    const std::string longArgument(300, 'a');
    for (const i18n::TextKeyInfo& info : i18n::kTextKeys) {
        const std::string text = i18n::LanguageFile::LookupIn(&document, info.section, info.key);
        if (storage::Utf16Length(text) > i18n::kMaxTextUnits || storage::SanitizeUtf8(text) != text) {
            std::abort();
        }
        // Integer and text arguments for every conversion a translator may have written, wanted or not.
        const std::string filled = i18n::FormatText(text, {-2147483647 - 1, "C:\\path", 65535, longArgument});
        // Each conversion is at most a 255-wide field or one argument; the text holds at most 259 units.
        if (filled.size() > text.size() + 4 * (255 + longArgument.size())) {
            std::abort();
        }
        i18n::PlaceholderKinds(text);
    }
    return 0;
}
