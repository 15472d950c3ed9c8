/*
 * Turns an ordered JSON value into text. Each object or array is written on one line when it fits
 * the width; otherwise it is opened up with one child per line. oneLine gives the compact form,
 * and layOut decides level by level whether that form fits where it would start.
 */
#include "transfer/JsonLayout.h"

namespace keyvane::transfer {

namespace {

using Json = nlohmann::ordered_json;

// The value on one line, with a space after each colon and comma.
std::string oneLine(const Json& value)
{
    if (value.is_object()) {
        if (value.empty())
            return "{}";
        std::string out = "{";
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (it != value.begin())
                out += ", ";
            // Keys go through dump, so quotes and control characters in a member name are escaped
            // as in a JSON string.
            out += Json(it.key()).dump() + ": " + oneLine(it.value());
        }
        return out + "}";
    }
    if (value.is_array()) {
        if (value.empty())
            return "[]";
        std::string out = "[";
        for (std::size_t i = 0; i < value.size(); ++i)
            out += (i ? ", " : "") + oneLine(value[i]);
        return out + "]";
    }
    return value.dump();
}

// `used` is the column where the value starts. A container is opened up only when its one-line
// text would run past `width`, and each child is then judged again from its own starting column.
void layOut(const Json& value, std::size_t indent, std::size_t used, std::size_t width, std::string& out)
{
    std::string line = oneLine(value);
    if (!value.is_structured() || value.empty() || used + line.size() <= width) {
        out += line;
        return;
    }
    const std::string inner(indent + 2, ' ');
    out += value.is_object() ? "{\n" : "[\n";
    bool first = true;
    for (auto it = value.begin(); it != value.end(); ++it) {
        if (!first)
            out += ",\n";
        first = false;
        out += inner;
        std::size_t lineUsed = inner.size();
        if (value.is_object()) {
            const std::string name = Json(it.key()).dump() + ": ";
            out += name;
            lineUsed += name.size();
        }
        // Example: width 100, indent 2, member "keys": inner is 4 spaces and the name text is 8
        // characters, so 4 + 8 + 1 = 13 and the child stays on one line up to 87 characters.
        layOut(it.value(), indent + 2, lineUsed + 1, width, out); // + 1 for the comma after it
    }
    out += '\n' + std::string(indent, ' ') + (value.is_object() ? "}" : "]");
}

} // namespace

// The root starts at column 0, and one final newline ends the text.
std::string LayOutJson(const Json& value, std::size_t width)
{
    std::string out;
    layOut(value, 0, 0, width, out);
    out += '\n';
    return out;
}

} // namespace keyvane::transfer
