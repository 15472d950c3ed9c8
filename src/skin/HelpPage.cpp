#include "skin/HelpPage.h"

#include <system_error>

namespace keyvane::skin {
namespace {

// Primary language (the low ten bits of the identifier) and the code its page is named with.
struct HelpLanguage {
    std::uint32_t primary;
    const char* code;
};

constexpr HelpLanguage kTranslatedPages[] = {
    {0x0A, "es"}, // Spanish, every territory
};

} // namespace

std::filesystem::path HelpPage(const std::filesystem::path& helpFolder, std::uint32_t languageId)
{
    const std::filesystem::path english = helpFolder / "index.html";
    for (const HelpLanguage& language : kTranslatedPages) {
        if ((languageId & 0x3FF) != language.primary)
            continue;
        std::filesystem::path page = helpFolder / (std::string("index_") + language.code + ".html");
        std::error_code error;
        if (std::filesystem::is_regular_file(page, error))
            return page;
    }
    return english;
}

} // namespace keyvane::skin
