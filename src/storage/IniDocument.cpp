/*
 * Keeps an INI file as its raw bytes plus a vector of Line records that parse() rebuilds from
 * them. Lookups walk that index, and every edit goes through splice(), which encodes the new text
 * in the document's encoding, rebuilds the byte vector and parses again, so the offsets in m_lines
 * always match m_bytes. Set and RemoveSection find a section's header with findSection and its
 * extent with sectionEnd before splicing. Text is decoded to UTF-8 per line only for naming and
 * comparison, while edits are placed by byte offsets, so bytes outside the edited range are copied
 * through unchanged.
 */
#include "storage/IniDocument.h"

#include "storage/TextEncoding.h"

namespace keyvane::storage {

namespace {

constexpr std::string_view kBlanks = " \t\r\v\f";

// Gives an empty view when the text is all blanks; otherwise the span from the first to the last
// non-blank, so "  a b \t" becomes "a b".
std::string_view trim(std::string_view text)
{
    const auto first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

// Folds only A to Z, so bytes of multi-byte UTF-8 sequences are never altered and case-insensitive
// matching covers ASCII letters only.
char lowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lowerAscii(a[i]) != lowerAscii(b[i])) {
            return false;
        }
    }
    return true;
}

bool containsAny(std::string_view text, std::string_view characters)
{
    return text.find_first_of(characters) != std::string_view::npos;
}

} // namespace

IniDocument::IniDocument()
{
    parse();
}

IniDocument::IniDocument(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes))
{
    parse();
}

bool IniDocument::IsValidSectionName(std::string_view name)
{
    return !containsAny(name, std::string_view("]=\r\n"));
}

bool IniDocument::IsValidKeyName(std::string_view name)
{
    if (containsAny(name, std::string_view("]=\r\n"))) {
        return false;
    }
    const std::string_view trimmed = trim(name);
    // An all-blank key name passes because it trims to empty, and an empty name cannot start a
    // header or a comment.
    return trimmed.empty() || (trimmed.front() != '[' && trimmed.front() != ';');
}

bool IniDocument::IsValidValue(std::string_view value)
{
    return !containsAny(value, std::string_view("\r\n"));
}

void IniDocument::parse()
{
    // Every piece of derived state is reset here because parse() runs again after each splice.
    const std::size_t size = m_bytes.size();
    m_lines.clear();
    m_textStart = 0;
    m_textEnd = size;
    std::size_t unit = 1;
    if (size >= 2 && m_bytes[0] == 0xFF && m_bytes[1] == 0xFE) {
        m_encoding = Encoding::Utf16Le;
        m_textStart = 2;
        // Leaves an odd trailing byte outside the readable range: for 7 bytes the text runs from 2
        // to 6, and byte 6 stays in m_bytes but is never scanned.
        m_textEnd = size - (size % 2);
        unit = 2;
    } else if (size >= 3 && m_bytes[0] == 0xEF && m_bytes[1] == 0xBB && m_bytes[2] == 0xBF) {
        m_encoding = Encoding::Utf8WithBom;
        m_textStart = 3;
    } else {
        m_encoding = Encoding::Utf8;
    }
    // Unit `i` (a byte offset) equals the ASCII character `c`.
    const auto isChar = [&](std::size_t i, char c) {
        // For UTF-16 the high byte must be zero; i + 1 stays in range because i steps by 2 from
        // offset 2 and m_textEnd is even.
        return m_bytes[i] == static_cast<uint8_t>(c) && (unit == 1 || m_bytes[i + 1] == 0);
    };

    bool lineBreakKnown = false;
    m_lineBreak = "\n";
    std::size_t pos = m_textStart;
    while (pos < m_textEnd) {
        Line line;
        line.begin = pos;
        std::size_t i = pos;
        while (i < m_textEnd && !isChar(i, '\n')) {
            i += unit;
        }
        if (i < m_textEnd) {
            // A CR just before the LF belongs to the break, not the content; the i >= pos + unit
            // guard stops an empty line from looking before its own start.
            const bool crBefore = i >= pos + unit && isChar(i - unit, '\r');
            line.contentEnd = crBefore ? i - unit : i;
            line.end = i + unit;
            if (!lineBreakKnown) {
                m_lineBreak = crBefore ? "\r\n" : "\n";
                lineBreakKnown = true;
            }
        } else {
            // A last line without a break has contentEnd == end, which Set checks to add a break
            // before appending.
            line.contentEnd = m_textEnd;
            line.end = m_textEnd;
        }
        pos = line.end;

        const std::string text = decode(line.begin, line.contentEnd);
        const std::string_view view(text);
        // For an all-blank line find_first_not_of gives npos, and std::min clamps it to the size
        // so `start` is empty.
        const std::string_view start = view.substr(std::min(view.size(), view.find_first_not_of(kBlanks)));
        if (!start.empty() && start.front() == '[') {
            line.kind = LineKind::Section;
            const std::string_view inside = start.substr(1);
            // Without a ']' the header takes the rest of the line, so "[ Main" names the section
            // "Main".
            line.name = std::string(trim(inside.substr(0, inside.find(']'))));
        } else if (!start.empty() && start.front() == ';') {
            line.kind = LineKind::Other;
        } else if (const auto equals = view.find('='); equals != std::string_view::npos) {
            line.kind = LineKind::Key;
            line.name = std::string(trim(view.substr(0, equals)));
            std::string_view value = trim(view.substr(equals + 1));
            // Quotes are removed only when both ends have one, so "\"a b\"" reads as a b, while a
            // lone '"' stays part of the value.
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
                value = value.substr(1, value.size() - 2);
            }
            line.value = std::string(value);
            // '=' is plain ASCII in both encodings, so the first '=' unit in the bytes is the one found above.
            std::size_t at = line.begin;
            while (at < line.contentEnd && !isChar(at, '=')) {
                at += unit;
            }
            // A rewrite keeps the blanks after '=' as they were.
            at += unit;
            while (at < line.contentEnd && (isChar(at, ' ') || isChar(at, '\t'))) {
                at += unit;
            }
            // For `k =  "v"` valueBegin points at the opening quote, so a rewrite replaces the
            // quotes too and the new value is written unquoted.
            line.valueBegin = at;
        }
        m_lines.push_back(std::move(line));
    }
}

std::string IniDocument::decode(std::size_t begin, std::size_t end) const
{
    if (m_encoding != Encoding::Utf16Le) {
        return SanitizeUtf8(std::string_view(reinterpret_cast<const char*>(m_bytes.data()) + begin, end - begin));
    }
    std::u16string units;
    units.reserve((end - begin) / 2);
    // Units are assembled low byte first; the i + 1 < end bound skips a lone final byte.
    for (std::size_t i = begin; i + 1 < end; i += 2) {
        units.push_back(static_cast<char16_t>(m_bytes[i] | (m_bytes[i + 1] << 8)));
    }
    return Utf16ToUtf8(units);
}

std::vector<uint8_t> IniDocument::encode(std::string_view text) const
{
    std::vector<uint8_t> out;
    if (m_encoding != Encoding::Utf16Le) {
        const std::string clean = SanitizeUtf8(text);
        out.assign(clean.begin(), clean.end());
        return out;
    }
    // Inverse of the UTF-16 decoding for inserted text: each unit is written low byte first, so
    // '=' becomes 3D 00.
    const std::u16string units = Utf8ToUtf16(text);
    out.reserve(units.size() * 2);
    for (const char16_t u : units) {
        out.push_back(static_cast<uint8_t>(u & 0xFF));
        out.push_back(static_cast<uint8_t>(u >> 8));
    }
    return out;
}

// `from` and `to` are byte offsets into m_bytes with from <= to; because the lines are indexed
// again, any Line reference or index taken before the call is stale afterwards.
void IniDocument::splice(std::size_t from, std::size_t to, std::string_view text)
{
    const std::vector<uint8_t> inserted = encode(text);
    std::vector<uint8_t> bytes;
    bytes.reserve(m_bytes.size() - (to - from) + inserted.size());
    bytes.insert(bytes.end(), m_bytes.begin(), m_bytes.begin() + static_cast<std::ptrdiff_t>(from));
    bytes.insert(bytes.end(), inserted.begin(), inserted.end());
    bytes.insert(bytes.end(), m_bytes.begin() + static_cast<std::ptrdiff_t>(to), m_bytes.end());
    m_bytes = std::move(bytes);
    parse();
}

std::optional<std::size_t> IniDocument::findSection(std::string_view section) const
{
    const std::string_view wanted = trim(section);
    // The first matching header wins, so later copies of a repeated section are never found or
    // edited.
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        if (m_lines[i].kind == LineKind::Section && equalsIgnoringCase(m_lines[i].name, wanted)) {
            return i;
        }
    }
    return std::nullopt;
}

std::size_t IniDocument::sectionEnd(std::size_t header) const
{
    // Returns m_lines.size() when the header opens the last section.
    std::size_t i = header + 1;
    while (i < m_lines.size() && m_lines[i].kind != LineKind::Section) {
        ++i;
    }
    return i;
}

std::optional<std::string> IniDocument::Find(std::string_view section, std::string_view key) const
{
    const auto header = findSection(section);
    if (!header) {
        return std::nullopt;
    }
    const std::string_view wanted = trim(key);
    const std::size_t end = sectionEnd(*header);
    for (std::size_t i = *header + 1; i < end; ++i) {
        if (m_lines[i].kind == LineKind::Key && equalsIgnoringCase(m_lines[i].name, wanted)) {
            return m_lines[i].value;
        }
    }
    return std::nullopt;
}

bool IniDocument::HasSection(std::string_view section) const
{
    return findSection(section).has_value();
}

std::vector<std::string> IniDocument::Keys(std::string_view section) const
{
    std::vector<std::string> keys;
    if (const auto header = findSection(section)) {
        const std::size_t end = sectionEnd(*header);
        for (std::size_t i = *header + 1; i < end; ++i) {
            if (m_lines[i].kind == LineKind::Key) {
                keys.push_back(m_lines[i].name);
            }
        }
    }
    return keys;
}

bool IniDocument::Set(std::string_view section, std::string_view key, std::optional<std::string_view> value)
{
    if (!IsValidSectionName(section) || !IsValidKeyName(key) || (value && !IsValidValue(*value))) {
        return false;
    }
    const auto header = findSection(section);
    if (!header) {
        if (value) {
            std::string text;
            // When the last line has no break, one is added first so the new header does not join
            // that line's text.
            if (!m_lines.empty() && m_lines.back().end == m_lines.back().contentEnd) {
                text += m_lineBreak;
            }
            text.append("[").append(section).append("]").append(m_lineBreak);
            text.append(key).append("=").append(*value).append(m_lineBreak);
            // Appending at m_textEnd places the text before an odd trailing UTF-16 byte, which
            // stays last.
            splice(m_textEnd, m_textEnd, text);
        }
        return true;
    }

    const std::string_view wanted = trim(key);
    const std::size_t end = sectionEnd(*header);
    // Starting at the header puts a key for a section without keys right after its header;
    // otherwise it goes after the last key line, so in "[A]\nk=1\n;c\n" the new key lands between
    // k=1 and ;c.
    std::size_t insertAfter = *header;
    for (std::size_t i = *header + 1; i < end; ++i) {
        const Line& line = m_lines[i];
        if (line.kind != LineKind::Key) {
            continue;
        }
        if (equalsIgnoringCase(line.name, wanted)) {
            if (value) {
                // Only the value span changes; the name, the '=' and the blanks after it are kept.
                splice(line.valueBegin, line.contentEnd, *value);
            } else {
                // Removing takes the whole line including its break, and only the first matching
                // key goes.
                splice(line.begin, line.end, {});
            }
            return true;
        }
        insertAfter = i;
    }
    if (value) {
        const Line& line = m_lines[insertAfter];
        std::string text;
        if (line.end == line.contentEnd) {
            text += m_lineBreak;
        }
        text.append(key).append("=").append(*value).append(m_lineBreak);
        splice(line.end, line.end, text);
    }
    return true;
}

bool IniDocument::RemoveSection(std::string_view section)
{
    if (!IsValidSectionName(section)) {
        return false;
    }
    if (const auto header = findSection(section)) {
        const std::size_t end = sectionEnd(*header);
        // The range ends at the next header, or at m_textEnd for the last section, so an odd
        // trailing UTF-16 byte survives the removal.
        const std::size_t to = end < m_lines.size() ? m_lines[end].begin : m_textEnd;
        splice(m_lines[*header].begin, to, {});
    }
    return true;
}

} // namespace keyvane::storage
