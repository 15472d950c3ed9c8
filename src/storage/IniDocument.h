#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace keyvane::storage {

// The content of one INI file, held as its exact bytes plus an index of its lines, so that an edit changes only
// the lines it is about and leaves every other byte as it was (encoding, byte order mark, line endings,
// comments, blank lines, invalid sequences).
//
// Reading: a line whose first non-blank character is '[' opens a section named by the text up to the first ']'
// (to the end of the line when there is none); a line starting with ';' is a comment; any other line with '='
// is a key, named by the trimmed text before the first '=', whose value is the trimmed text after it without
// surrounding double quotes. Other lines and keys before the first section are kept and ignored. Names compare
// case-insensitively (ASCII); when a section or a key occurs twice, the first one counts.
//
// Encodings: UTF-16LE with byte order mark, UTF-8 with or without one. Decoding is lenient (U+FFFD for anything
// invalid; an odd trailing byte of UTF-16 is kept but not read). New lines are written in the document's encoding with
// the line ending of its first line (LF when it has none). Texts in the interface are UTF-8.
class IniDocument {
public:
    enum class Encoding { Utf8, Utf8WithBom, Utf16Le };

    // An empty document, written as UTF-8 without byte order mark.
    IniDocument();
    explicit IniDocument(std::vector<uint8_t> bytes);

    const std::vector<uint8_t>& Bytes() const { return m_bytes; }
    Encoding GetEncoding() const { return m_encoding; }

    // The value of `key` in `section`, or nullopt when either is missing.
    std::optional<std::string> Find(std::string_view section, std::string_view key) const;
    bool HasSection(std::string_view section) const;
    // Names of the keys of the section in file order (a repeated key appears each time).
    std::vector<std::string> Keys(std::string_view section) const;

    // Sets key=value, appending the key to its section or the section to the end when missing; a nullopt value
    // removes the key. False, with the document unchanged, when a name or the value would break the file's
    // structure (see IsValidSectionName and friends).
    bool Set(std::string_view section, std::string_view key, std::optional<std::string_view> value);
    // Removes the section's header and all its lines. False when the name is not a valid section name.
    bool RemoveSection(std::string_view section);

    // A section name must not contain ']', '=', CR or LF; a key name neither, and it must not start with '[' or
    // ';' (it would read back as a section or a comment); a value must not contain CR or LF.
    static bool IsValidSectionName(std::string_view name);
    static bool IsValidKeyName(std::string_view name);
    static bool IsValidValue(std::string_view value);

private:
    enum class LineKind { Other, Section, Key };
    struct Line {
        std::size_t begin = 0;      // first byte of the line
        std::size_t contentEnd = 0; // end of the text, before the line break
        std::size_t end = 0;        // after the line break
        std::size_t valueBegin = 0; // for a key: first byte after its '='
        LineKind kind = LineKind::Other;
        std::string name;  // section or key name, trimmed
        std::string value; // key value, trimmed and unquoted
    };

    void parse();
    std::string decode(std::size_t begin, std::size_t end) const;
    std::vector<uint8_t> encode(std::string_view text) const;
    // Replaces the bytes [from, to) by `text` (encoded) and indexes the lines again.
    void splice(std::size_t from, std::size_t to, std::string_view text);
    std::optional<std::size_t> findSection(std::string_view section) const;
    // Index of the first line after the section's lines (the next header or the end).
    std::size_t sectionEnd(std::size_t header) const;

    std::vector<uint8_t> m_bytes;
    Encoding m_encoding = Encoding::Utf8;
    std::size_t m_textStart = 0; // after the byte order mark
    std::size_t m_textEnd = 0;   // before an odd trailing byte of UTF-16, which is kept but never read
    std::string m_lineBreak = "\n";
    std::vector<Line> m_lines;
};

} // namespace keyvane::storage
