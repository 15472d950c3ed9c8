#include "transfer/JsonReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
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

std::string JsonPathAppend(std::string_view path, std::size_t index)
{
    return std::string(path) + '/' + std::to_string(index);
}

namespace {

// Builds the document from parser events, keeping track of where it is. Containers are built in place, so that
// the depth bound, checked when a container opens, holds before any recursion over the value could happen.
class StrictBuilder final : public nlohmann::json_sax<Json> {
public:
    explicit StrictBuilder(std::size_t maxDepth) : m_maxDepth(maxDepth) {}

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
            m_problems.push_back({path(), "the member \"" + name + "\" appears more than once in this object"});
        return true;
    }

    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& error) override
    {
        std::string what = error.what();
        // "[json.exception.parse_error.101] parse error at line 1, column 2: ..." without the library's tag.
        if (const auto tag = what.find("] "); what.starts_with("[json.exception") && tag != std::string::npos)
            what.erase(0, tag + 2);
        m_problems.push_back({path(), "not valid JSON (byte " + std::to_string(position) + "): " + what});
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
    StrictBuilder builder(limits.maxDepth);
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
