#pragma once

// Reading a readable profile file back (the format of ProfileJson.h): the whole document is checked, every
// problem is reported with the JSON path of its place, and the configuration is built only when there is none.
// The configuration built has the form the keyboard's read-back gives: fixed table header, the G-key tags in the
// G-key slots of all three profiles, macros with the fresh flag clear.

#include "transfer/JsonReader.h"
#include "transfer/ProfileJson.h"
#include "transfer/ProfileKeyNames.h"

#include <filesystem>
#include <optional>
#include <span>
#include <vector>

namespace keyvane::transfer {

// Longest delay of a macro step: the keyboard keeps twelve bits of tens of milliseconds.
inline constexpr std::uint32_t kMaxStepDelayMs = 40950;

struct ProfileDocumentCheck {
    std::optional<ProfileDocument> document; // only when there is no problem
    std::vector<JsonProblem> problems;
};

// Checks a parsed document and builds its configuration; key names are read with `names`.
ProfileDocumentCheck ProfileDocumentFromJson(const nlohmann::ordered_json& json, const KeyNameBook& names = {});

// Reads, parses and checks a file (size, regular file, nesting, repeated members first; see JsonReader.h).
ProfileDocumentCheck ReadProfileDocument(const std::filesystem::path& path, const KeyNameBook& names = {});
// The same over the text of a file.
ProfileDocumentCheck ParseProfileDocument(std::string_view text, const KeyNameBook& names = {});

// The checks that need the keyboard: every key assigned must be one the model has (a place in its default key
// table, `defaultKeyTable`), the macros with their names must fit its macro memory (`capacity` bytes), and each
// lighting mode must be one it offers (`offeredModes`, zero entries unused).
std::vector<JsonProblem> CheckAgainstKeyboard(const ProfileDocument& document, int macroCapacity,
                                              std::span<const std::uint8_t> offeredModes,
                                              std::span<const std::uint8_t> defaultKeyTable);

} // namespace keyvane::transfer
