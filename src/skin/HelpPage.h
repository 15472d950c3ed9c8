#pragma once

#include <cstdint>
#include <filesystem>

namespace keyvane::skin {

// The help page in the chosen language. Each language other than English has its page beside the English
// `index.html`, named with the language's two-letter code (`index_es.html`). A language without its own page,
// or whose page is missing, gets the English page; the English path is returned even when it does not exist,
// so the caller's open fails visibly rather than opening something else.
std::filesystem::path HelpPage(const std::filesystem::path& helpFolder, std::uint32_t languageId);

} // namespace keyvane::skin
