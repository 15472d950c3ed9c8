#pragma once

// Reading JSON from untrusted files strictly: the file must be a regular file of bounded size (checked on the
// opened file before anything is read), nesting is bounded before any value is built, and an object that names a
// member twice is refused instead of keeping one of the values silently. Every problem carries the JSON path
// (RFC 6901 pointer) of the place it was found.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace keyvane::transfer {

struct JsonProblem {
    std::string path; // "" for the document itself, else "/profiles/1/keys/F5/macro"
    std::string message;
    friend bool operator==(const JsonProblem&, const JsonProblem&) = default;
};

// A text of the file in double quotes for a message: control characters, quotes and backslashes escaped as in
// JSON, so that no byte of the file reaches a terminal as it is.
std::string JsonQuote(std::string_view text);

// A pointer with one more member name or array index ('~' and '/' escaped).
std::string JsonPathAppend(std::string_view path, std::string_view member);
std::string JsonPathAppend(std::string_view path, std::size_t index);

struct JsonLimits {
    std::uint64_t maxBytes = 0;
    std::size_t maxDepth = 0; // containers nested in one another, the outermost counting 1
};

struct JsonRead {
    // When the text parsed, even with repeated members (each repeat is a problem, and only the first value of a
    // member is kept), so that the rest of the document can still be checked.
    std::optional<nlohmann::ordered_json> document;
    std::vector<JsonProblem> problems;
};

// Parses `text`; members keep the order of the text.
JsonRead ParseJsonStrictly(std::string_view text, const JsonLimits& limits);

// Reads and parses a file. A missing or unreadable file, one that is not a regular file, and one larger than
// limits.maxBytes are refused with one problem at path "".
JsonRead ReadJsonFile(const std::filesystem::path& path, const JsonLimits& limits);

} // namespace keyvane::transfer
