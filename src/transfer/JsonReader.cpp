#include "transfer/JsonReader.h"

#include "storage/TextEncoding.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <deque>
#include <set>
#include <utility>

namespace keyvane::transfer {

using Json = nlohmann::ordered_json;

std::string JsonPathAppend(std::string_view path, std::string_view member)
{
    std::string out(path);
    out += '/';
    for (const char c : member) {
        if (c == '~')
            out += "~0";
        else if (c == '/')
            out += "~1";
        else
            out += c;
    }
    return out;
}

std::string JsonQuote(std::string_view text)
{
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04X", byte);
            out += escape;
        } else {
            out += c;
        }
    }
    return out + '"';
}

std::string JsonPathAppend(std::string_view path, std::size_t index)
{
    return std::string(path) + '/' + std::to_string(index);
}

namespace {

// "line L, column C" of a byte offset (columns count characters, from 1).
std::string placeOf(std::string_view text, std::size_t offset)
{
    std::size_t line = 1, column = 1;
    for (std::size_t i = 0; i < offset && i < text.size();) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
            ++i;
        } else {
            storage::DecodeUtf8(text, i);
            ++column;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// A byte for a message: the character when it is printable ASCII, else its value; never the raw byte.
std::string describeByte(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x21 && byte < 0x7F)
        return std::string("'") + c + "'";
    if (c == ' ')
        return "a space";
    char text[16];
    std::snprintf(text, sizeof text, "byte 0x%02X", byte);
    return text;
}

// What is wrong where the parser stopped (at `offset`), in words: JSON's own rules that people trip over first.
std::string parseProblem(std::string_view text, std::size_t offset)
{
    if (offset >= text.size())
        return "not valid JSON: the text ends at " + placeOf(text, text.size()) + " before the JSON does";
    const char c = text[offset];
    if (c == '/' || c == '#')
        return "JSON does not allow comments (" + placeOf(text, offset) + ")";
    if (c == '}' || c == ']') {
        std::size_t before = offset;
        while (before > 0 && (text[before - 1] == ' ' || text[before - 1] == '\t' || text[before - 1] == '\n' ||
                              text[before - 1] == '\r'))
            --before;
        if (before > 0 && text[before - 1] == ',')
            return "JSON does not allow trailing commas (" + placeOf(text, before - 1) + ")";
    }
    if (c == '\'')
        return "JSON strings are written in double quotes (" + placeOf(text, offset) + ")";
    return "not valid JSON at " + placeOf(text, offset) + ": unexpected " + describeByte(c);
}

// A text that is not UTF-8 is named rather than parsed: the parser's messages would quote its bytes.
std::string encodingProblem(std::string_view text)
{
    auto startsWith = [&](std::initializer_list<unsigned char> bytes) {
        if (text.size() < bytes.size())
            return false;
        std::size_t i = 0;
        for (const unsigned char b : bytes) {
            if (static_cast<unsigned char>(text[i++]) != b)
                return false;
        }
        return true;
    };
    const std::string advice = "; save it as UTF-8";
    if (startsWith({0xFF, 0xFE, 0x00, 0x00}) || startsWith({0x00, 0x00, 0xFE, 0xFF}))
        return "the file is UTF-32 text" + advice;
    if (startsWith({0xFF, 0xFE}))
        return "the file is UTF-16 text (little-endian)" + advice;
    if (startsWith({0xFE, 0xFF}))
        return "the file is UTF-16 text (big-endian)" + advice;
    if (text.size() >= 2 && (text[0] == '\0' || text[1] == '\0'))
        return "the file looks like UTF-16 or UTF-32 text (it has NUL bytes)" + advice;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t at = i;
        const char32_t c = storage::DecodeUtf8(text, i);
        const bool replacement = i - at == 3 && static_cast<unsigned char>(text[at]) == 0xEF &&
                                 static_cast<unsigned char>(text[at + 1]) == 0xBF &&
                                 static_cast<unsigned char>(text[at + 2]) == 0xBD;
        if (c == 0xFFFD && !replacement)
            return "the file is not UTF-8 text: " + describeByte(text[at]) + " at " + placeOf(text, at) +
                   " is not UTF-8 (perhaps the file is Latin-1 or Windows-1252)" + advice;
        if (c == 0)
            return "the file has a NUL byte at " + placeOf(text, at) + "; JSON is text";
    }
    return {};
}

// Builds the document from parser events, keeping track of where it is. Containers are built in place, so that
// the depth bound, checked when a container opens, holds before any recursion over the value could happen.
class StrictBuilder final : public nlohmann::json_sax<Json> {
public:
    StrictBuilder(std::string_view text, std::size_t maxDepth) : m_text(text), m_maxDepth(maxDepth) {}

    bool null() override { return add(Json(nullptr)); }
    bool boolean(bool value) override { return add(Json(value)); }
    bool number_integer(number_integer_t value) override { return add(Json(value)); }
    bool number_unsigned(number_unsigned_t value) override { return add(Json(value)); }
    bool number_float(number_float_t value, const string_t&) override { return add(Json(value)); }
    bool string(string_t& value) override { return add(Json(std::move(value))); }
    bool binary(binary_t&) override { return add(Json(nullptr)); }

    bool start_object(std::size_t) override { return open(Json::object()); }
    bool start_array(std::size_t) override { return open(Json::array()); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }

    bool key(string_t& name) override
    {
        Frame& frame = m_frames.back();
        frame.member = name;
        frame.duplicate = !frame.names.insert(name).second;
        if (frame.duplicate)
            m_problems.push_back({path(), "the member " + JsonQuote(name) + " appears more than once in this object"});
        return true;
    }

    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&) override
    {
        // The library's message quotes the bytes it read; the place and the rule broken are said instead.
        // Before an object's first member, the place is the object itself.
        std::string place = path();
        if (!place.empty() && place.back() == '/')
            place.pop_back();
        m_problems.push_back({place, parseProblem(m_text, position > 0 ? position - 1 : 0)});
        return false;
    }

    std::vector<JsonProblem>& Problems() { return m_problems; }
    Json& Root() { return m_root; }

private:
    struct Frame {
        Json* value;
        std::set<std::string> names; // of an object
        std::string member;          // the member being read
        bool duplicate = false;
        std::size_t index = 0; // of an array: the element being read
    };

    // The pointer of the value being read.
    std::string path() const
    {
        std::string out;
        for (const Frame& frame : m_frames) {
            if (frame.value->is_object())
                out = JsonPathAppend(out, frame.member);
            else
                out = JsonPathAppend(out, frame.index);
        }
        return out;
    }

    Json* place(Json&& value)
    {
        if (m_frames.empty()) {
            m_root = std::move(value);
            return &m_root;
        }
        Frame& frame = m_frames.back();
        if (frame.value->is_array()) {
            frame.value->push_back(std::move(value));
            ++frame.index;
            return &frame.value->back();
        }
        if (frame.duplicate) { // already reported; the value goes nowhere
            return &m_discarded.emplace_back(std::move(value));
        }
        // The name is known to be new: appended without the object's own lookup, which is linear in its size.
        auto& members = frame.value->get_ref<Json::object_t&>();
        members.Json::object_t::Container::emplace_back(frame.member, std::move(value));
        return &members.back().second;
    }

    bool add(Json&& value)
    {
        place(std::move(value));
        return true;
    }

    bool open(Json&& container)
    {
        if (m_frames.size() >= m_maxDepth) {
            m_problems.push_back(
                {path(), "nested deeper than " + std::to_string(m_maxDepth) + " levels of objects and arrays"});
            return false;
        }
        // An array's index counts the element being read, so it moves on only when the container closes.
        Frame* parent = m_frames.empty() ? nullptr : &m_frames.back();
        const bool inArray = parent && parent->value->is_array();
        Json* value = place(std::move(container));
        if (inArray)
            --parent->index;
        m_frames.push_back({value, {}, {}, false, 0});
        return true;
    }

    bool close()
    {
        m_frames.pop_back();
        if (!m_frames.empty() && m_frames.back().value->is_array())
            ++m_frames.back().index;
        return true;
    }

    std::string_view m_text;
    std::size_t m_maxDepth;
    Json m_root;
    std::deque<Json> m_discarded; // values of repeated members (a deque keeps their addresses)
    std::vector<Frame> m_frames;
    std::vector<JsonProblem> m_problems;
};

} // namespace

JsonRead ParseJsonStrictly(std::string_view text, const JsonLimits& limits)
{
    JsonRead read;
    if (text.size() > limits.maxBytes) {
        read.problems.push_back({"", "the text is " + std::to_string(text.size()) + " bytes, more than the " +
                                         std::to_string(limits.maxBytes) + " allowed"});
        return read;
    }
    // A byte-order mark of UTF-8 is no part of the text.
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    if (std::string problem = encodingProblem(text); !problem.empty()) {
        read.problems.push_back({"", std::move(problem)});
        return read;
    }
    StrictBuilder builder(text, limits.maxDepth);
    const bool parsed = Json::sax_parse(text, &builder);
    read.problems = std::move(builder.Problems());
    if (parsed)
        read.document = std::move(builder.Root());
    else if (read.problems.empty())
        read.problems.push_back({"", "not valid JSON"});
    return read;
}

JsonRead ReadJsonFile(const std::filesystem::path& path, const JsonLimits& limits)
{
    JsonRead read;
    auto refuse = [&](std::string message) {
        read.problems.push_back({"", std::move(message)});
        return read;
    };
    // Non-blocking, so that opening a FIFO does not wait for a writer; the type is checked on the opened file.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return refuse(std::string("cannot be opened: ") + std::strerror(errno));
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return refuse(std::string("cannot be examined: ") + std::strerror(errno));
    if (!S_ISREG(info.st_mode))
        return refuse("is not a regular file");
    const auto size = static_cast<std::uint64_t>(info.st_size);
    if (size > limits.maxBytes)
        return refuse("is " + std::to_string(size) + " bytes; a profile file in JSON is at most " +
                      std::to_string(limits.maxBytes) + " bytes");
    std::string text(static_cast<std::size_t>(size), '\0');
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::read(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return refuse(std::string("cannot be read: ") + std::strerror(errno));
        if (n == 0) // the file shrank while it was read
            break;
        done += static_cast<std::size_t>(n);
    }
    text.resize(done);
    return ParseJsonStrictly(text, limits);
}

} // namespace keyvane::transfer
